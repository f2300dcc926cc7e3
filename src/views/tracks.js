// Tracks (tab-tracks): the race server's track sets (the live set and the day sets), removing
// tracks, making a day set live and uploading track zips in chunks, for league administrators.
// Every change is a race-server job shown in TRK_JOB; when one ends the tab reloads quietly.

import { adminTracks, removeTracks, switchTrackDay, uploadTrackZip } from '../api.js';
import { showJob, driversOnServer, TRK_JOB } from '../admin/jobs.js';
import { $, el } from '../ui.js';
import * as T from '../rules/tracks.js';
import { uploadCard } from './upload-card.js';
import { tabLoader, changeRequest, hidden } from './admin-tab.js';
import { useStyles } from './styles.js';

const state = {
  trk: null, // the last tracks answer with a track list
  trkSet: T.LIVE_KEY,
};

const card = uploadCard({
  file: 'trk-file', upload: 'trk-upload', cancel: 'trk-cancel', progress: 'trk-progress',
  bar: 'trk-bar', pct: 'trk-pct', error: 'trk-up-error',
});

const sets = () => T.setsOf(state.trk);
const rotation = () => (Array.isArray(state.trk && state.trk.rotation) ? state.trk.rotation : []);
const selectedSet = () => sets().find((s) => s.key === state.trkSet) ?? null;

const loader = tabLoader({
  ids: { main: 'trk-main', reload: 'trk-reload', none: 'trk-none', sub: 'trk-sub' },
  target: TRK_JOB,
  request: adminTracks,
  noAccess: T.noAccess,
  noList: T.NO_LIST,
  draw(answer) {
    state.trk = answer;
    state.trkSet = T.selectedKey(sets(), state.trkSet);
    drawSets();
  },
});

// Loads the tab; `afterJob` (Refresh, a finished job) reloads it quietly.
export function loadTracks(afterJob = false) {
  return loader.load(afterJob);
}

function drawSets() {
  const list = sets();
  $('trk-sets').replaceChildren(...list.map((s) => {
    const b = el('button', { cls: 'set', attrs: { type: 'button', 'data-key': s.key } },
      el('span', { text: s.label }), el('span', { cls: 'count', text: Array.isArray(s.tracks) ? s.tracks.length : 0 }));
    b.classList.toggle('live', s.live === true);
    b.classList.toggle('on', s.key === state.trkSet);
    b.addEventListener('click', () => {
      state.trkSet = s.key;
      $('trk-filter').value = '';
      $('trk-upload-set').value = s.key;
      drawSets();
    });
    return b;
  }));
  const pick = $('trk-upload-set');
  const kept = T.keptChoice(list.map((s) => s.key), pick.value, state.trkSet);
  pick.replaceChildren(...list.map((s) => el('option', { text: s.label, attrs: { value: s.key } })));
  pick.value = kept;
  drawSet();
}

function drawSet() {
  const set = selectedSet();
  if (!set) {
    // An answer without the live set: nothing to list.
    for (const id of ['trk-set-title', 'trk-set-note']) $(id).textContent = '';
    $('trk-make-live').hidden = true;
    $('trk-rot-warn').hidden = true;
    $('trk-list').replaceChildren();
    updateRemove();
    return;
  }
  $('trk-set-title').textContent = T.setTitle(set);
  $('trk-set-note').textContent = T.setNote(set);
  const live = $('trk-make-live');
  live.textContent = `Make ${set.label} live`;
  live.hidden = set.live === true || state.trk.canSwitch !== true;
  const warn = set.live === true ? T.rotationWarning(rotation(), set.tracks) : null;
  $('trk-rot-warn').textContent = warn ?? '';
  $('trk-rot-warn').hidden = warn === null;
  const filter = $('trk-filter').value;
  const rows = T.trackRows(set, filter, rotation());
  $('trk-list').replaceChildren(...(rows.length ? rows.map((r) => {
    const box = el('input', { attrs: { type: 'checkbox', value: r.name } });
    box.disabled = r.locked;
    box.classList.toggle('locked', r.locked);
    box.addEventListener('change', updateRemove);
    const row = el('label', { cls: r.locked ? 'item locked' : 'item' }, box, el('span', { cls: 'name', text: r.name }));
    if (r.locked) row.append(el('span', { cls: 'tag', text: T.IN_ROTATION }));
    return row;
  }) : [el('p', { cls: 'muted empty', text: T.emptyText(filter) })]));
  updateRemove();
}

function ticked() {
  return [...$('trk-list').querySelectorAll('input[type=checkbox]:checked')].map((b) => b.value);
}

function updateRemove() {
  const n = ticked().length;
  $('trk-remove').disabled = n === 0;
  $('trk-remove').textContent = T.removeLabel(n);
}

async function removeTicked() {
  const set = selectedSet();
  const names = ticked();
  if (!set || names.length === 0) return;
  if (!window.confirm(T.removeQuestion(names, set.label))) return;
  $('trk-remove').disabled = true;
  await changeRequest(TRK_JOB, (id) => removeTracks(id, set.key, names), updateRemove);
}

