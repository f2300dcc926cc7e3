// Mods (tab-mods): the mods on the race server, removing them, adding one from the mod library,
// asking for a mod to be added to the library, and uploading AI cars and rosters into a mod (a
// chunked upload), for league administrators. Changes are race-server jobs shown in MOD_JOB.

import { adminMods, removeMods, addMod, requestMod, uploadAiZip, failureText } from '../api.js';
import { showJob, MOD_JOB } from '../admin/jobs.js';
import { $, el, league, sessionNo } from '../ui.js';
import * as M from '../rules/mods.js';
import { zipCheck, removeLabel, answerJob } from '../rules/tracks.js';
import { uploadCard } from './upload-card.js';
import { tabLoader, changeRequest, hidden } from './admin-tab.js';
import { useStyles } from './styles.js';

const state = {
  mods: null, // the last mods answer with a mod list
};

const card = uploadCard({
  file: 'mod-file', upload: 'mod-upload', cancel: 'mod-cancel', progress: 'mod-progress',
  bar: 'mod-bar', pct: 'mod-pct', error: 'mod-up-error',
});

const modList = () => M.modsOf(state.mods);

const loader = tabLoader({
  ids: { main: 'mod-main', reload: 'mod-reload', none: 'mod-none', sub: 'mod-sub' },
  target: MOD_JOB,
  request: adminMods,
  noAccess: M.noAccess,
  noList: M.NO_LIST,
  draw(answer) {
    state.mods = answer;
    drawMods();
  },
});

// Loads the tab; `afterJob` (Refresh, a finished job) reloads it quietly.
export function loadMods(afterJob = false) {
  return loader.load(afterJob);
}

function drawMods() {
  const mods = modList();
  $('mod-title').textContent = M.modsTitle(mods.length);
  $('mod-list').replaceChildren(...(mods.length ? mods.map((m) => {
    const box = el('input', { attrs: { type: 'checkbox', value: String(m.name) } });
    const locked = m.active === true;
    box.disabled = locked;
    box.classList.toggle('locked', locked);
    box.addEventListener('change', updateRemove);
    const tags = el('span', { cls: 'tags' }, ...M.modTags(m).map((t) => {
      const tag = el('span', { cls: t.cls ? `tag ${t.cls}` : 'tag', text: t.text });
      if (t.title) tag.title = t.title;
      return tag;
    }));
    return el('label', { cls: locked ? 'item locked' : 'item' }, box, el('span', { cls: 'name', text: m.name }), tags);
  }) : [el('p', { cls: 'muted empty', text: M.NO_MODS })]));
  updateRemove();
  drawLibrary();
  const names = mods.map((m) => String(m.name));
  const pick = $('mod-ai-mod');
  const choice = M.aiModChoice(names, pick.value, state.mods.active);
  pick.replaceChildren(...names.map((n) => el('option', { text: n, attrs: { value: n } })));
  pick.value = choice;
}

function drawLibrary() {
  const names = M.libraryShown(state.mods ? state.mods.library : [], $('mod-lib-filter').value);
  $('mod-lib').replaceChildren(...names.map((n) => el('option', { text: n, attrs: { value: n } })));
  $('mod-lib').value = '';
  $('mod-add').disabled = true;
}

function ticked() {
  return [...$('mod-list').querySelectorAll('input[type=checkbox]:checked')].map((b) => b.value);
}

function updateRemove() {
  const n = ticked().length;
  $('mod-remove').disabled = n === 0;
  $('mod-remove').textContent = removeLabel(n);
}

async function removeTicked() {
  const names = ticked();
  if (names.length === 0) return;
  if (!window.confirm(M.removeQuestion(names, modList()))) return;
  $('mod-remove').disabled = true;
  await changeRequest(MOD_JOB, (id) => removeMods(id, names), updateRemove);
}

async function addFromLibrary() {
  const name = $('mod-lib').value;
  if (!name) return;
  $('mod-add').disabled = true;
  await changeRequest(MOD_JOB, (id) => addMod(id, name), () => {
    $('mod-add').disabled = false;
  });
}

async function sendRequest() {
  const lg = league();
  if (!lg) return;
  const name = $('mod-req-name').value.trim();
  const url = $('mod-req-url').value.trim();
  const error = (text) => {
    $('mod-req-error').textContent = text;
    $('mod-req-error').hidden = !text;
  };
  error('');
  $('mod-req-ok').hidden = true;
  const problem = M.requestCheck(name, url);
  if (problem) {
    error(problem);
    return;
  }
  const session = sessionNo();
  const here = () => session === sessionNo() && (league() || {}).id === lg.id;
  $('mod-req-send').disabled = true;
  try {
    const answer = await requestMod(lg.id, name, url);
    if (!here()) return;
    $('mod-req-ok').textContent = M.requestThanks(answer && answer.mod !== undefined ? answer.mod : name);
    $('mod-req-ok').hidden = false;
    $('mod-req-name').value = '';
    $('mod-req-url').value = '';
  } catch (e) {
    if (here()) error(failureText(e));
  } finally {
    $('mod-req-send').disabled = false;
  }
}

function upload() {
  const max = state.mods ? state.mods.maxZipMb : 0;
  return card.run(
    (file) => zipCheck(file, max, M.aiTooBig) ?? ($('mod-ai-mod').value ? null : M.PICK_MOD),
    (lg, file, onProgress, signal) => uploadAiZip(lg.id, file, $('mod-ai-mod').value, onProgress, signal),
    (answer) => showJob(answerJob(answer), false, MOD_JOB),
  );
}

