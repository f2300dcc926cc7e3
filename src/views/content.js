// "Get mod & track" on a Live servers card: asks the league web API for the archives of what
// the driver lacks, follows the race server's content jobs, and has the desktop core download,
// check and unpack each one into the game folder.

import { contentJob, contentRequest, installContent, settings } from '../api.js';
import { sessionNo, toast } from '../ui.js';
import { NO_GAME_DIR } from '../rules/servers.js';
import { ASKING, contentKey, fetchItems, keyedQueue } from '../rules/content.js';
import { loadLocal, missingFor, serverCache, serversChanged } from '../shell/live.js';

// Server id -> the text its get button shows while its fetch runs.
const getting = new Map();

// Installs of one mod or track name run one after the other: they share the core's temporary
// archive and staging folder in the game folder.
const installs = keyedQueue();

const SIGNED_OUT = 'Signed out';

export function gettingText(id) {
  return getting.get(id);
}

function showText(id, text) {
  getting.set(id, text);
  const card = document.querySelector(`.server-card[data-id="${CSS.escape(String(id))}"]`);
  const button = card && card.querySelector('button[data-action]');
  if (button) {
    button.textContent = text;
    button.disabled = true;
  }
}

export async function getContent(id) {
  const row = serverCache().find((r) => r.id === id);
  if (!row || getting.has(id)) return;
  const gameDir = settings.get().gameDir;
  if (typeof gameDir !== 'string' || gameDir === '') {
    toast(NO_GAME_DIR);
    return;
  }
  const items = missingFor(row) || [];
  const session = sessionNo();
  const current = () => session === sessionNo();
  // Nothing of a signed-out session goes on asking the league web API.
  const guarded = (fn) => async (...args) => {
    if (!current()) throw new Error(SIGNED_OUT);
    return fn(...args);
  };
  showText(id, ASKING);
  try {
    await fetchItems(row.id, items, {
      contentRequest: guarded(contentRequest),
      contentJob: guarded(contentJob),
      install: guarded((kind, name, sha256, onProgress) =>
        installs(contentKey(kind, name), () => installContent(gameDir, kind, name, sha256, onProgress))),
      setText: (text) => {
        if (current()) showText(id, text);
      },
      toast: (text) => {
        if (current()) toast(text);
      },
      sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
      now: () => Date.now(),
    });
  } finally {
    if (current()) {
      getting.delete(id);
      await loadLocal();
      if (current()) serversChanged();
    }
  }
}

export function resetContent() {
  getting.clear();
}
