// Expert .ini mode: the dialog that edits the race server's core.ini and player.ini as plain text
// and puts back one of their backups. Opened from the Race Server form (openIni). A read is a
// race-server job waited for silently; a write is a job shown in SRV_JOB. A read belongs to the
// league it was asked for, and a save goes to the league its text was read from.

import { iniRead, iniWrite, failureText } from '../api.js';
import { waitJob, showJob, driversOnServer, SRV_JOB } from '../admin/jobs.js';
import { $, el, league, sessionNo } from '../ui.js';
import * as I from '../rules/ini.js';
import { answerJob } from '../rules/tracks.js';
import { setExpertMode } from './server.js';
import { useStyles } from './styles.js';

const ini = {
  file: 'core', // the file asked for
  data: null, // the read result shown
  loaded: '', // its text as loaded or last saved
  busy: false,
  leagueId: null, // the league the dialog works on (taken when it opens)
  readFrom: null, // { leagueId, file } of the result shown
};

const text = () => $('ini-text');
const dirty = () => I.isDirty(ini.data, text().value, ini.loaded);

function updateSave() {
  $('ini-save').disabled = !I.canSave({
    busy: ini.busy, data: ini.data, ack: $('ini-ack').checked, text: text().value, loaded: ini.loaded,
  });
}

function error(msg) {
  $('ini-error').textContent = msg;
  $('ini-error').hidden = !msg;
}

function highlight() {
  for (const b of $('ini-files').querySelectorAll('button')) b.classList.toggle('on', b.dataset.file === ini.file);
}

function shownVersion() {
  const b = I.shownBackup(ini.data);
  return b ? String(b.name) : '';
}

function showResult(data, file, leagueId) {
  ini.data = data;
  ini.loaded = data.text;
  ini.readFrom = { leagueId, file };
  text().value = data.text;
  const pick = $('ini-backup');
  pick.replaceChildren(...I.versionOptions(data).map((o) => el('option', { text: o.text, attrs: { value: o.value } })));
  pick.value = shownVersion();
  pick.disabled = I.backupsOf(data).length === 0;
  $('ini-status').textContent = I.shownText(data);
  text().disabled = false;
}

// Loads a file's current version (backup '') or one of its backups into the dialog.
async function iniLoad(file, backup) {
  if (ini.busy) return;
  if (dirty() && !window.confirm(I.discardQuestion(ini.data.name))) {
    $('ini-backup').value = shownVersion();
    return;
  }
  const leagueId = ini.leagueId;
  const session = sessionNo();
  ini.file = file;
  ini.busy = true;
  ini.data = null;
  ini.readFrom = null;
  highlight();
  text().disabled = true;
  error('');
  updateSave();
  $('ini-status').textContent = I.loadingText(file, backup);
  // The dialog now belongs to another league or session: this read's result is not for it.
  const stale = () => session !== sessionNo() || ini.leagueId !== leagueId;
  try {
    const answer = await iniRead(leagueId, file, backup);
    const data = I.readResult(await waitJob(answerJob(answer)));
    if (!stale()) showResult(data, file, leagueId);
  } catch (e) {
    if (!stale()) {
      $('ini-status').textContent = '';
      error(failureText(e));
    }
  } finally {
    ini.busy = false;
    updateSave();
  }
  // Reopened for another league while this read ran: that league's core.ini is read now.
  if (stale() && session === sessionNo() && $('ini-dialog').open) {
    ini.file = 'core';
    iniLoad('core', '');
  }
}

async function save() {
  if ($('ini-save').disabled || !ini.data || !ini.readFrom) return;
  const { leagueId, file } = ini.readFrom;
  if (!window.confirm(I.saveQuestion(ini.data.name, driversOnServer()))) return;
  const session = sessionNo();
  const body = text().value;
  ini.busy = true;
  updateSave();
  error('');
  try {
    const answer = await iniWrite(leagueId, file, body, ini.data.hash);
    if (session !== sessionNo()) return;
    ini.loaded = body;
    $('ini-dialog').close();
    if ((league() || {}).id === leagueId) showJob(answerJob(answer), false, SRV_JOB);
  } catch (e) {
    if (session === sessionNo()) error(failureText(e));
  } finally {
    ini.busy = false;
    updateSave();
  }
}