async function makeLive() {
  const set = selectedSet();
  if (!set) return;
  if (!window.confirm(T.switchQuestion(set, rotation(), driversOnServer()))) return;
  const button = $('trk-make-live');
  button.disabled = true;
  try {
    await changeRequest(TRK_JOB, (id) => switchTrackDay(id, set.key));
  } finally {
    button.disabled = false;
  }
}

function upload() {
  const max = state.trk ? state.trk.maxZipMb : 0;
  return card.run(
    (file) => T.zipCheck(file, max, T.trackTooBig),
    (lg, file, onProgress, signal) =>
      uploadTrackZip(lg.id, file, $('trk-upload-set').value, $('trk-replace').checked, onProgress, signal),
    (answer) => showJob(T.answerJob(answer), false, TRK_JOB),
  );
}

export function mount(panel) {
  useStyles('admin');
  useStyles('content-admin');
  const head = panel.querySelector('h1') || el('h1', { text: 'Tracks' });
  panel.replaceChildren(
    el('div', { cls: 'view-head' },
      el('div', {}, head, el('p', { cls: 'muted', attrs: { id: 'trk-sub' } })),
      el('div', { cls: 'view-actions' }, hidden(el('button', { text: 'Refresh', attrs: { id: 'trk-reload', type: 'button' } })))),
    hidden(el('div', { cls: 'job', attrs: { id: 'trk-job', role: 'status' } })),
    hidden(el('p', { cls: 'muted admin-none', attrs: { id: 'trk-none' } })),
    hidden(el('div', { cls: 'content-admin', attrs: { id: 'trk-main' } },
      el('div', { cls: 'sets-layout' },
        el('nav', { cls: 'set-list', attrs: { id: 'trk-sets', 'aria-label': 'Track sets' } }),
        el('div', { cls: 'card' },
          el('div', { cls: 'card-head' },
            el('h2', { attrs: { id: 'trk-set-title' } }),
            hidden(el('button', { attrs: { id: 'trk-make-live', type: 'button' } }))),
          el('p', { cls: 'muted small', attrs: { id: 'trk-set-note' } }),
          hidden(el('div', { cls: 'job bad', attrs: { id: 'trk-rot-warn' } })),
          el('input', { cls: 'filter', attrs: { id: 'trk-filter', type: 'search', placeholder: 'Filter tracks', spellcheck: 'false' } }),
          el('div', { cls: 'pick-list', attrs: { id: 'trk-list' } }),
          el('div', { cls: 'card-foot' },
            el('button', { text: 'Remove selected', attrs: { id: 'trk-remove', type: 'button', disabled: '' } })))),
      el('div', { cls: 'card upload-card' },
        el('h2', { text: 'Upload tracks' }),
        el('p', { cls: 'muted small', text: 'A .zip with one or more track folders (each with its track.ini). It goes to the race server over a secure connection and is checked before anything is unpacked.' }),
        el('div', { cls: 'upload-fields' },
          el('label', { cls: 'field' }, el('span', { text: 'Track file (.zip)' }),
            el('input', { attrs: { id: 'trk-file', type: 'file', accept: '.zip,application/zip' } })),
          el('label', { cls: 'field' }, el('span', { text: 'Add to' }), el('select', { attrs: { id: 'trk-upload-set' } }))),
        el('label', { cls: 'check' }, el('input', { attrs: { id: 'trk-replace', type: 'checkbox' } }),
          el('span', { text: 'Replace tracks that are already there (the old copies are kept for 14 days)' })),
        el('div', { cls: 'upload-row' },
          el('button', { cls: 'primary', text: 'Upload', attrs: { id: 'trk-upload', type: 'button' } }),
          hidden(el('button', { text: 'Cancel', attrs: { id: 'trk-cancel', type: 'button' } })),
          hidden(el('div', { cls: 'upload-progress', attrs: { id: 'trk-progress' } },
            el('span', { cls: 'bar' }, el('span', { cls: 'fill', attrs: { id: 'trk-bar' } })),
            el('span', { attrs: { id: 'trk-pct' } })))),
        hidden(el('p', { cls: 'error', attrs: { id: 'trk-up-error', role: 'alert' } }))))));
  TRK_JOB.done = () => loadTracks(true);
  $('trk-reload').addEventListener('click', () => loadTracks(true));
  $('trk-filter').addEventListener('input', drawSet);
  $('trk-remove').addEventListener('click', removeTicked);
  $('trk-make-live').addEventListener('click', makeLive);
  $('trk-upload').addEventListener('click', upload);
  $('trk-cancel').addEventListener('click', () => card.cancel());
}

export function show() {
  return loadTracks();
}

export function leagueChanged(showing) {
  if (showing) return loadTracks();
  return undefined;
}

export function reset() {
  loader.reset();
  state.trk = null;
  state.trkSet = T.LIVE_KEY;
  card.reset();
  $('trk-filter').value = '';
  $('trk-replace').checked = false;
  for (const id of ['trk-sets', 'trk-list', 'trk-upload-set']) $(id).replaceChildren();
}
