// Settings (tab-settings): where NR2003 is installed (found by the core or typed in) and the
// player profile to race as. The panel's other cards (the beta testers) are left as they are.

import { detectGameDir, listPlayers, settings } from '../api.js';
import { $, el, sessionNo, toast } from '../ui.js';
import * as C from '../rules/cars.js';
import { loadCars } from './cars.js';
import { useStyles } from './styles.js';

let playerLoads = 0;

function savedDir() {
  const d = settings.get().gameDir;
  return typeof d === 'string' ? d : '';
}

// Fills the player picker from the saved folder's profiles.
export async function loadPlayers() {
  const no = ++playerLoads;
  const session = sessionNo();
  let players;
  try {
    players = await listPlayers(savedDir());
  } catch {
    players = [];
  }
  if (no !== playerLoads || session !== sessionNo()) return;
  const { options, selected } = C.playerChoices(Array.isArray(players) ? players : [], settings.get().nrPlayer);
  const pick = $('nr2003-player');
  pick.replaceChildren(...options.map((o) => el('option', { text: o.text, attrs: { value: o.value } })));
  pick.value = selected;
}

// "Find it": asks the core where NR2003 is installed.
export async function detectDir() {
  const session = sessionNo();
  const status = $('dir-status');
  status.textContent = C.LOOKING;
  let found;
  try {
    found = await detectGameDir();
  } catch (e) {
    // The search itself broke (not the same as finding nothing): say so, keep the saved folder.
    if (session === sessionNo()) status.textContent = C.detectFailed(e);
    return;
  }
  if (session !== sessionNo()) return;
  if (typeof found === 'string' && found !== '') {
    $('nr2003-dir').value = found;
    settings.set({ gameDir: found });
    status.textContent = C.FOUND;
    loadCars();
    loadPlayers();
  } else {
    status.textContent = C.NOT_FOUND;
  }
}

function save() {
  settings.set({ gameDir: $('nr2003-dir').value.trim() });
  toast('Saved.');
  loadCars();
  loadPlayers();
}

export function mount(panel) {
  useStyles();
  const head = panel.querySelector('h1') || el('h1', { text: 'Settings' });
  const section = el('section', { cls: 'settings-game' },
    el('div', { cls: 'view-head' }, el('div', {}, head, el('p', { cls: 'muted', text: 'Where your games are installed.' }))),
    el('div', { cls: 'card form' },
      el('label', { text: 'NASCAR Racing 2003 Season folder', attrs: { for: 'nr2003-dir' } }),
      el('div', { cls: 'field-row' },
        el('input', { attrs: { id: 'nr2003-dir', type: 'text', spellcheck: 'false', autocomplete: 'off' } }),
        el('button', { text: 'Find it', attrs: { id: 'detect-dir', type: 'button' } })),
      el('p', { cls: 'muted small', attrs: { id: 'dir-status' } }),
      el('label', { text: 'NR2003 player to race as', attrs: { for: 'nr2003-player' } }),
      el('select', { attrs: { id: 'nr2003-player' } }, el('option', { text: C.LAST_PLAYER, attrs: { value: '' } })),
      el('p', { cls: 'muted small', text: `"${C.LAST_PLAYER}" starts NR2003 with whichever player you used last in the game.` }),
      el('button', { cls: 'primary', text: 'Save', attrs: { id: 'save-settings', type: 'button' } })));
  panel.prepend(section);
  $('detect-dir').addEventListener('click', () => detectDir());
  $('save-settings').addEventListener('click', () => save());
  $('nr2003-player').addEventListener('change', () => settings.set({ nrPlayer: $('nr2003-player').value }));
}

// The start of a session: the saved folder, then its players, or a search when none is saved.
export function signedIn() {
  const dir = savedDir();
  $('nr2003-dir').value = dir;
  if (dir === '') return detectDir();
  return loadPlayers();
}

export function reset() {
  playerLoads += 1;
  $('nr2003-dir').value = '';
  $('dir-status').textContent = '';
  $('nr2003-player').replaceChildren(el('option', { text: C.LAST_PLAYER, attrs: { value: '' } }));
}