function tryClose() {
  if (dirty() && !window.confirm(I.closeQuestion(ini.data.name))) return;
  $('ini-dialog').close();
}

function mountIni() {
  useStyles('admin');
  useStyles('content-admin');
  const d = el('dialog', { cls: 'ini-dialog', attrs: { id: 'ini-dialog', 'aria-labelledby': 'ini-title' } });
  const fileButton = ([file, label]) => el('button', { text: label, attrs: { type: 'button', 'data-file': file } });
  const hiddenError = el('p', { cls: 'error', attrs: { id: 'ini-error', role: 'alert' } });
  hiddenError.hidden = true;
  d.append(
    el('h3', { text: I.TITLE, attrs: { id: 'ini-title' } }),
    el('div', { cls: 'ini-warning' },
      el('p', {}, el('b', { text: I.WARNING_LEAD }), document.createTextNode(` ${I.WARNING_TEXT}`)),
      el('ul', {}, ...I.WARNING_LIST.map((t) => el('li', { text: t })))),
    el('div', { cls: 'ini-bar' },
      el('div', { cls: 'switch', attrs: { id: 'ini-files', role: 'group' } }, ...I.FILES.map(fileButton)),
      el('label', { cls: 'ini-version' }, el('span', { text: 'Version' }), el('select', { attrs: { id: 'ini-backup' } }))),
    el('p', { cls: 'muted small', attrs: { id: 'ini-status' } }),
    el('textarea', { attrs: { id: 'ini-text', spellcheck: 'false', wrap: 'off', autocomplete: 'off', 'aria-label': 'File text' } }),
    hiddenError,
    el('label', { cls: 'check' }, el('input', { attrs: { id: 'ini-ack', type: 'checkbox' } }), el('span', { text: I.ACK })),
    el('div', { cls: 'dialog-buttons' },
      el('button', { text: 'Close', attrs: { id: 'ini-close', type: 'button' } }),
      el('button', { cls: 'primary', text: 'Save and restart server', attrs: { id: 'ini-save', type: 'button', disabled: '' } })));
  document.body.append(d);
  for (const b of $('ini-files').querySelectorAll('button')) {
    b.addEventListener('click', () => {
      if (ini.data && ini.file === b.dataset.file) return;
      iniLoad(b.dataset.file, '');
    });
  }
  $('ini-backup').addEventListener('change', () => iniLoad(ini.file, $('ini-backup').value));
  text().addEventListener('input', updateSave);
  $('ini-ack').addEventListener('change', updateSave);
  $('ini-save').addEventListener('click', save);
  $('ini-close').addEventListener('click', tryClose);
  // Escape: the same question as "Close" when there are unsaved changes.
  d.addEventListener('cancel', (e) => {
    e.preventDefault();
    tryClose();
  });
  return d;
}

// Opens the dialog on the selected league's core.ini.
export function openIni() {
  const lg = league();
  if (!lg) return;
  const d = $('ini-dialog') || mountIni();
  ini.leagueId = lg.id;
  ini.data = null;
  ini.loaded = '';
  ini.readFrom = null;
  text().value = '';
  $('ini-ack').checked = false;
  $('ini-backup').replaceChildren();
  error('');
  if (!ini.busy) {
    ini.file = 'core';
    $('ini-status').textContent = '';
  }
  highlight();
  updateSave();
  if (!d.open) d.showModal();
  iniLoad('core', '');
}

// The dialog has no panel or navigation entry of its own: registered with the views, it gives the
// Race Server form its "Expert .ini mode" button and forgets everything at sign-out.
export function mount() {
  setExpertMode(openIni);
}

export function reset() {
  resetIni();
}

// Sign-out: the dialog closes without asking and forgets everything.
export function resetIni() {
  const d = $('ini-dialog');
  if (!d) return;
  if (d.open) d.close();
  Object.assign(ini, { file: 'core', data: null, loaded: '', leagueId: null, readFrom: null });
  text().value = '';
  $('ini-ack').checked = false;
  $('ini-backup').replaceChildren();
  $('ini-status').textContent = '';
  error('');
}