function field(label, input) {
  return el('label', { cls: 'field' }, el('span', { text: label }), input);
}

export function mount(panel) {
  useStyles('admin');
  useStyles('content-admin');
  const head = panel.querySelector('h1') || el('h1', { text: 'Mods' });
  panel.replaceChildren(
    el('div', { cls: 'view-head' },
      el('div', {}, head, el('p', { cls: 'muted', attrs: { id: 'mod-sub' } })),
      el('div', { cls: 'view-actions' }, hidden(el('button', { text: 'Refresh', attrs: { id: 'mod-reload', type: 'button' } })))),
    hidden(el('div', { cls: 'job', attrs: { id: 'mod-job', role: 'status' } })),
    hidden(el('p', { cls: 'muted admin-none', attrs: { id: 'mod-none' } })),
    hidden(el('div', { cls: 'content-admin mods-layout', attrs: { id: 'mod-main' } },
      el('div', { cls: 'side' },
        el('div', { cls: 'card' },
          el('h2', { attrs: { id: 'mod-title' } }),
          el('p', { cls: 'muted small', text: "The mod the server races can't be removed; pick another one in the Race Server tab first." }),
          el('div', { cls: 'pick-list', attrs: { id: 'mod-list' } }),
          el('div', { cls: 'card-foot' },
            el('button', { text: 'Remove selected', attrs: { id: 'mod-remove', type: 'button', disabled: '' } }))),
        el('div', { cls: 'card upload-card' },
          el('h2', { text: 'Upload AI cars' }),
          el('p', { cls: 'muted small', text: "A .zip of AI .car files and roster .lst files. They go into the mod's cars folder; files with the same name are replaced (the old copies are kept for 14 days). Anything else in the zip is ignored." }),
          el('div', { cls: 'upload-fields' },
            field('AI file (.zip)', el('input', { attrs: { id: 'mod-file', type: 'file', accept: '.zip,application/zip' } })),
            field('For mod', el('select', { attrs: { id: 'mod-ai-mod' } }))),
          el('div', { cls: 'upload-row' },
            el('button', { cls: 'primary', text: 'Upload', attrs: { id: 'mod-upload', type: 'button' } }),
            hidden(el('button', { text: 'Cancel', attrs: { id: 'mod-cancel', type: 'button' } })),
            hidden(el('div', { cls: 'upload-progress', attrs: { id: 'mod-progress' } },
              el('span', { cls: 'bar' }, el('span', { cls: 'fill', attrs: { id: 'mod-bar' } })),
              el('span', { attrs: { id: 'mod-pct' } })))),
          hidden(el('p', { cls: 'error', attrs: { id: 'mod-up-error', role: 'alert' } })))),
      el('div', { cls: 'card' },
        el('h2', { text: 'Add a mod from the library' }),
        el('p', { cls: 'muted small', text: 'Mods Vetrix keeps on the race server. Copying a big mod can take a minute.' }),
        el('input', { cls: 'filter', attrs: { id: 'mod-lib-filter', type: 'search', placeholder: 'Filter the library', spellcheck: 'false' } }),
        el('select', { cls: 'library', attrs: { id: 'mod-lib', size: '8', 'aria-label': 'Mod library' } }),
        el('div', { cls: 'card-foot' },
          el('button', { cls: 'primary', text: 'Add mod', attrs: { id: 'mod-add', type: 'button', disabled: '' } })),
        el('div', { cls: 'request' },
          el('h3', { text: 'Need a mod added?' }),
          el('p', { cls: 'muted small', text: "Not in the library? Send us the mod's name and a public download link, and Vetrix will add it to the library. We'll reply by email." }),
          field('Mod name', el('input', { attrs: { id: 'mod-req-name', type: 'text', maxlength: '80', placeholder: 'e.g. Cup 2024' } })),
          field('Public download link', el('input', { attrs: { id: 'mod-req-url', type: 'url', maxlength: '500', placeholder: 'https://…', spellcheck: 'false' } })),
          hidden(el('p', { cls: 'error', attrs: { id: 'mod-req-error', role: 'alert' } })),
          hidden(el('p', { cls: 'ok', attrs: { id: 'mod-req-ok', role: 'status' } })),
          el('button', { text: 'Submit', attrs: { id: 'mod-req-send', type: 'button' } }))))));
  MOD_JOB.done = () => loadMods(true);
  $('mod-reload').addEventListener('click', () => loadMods(true));
  $('mod-remove').addEventListener('click', removeTicked);
  $('mod-lib-filter').addEventListener('input', drawLibrary);
  $('mod-lib').addEventListener('change', () => {
    $('mod-add').disabled = !$('mod-lib').value;
  });
  $('mod-add').addEventListener('click', addFromLibrary);
  $('mod-req-send').addEventListener('click', sendRequest);
  $('mod-upload').addEventListener('click', upload);
  $('mod-cancel').addEventListener('click', () => card.cancel());
}

export function show() {
  return loadMods();
}

export function leagueChanged(showing) {
  if (showing) return loadMods();
  return undefined;
}

export function reset() {
  loader.reset();
  state.mods = null;
  card.reset();
  for (const id of ['mod-list', 'mod-lib', 'mod-ai-mod']) $(id).replaceChildren();
  for (const id of ['mod-lib-filter', 'mod-req-name', 'mod-req-url']) $(id).value = '';
  for (const id of ['mod-req-error', 'mod-req-ok']) $(id).hidden = true;
}
