// Replays (tab-replays): the race server's saved replays for league administrators, and the
// replay overlay (replay-view) that shows one in the viewer. One Watch at a time; signing out or
// picking another league closes the overlay and drops a Watch under way.

import { replayList, replayFetch, replayResults, replayFile } from '../api.js';
import { waitJob } from '../admin/jobs.js';
import { $, el, league, sessionNo } from '../ui.js';
import * as R from '../rules/replays.js';
import { useStyles } from './styles.js';

const state = {
  rplFiles: [],
  rplBusy: false,
  rplViewer: null,
  loads: 0, // counts list loads: an older one drops its answer
  watches: 0, // counts Watches: a dropped one (sign-out, league change) stops counting
  abort: null, // stops the download of the Watch under way
};

// The status line: the text with the look "wait" (with a spinner) or "bad"; no text hides it.
function rplStatus(text, look = 'wait') {
  const line = $('rpl-job');
  line.className = `job ${look}`;
  line.textContent = text;
  line.hidden = text === '';
}

function rplNone(text) {
  const line = $('rpl-none');
  line.textContent = text;
  line.hidden = false;
}

function setWatchButtons(enabled) {
  for (const b of $('rpl-list').querySelectorAll('button')) b.disabled = !enabled;
}

export async function loadReplays() {
  if (state.rplBusy) return;
  const lg = league();
  const no = ++state.loads;
  const session = sessionNo();
  $('rpl-none').hidden = true;
  $('rpl-main').hidden = true;
  $('rpl-reload').hidden = true;
  $('rpl-sub').textContent = lg ? String(lg.name ?? '') : '';
  if (!lg || lg.admin !== true) {
    rplStatus('');
    if (lg) rplNone(R.notAdmin(lg.name));
    return;
  }
  const current = () => no === state.loads && session === sessionNo() && (league() || {}).id === lg.id;
  rplStatus(R.ASKING, 'wait');
  try {
    const job = await waitJob(await replayList(lg.id));
    if (!current()) return;
    const { files, keepDays } = R.listOf(job);
    state.rplFiles = files;
    rplStatus('');
    if (files.length === 0) rplNone(R.NO_REPLAYS);
    else renderReplays(keepDays);
  } catch (e) {
    if (!current()) return;
    rplStatus(R.failedText(e), 'bad');
  }
  $('rpl-reload').hidden = false;
}

function rowNode(file) {
  const watch = el('button', { cls: 'primary', text: 'Watch', attrs: { type: 'button' } });
  watch.disabled = state.rplBusy;
  watch.addEventListener('click', () => watchReplay(file));
  return el('tr', {},
    el('td', { cls: 'saved', text: R.savedText(file.modified) }),
    el('td', {}, el('div', { text: R.niceTrack(file.track) }), el('div', { cls: 'file', text: file.name ?? '' })),
    el('td', { text: file.mod ?? '' }),
    el('td', { text: R.countText(file.cars) }),
    el('td', { text: R.countText(file.laps) }),
    el('td', { text: R.sizeText(file.size) }),
    el('td', {}, watch));
}

export function renderReplays(keepDays) {
  $('rpl-list').replaceChildren(...state.rplFiles.map(rowNode));
  $('rpl-note').textContent = R.noteText(keepDays);
  $('rpl-main').hidden = false;
}

// Ends the Watch under way, if any: its answers are dropped and its download stopped.
function dropWatch() {
  state.watches += 1;
  if (state.abort) state.abort.abort();
  state.abort = null;
  if (state.rplBusy) {
    state.rplBusy = false;
    setWatchButtons(true);
    rplStatus('');
  }
}

function openViewer(replay, results, title) {
  closeReplay();
  const host = $('replay-view');
  // Nothing behind the overlay takes the keyboard while it is open (a focused Watch button
  // would otherwise start another Watch on Enter).
  if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
  $('view-app').inert = true;
  host.hidden = false;
  try {
    state.rplViewer = globalThis.ReplayViewer.mount(host, replay, { title, onClose: closeReplay, results });
  } catch (e) {
    closeReplay();
    throw e;
  }
}

export async function watchReplay(file) {
  if (state.rplBusy) return;
  const lg = league();
  if (!lg) return;
  state.rplBusy = true;
  setWatchButtons(false);
  const no = ++state.watches;
  const session = sessionNo();
  const abort = new AbortController();
  state.abort = abort;
  const live = () => no === state.watches && session === sessionNo() && (league() || {}).id === lg.id;
  try {
    const got = await R.watchSteps(file, {
      fetch: () => replayFetch(lg.id, file),
      waitJob,
      results: () => replayResults(lg.id, file.name),
      file: (onProgress) => replayFile(lg.id, file.name, onProgress, { signal: abort.signal }),
      parse: (bytes) => globalThis.NR2003Replay.parse(bytes),
      status: (text) => rplStatus(text, 'wait'),
      sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
      live,
    });
    if (!got || !live()) return;
    rplStatus('');
    openViewer(got.replay, got.results, R.viewerTitle(lg.name, file.modified));
  } catch (e) {
    if (live()) rplStatus(R.failedText(e), 'bad');
  } finally {
    if (no === state.watches) {
      state.rplBusy = false;
      state.abort = null;
      setWatchButtons(true);
    }
  }
}

export function closeReplay() {
  if (state.rplViewer) {
    const viewer = state.rplViewer;
    state.rplViewer = null;
    viewer.destroy();
  }
  $('replay-view').hidden = true;
  $('view-app').inert = false;
}

export function mount(panel) {
  useStyles();
  useStyles('admin');
  useStyles('replays');
  const head = panel.querySelector('h1') || el('h1', { text: 'Replays' });
  const reload = el('button', { text: 'Refresh', attrs: { id: 'rpl-reload', type: 'button' } });
  reload.hidden = true;
  const none = el('p', { cls: 'rpl-none muted', attrs: { id: 'rpl-none' } });
  none.hidden = true;
  const job = el('div', { cls: 'job', attrs: { id: 'rpl-job' } });
  job.hidden = true;
  const headings = ['Saved', 'Track', 'Mod', 'Cars', 'Laps', 'Size', ''];
  const main = el('div', { attrs: { id: 'rpl-main' } },
    el('table', { cls: 'rpl-table' },
      el('thead', {}, el('tr', {}, ...headings.map((t) => el('th', { text: t })))),
      el('tbody', { attrs: { id: 'rpl-list' } })),
    el('p', { cls: 'rpl-note', attrs: { id: 'rpl-note' } }));
  main.hidden = true;
  panel.replaceChildren(
    el('div', { cls: 'view-head' },
      el('div', {}, head, el('p', { cls: 'muted', attrs: { id: 'rpl-sub' } })),
      reload),
    none, job, main);
  reload.addEventListener('click', () => loadReplays());
}

export function show() {
  return loadReplays();
}

// Another league: the overlay closes and a Watch under way is dropped; the tab reloads when it shows.
export function leagueChanged(showing) {
  closeReplay();
  dropWatch();
  if (showing) return loadReplays();
  return undefined;
}

export function reset() {
  closeReplay();
  dropWatch();
  state.loads += 1;
  state.rplFiles = [];
  rplStatus('');
  $('rpl-sub').textContent = '';
  $('rpl-none').hidden = true;
  $('rpl-main').hidden = true;
  $('rpl-reload').hidden = true;
  $('rpl-list').replaceChildren();
  $('rpl-note').textContent = '';
}
