// Race Server (tab-server): the selected league's race server settings for its administrators,
// saving with or without a restart, restarting the server, following the job that carries each
// change out (SRV_JOB), and the server-folder picker of super administrators.
//
// The "Expert .ini mode" button opens what setExpertMode(open) registered; it shows once one is.

import { adminServer, serverFolder, saveServer, rebootServer, failureText } from '../api.js';
import { $, el, league, sessionNo, toast } from '../ui.js';
import { showJob, okToRestart, isJob, SRV_JOB } from '../admin/jobs.js';
import * as R from '../rules/server.js';
import { APPLY_FAILED } from '../rules/jobs.js';
import { buildForm } from './server-form.js';
import { useStyles } from './styles.js';

const state = {
  srv: null, // the last admin answer; its `installed` follows the super administrator's folder pick
  srvTracks: [], // the rotation being edited
  srvJobBusy: false, // the form's buttons are held off for a job
  leagueId: null, // the league the form was filled for
  loads: 0, // counts loads: only the latest one fills the form
  folderPicks: 0, // counts folder picks: only the latest one's inventory is taken
  expert: null,
};

const obj = (v) => (v !== null && typeof v === 'object' && !Array.isArray(v) ? v : {});
const installed = () => (state.srv && state.srv.installed) || null;

// ---- filling ----

function fillSelect(id, { entries, selected }) {
  const sel = $(id);
  sel.replaceChildren(...entries.map((e) => el('option', { text: e.text, attrs: { value: e.value } })));
  sel.value = selected;
  if (sel.selectedIndex < 0 && sel.options.length) sel.selectedIndex = 0;
}

function mask() {
  for (const id of ['srv-pass', 'srv-apass']) {
    $(id).type = 'password';
    $(id).parentElement.querySelector('.srv-show').textContent = 'Show';
  }
}

function fillRosters(saved) {
  fillSelect('srv-roster', R.rosterChoices(installed(), $('srv-mod').value, saved));
}

function fillCars(saved) {
  fillSelect('srv-car', R.carChoices(installed(), $('srv-mod').value, saved));
}

function fillSetups(saved) {
  fillSelect('srv-fixed-file', R.setupChoices(installed(), saved));
}

function fillTrackList() {
  const inv = installed();
  const names = inv && Array.isArray(inv.tracks) ? inv.tracks : [];
  $('srv-track-list').replaceChildren(...names.map((t) => el('option', { attrs: { value: String(t) } })));
}

function drawRotation() {
  const host = $('srv-tracks');
  if (state.srvTracks.length === 0) {
    host.replaceChildren(el('li', { cls: 'empty muted', text: R.NO_ROTATION }));
    return;
  }
  host.replaceChildren(...state.srvTracks.map((name, i) => {
    const item = el('li', { attrs: { 'data-i': String(i) } },
      el('span', { cls: 'place', text: `${i + 1}.` }),
      el('span', { cls: 'name', text: name }),
      i > 0 ? el('button', { cls: 'srv-up', text: '↑', attrs: { type: 'button', title: 'Earlier' } }) : null,
      el('button', { cls: 'srv-rm', text: '✕', attrs: { type: 'button', title: 'Remove' } }));
    if (R.trackMissing(installed(), name)) {
      item.classList.add('missing');
      item.title = R.NOT_INSTALLED_TIP;
    }
    return item;
  }));
}

function judgeWeather() {
  $('srv-wx-set').hidden = !R.weatherSetShows($('srv-wx').value, installed());
}

// The race options from the settings; `hintsOnly` keeps the user's values and selections and
// changes only the placeholders and the "Keep" wording (another folder's inventory).
function fillRaceOptions(settings, hintsOnly) {
  const inv = installed();
  for (const opt of R.NUMBER_OPTIONS) {
    const box = $(opt.id);
    const o = R.numberOption(opt, settings, inv);
    if (!hintsOnly) box.value = o.value;
    box.placeholder = o.placeholder;
  }
  for (const opt of R.PICK_OPTIONS) {
    if (hintsOnly) $(opt.id).options[0].textContent = R.keepText(opt, inv);
    else fillSelect(opt.id, R.pickOption(opt, settings, inv));
  }
  judgeWeather();
}

function fillFolders(saved) {
  fillSelect('srv-dir', R.folderChoices(state.srv.folders, saved));
  $('srv-dir-note').hidden = true;
}

function fill(answer, l) {
  state.srv = { ...answer };
  state.leagueId = l.id;
  const s = obj(answer.settings);
  const inv = installed();
  $('srv-sub').textContent = R.subLine(l.name, s.serverdir);
  $('srv-name').value = String(s.server_name ?? '');
  $('srv-pass').value = String(s.passwordserver ?? '');
  $('srv-apass').value = String(s.admin_password ?? '');
  mask();
  fillSelect('srv-mod', R.modChoices(inv, s.servertyper));
  fillTrackList();
  state.srvTracks = Array.isArray(s.looptracks) ? s.looptracks.map(String) : [];
  drawRotation();
  fillRaceOptions(s, false);
  $('srv-ai').value = s.NumAI ?? '';
  $('srv-ai-strength').value = s.StrengthAI ?? '';
  fillRosters(s.RosterFile);
  fillCars(s.ServerCar);
  $('srv-fixed').checked = s.fixedSetupEnabled === true;
  $('srv-fixed-row').hidden = !$('srv-fixed').checked;
  fillSetups(s.FixedSetupFile);
  fillSelect('srv-leave', R.timeoutChoices(answer.timeouts, s.auto_leave_timeout));
  fillSelect('srv-reserve', R.reserveChoices(s.adminreserve));
  $('srv-hbr').checked = s.hbr === true;
  $('srv-hideadmins').checked = s.hideadmins === true;
  $('srv-hidebosses').checked = s.hidebosses === true;
  const isSuper = answer.super === true;
  $('srv-super').hidden = !isSuper;
  if (isSuper) {
    fillFolders(s.serverdir);
    $('srv-ip').value = String(s.serverIP ?? '');
    $('srv-port').value = s.serverPort ?? '';
    $('srv-rcport').value = s.rcPort ?? '';
  }
  $('srv-error').hidden = true;
  $('srv-form').hidden = false;
  $('srv-reboot').hidden = String(s.serverdir ?? '').trim() === '';
  showJob(isJob(answer.job) ? answer.job : null, true, SRV_JOB);
}

// The form as the settings object sent on saving.
function readForm() {
  const values = {
    server_name: $('srv-name').value,
    passwordserver: $('srv-pass').value,
    admin_password: $('srv-apass').value,
    servertyper: $('srv-mod').value,
    looptracks: state.srvTracks,
    NumAI: $('srv-ai').value,
    StrengthAI: $('srv-ai-strength').value,
    RosterFile: $('srv-roster').value,
    ServerCar: $('srv-car').value,
    fixedSetupEnabled: $('srv-fixed').checked,
    FixedSetupFile: $('srv-fixed-file').value,
    auto_leave_timeout: $('srv-leave').value,
    adminreserve: $('srv-reserve').value,
    hbr: $('srv-hbr').checked,
    hideadmins: $('srv-hideadmins').checked,
    hidebosses: $('srv-hidebosses').checked,
    serverdir: $('srv-dir').value,
    serverIP: $('srv-ip').value,
    serverPort: $('srv-port').value,
    rcPort: $('srv-rcport').value,
  };
  for (const opt of R.RACE_OPTIONS) values[opt.key] = $(opt.id).value;
  return R.settingsFromForm(values, Boolean(state.srv && state.srv.super === true));
}

// ---- loading ----

// Whether work started for league `l` in session `session` still belongs on screen.
function current(l, session) {
  const now = league();
  return session === sessionNo() && now !== null && now.id === l.id;
}

// Asks for the admin answer; fills the form when it is still the latest load for the league.
// Resolves true when the form was filled; rejects with the request's failure.
async function requestAdmin(l, session) {
  const no = ++state.loads;
  const answer = await adminServer(l.id);
  if (no !== state.loads || !current(l, session)) return false;
  // An answer for another league than the one asked for is dropped whole.
  if (!answer || answer.league !== l.id) return false;
  fill(answer, l);
  return true;
}

function closedTab(text) {
  $('srv-none').textContent = text;
  $('srv-none').hidden = false;
  showJob(null, true, SRV_JOB);
}

export async function loadServerAdmin() {
  const l = league();
  const session = sessionNo();
  $('srv-form').hidden = true;
  $('srv-reboot').hidden = true;
  $('srv-none').hidden = true;
  $('srv-sub').textContent = l ? String(l.name ?? '') : '';
  state.folderPicks += 1;
  if (!l || l.admin !== true) {
    state.loads += 1;
    state.srv = null;
    closedTab(l ? R.noAccess(l.name) : '');
    return;
  }
  $('srv-sub').textContent = R.loadingLine(l.name);
  const no = state.loads + 1;
  try {
    await requestAdmin(l, session);
  } catch (e) {
    if (no !== state.loads || !current(l, session)) return;
    state.srv = null;
    $('srv-sub').textContent = String(l.name ?? '');
    closedTab(failureText(e));
  }
}

// ---- busy buttons ----

function srvBusy(flag, job) {
  state.srvJobBusy = flag === true;
  const labels = R.busyLabels(state.srvJobBusy, job);
  for (const [id, text] of [['srv-save', labels.save], ['srv-save-reboot', labels.saveReboot], ['srv-reboot', labels.reboot]]) {
    $(id).textContent = text;
    $(id).disabled = state.srvJobBusy;
  }
}

// ---- saving and restarting ----

async function save(reboot) {
  if (!state.srv) return;
  if (reboot && !okToRestart()) return;
  $('srv-error').hidden = true;
  if (state.srvJobBusy) return;
  const l = league();
  const session = sessionNo();
  if (!l || l.id !== state.leagueId) return;
  const settings = readForm();
  srvBusy(true, { action: reboot ? 'apply_reboot' : 'apply' });
  let job = null;
  let failure = null;
  try {
    const answer = await saveServer(l.id, settings, reboot);
    if (answer && isJob(answer.job)) job = answer.job;
  } catch (e) {
    failure = e;
  }
  // Picked another league (or signed out) meanwhile: nothing lands in that league's form; its own
  // load has set the buttons.
  if (!current(l, session)) return;
  if (failure === null) {
    try {
      await requestAdmin(l, session);
    } catch (e) {
      failure = e;
    }
    if (!current(l, session)) return;
  }
  if (job) showJob(job, false, SRV_JOB);
  else if (failure === null) toast(R.SAVED);
  if (failure !== null) {
    $('srv-error').textContent = failureText(failure);
    $('srv-error').hidden = false;
    if (!job) srvBusy(false, null);
  }
}

async function restart() {
  if (state.srvJobBusy || !state.srv || !okToRestart()) return;
  const l = league();
  const session = sessionNo();
  if (!l || l.id !== state.leagueId) return;
  srvBusy(true, { action: 'reboot' });
  try {
    const answer = await rebootServer(l.id);
    if (!current(l, session)) return;
    if (answer && isJob(answer.job)) {
      showJob(answer.job, false, SRV_JOB);
    } else {
      toast(APPLY_FAILED);
      srvBusy(false, null);
    }
  } catch (e) {
    if (!current(l, session)) return;
    toast(failureText(e));
    srvBusy(false, null);
  }
}

// ---- the rotation, the mod and the folder ----

function addTrack() {
  const box = $('srv-track-add');
  const r = R.trackToAdd(installed(), box.value);
  if (r.toast) toast(r.toast);
  if (!r.add) return;
  state.srvTracks.push(r.add);
  box.value = '';
  drawRotation();
}

function onRotationClick(ev) {
  const button = ev.target.closest('button');
  const item = ev.target.closest('li[data-i]');
  if (!button || !item) return;
  const i = Number(item.dataset.i);
  if (button.classList.contains('srv-up')) state.srvTracks = R.moveEarlier(state.srvTracks, i);
  else if (button.classList.contains('srv-rm')) state.srvTracks = R.removeAt(state.srvTracks, i);
  drawRotation();
}

function modChanged() {
  fillRosters('');
  fillCars('');
}

// A super administrator picked a server folder: its address and ports, the shared-folder note,
// then its inventory for the pick lists, the rotation marks and the race options' hints.
async function folderPicked() {
  if (!state.srv) return;
  const l = league();
  const session = sessionNo();
  const dir = $('srv-dir').value;
  const folder = (Array.isArray(state.srv.folders) ? state.srv.folders : []).find((f) => f && String(f.dir) === dir);
  if (dir !== '' && folder) {
    $('srv-ip').value = String(folder.ip ?? '');
    $('srv-port').value = folder.gamePort ?? '';
    $('srv-rcport').value = folder.tvPort ?? '';
  }
  const note = dir !== '' ? R.folderNote(folder) : null;
  $('srv-dir-note').textContent = note ?? '';
  $('srv-dir-note').hidden = note === null;
  const no = ++state.folderPicks;
  let inv = null;
  if (dir !== '') {
    try {
      inv = await serverFolder(l.id, dir);
    } catch {
      inv = null;
    }
  }
  if (no !== state.folderPicks || !current(l, session) || l.id !== state.leagueId || $('srv-dir').value !== dir) return;
  state.srv.installed = inv;
  const mod = R.modAfterFolder(inv, $('srv-mod').value);
  const keep = { roster: $('srv-roster').value, car: $('srv-car').value, setup: $('srv-fixed-file').value };
  fillSelect('srv-mod', R.modChoices(inv, mod));
  fillRosters(keep.roster);
  fillCars(keep.car);
  fillSetups(keep.setup);
  fillTrackList();
  drawRotation();
  fillRaceOptions(null, true);
  if (dir !== '' && !inv) toast(R.noInventoryToast(dir));
}

// ---- the view's hooks ----

export function setExpertMode(open) {
  state.expert = typeof open === 'function' ? open : null;
  const button = document.getElementById('srv-expert');
  if (button) button.hidden = state.expert === null;
}

export function mount(panel) {
  useStyles('admin');
  const head = panel.querySelector('h1') || el('h1', { text: 'Race Server' });
  panel.replaceChildren(
    el('div', { cls: 'view-head' },
      el('div', {}, head, el('p', { cls: 'muted', attrs: { id: 'srv-sub' } })),
      el('div', { cls: 'view-actions' },
        el('button', { text: 'Restart server', attrs: { type: 'button', id: 'srv-reboot' } }))),
    el('p', { cls: 'srv-none muted', attrs: { id: 'srv-none' } }),
    el('div', { cls: 'job', attrs: { id: 'srv-job' } }),
    buildForm());
  for (const id of ['srv-reboot', 'srv-none', 'srv-job', 'srv-form', 'srv-super', 'srv-error', 'srv-job-foot', 'srv-dir-note']) {
    $(id).hidden = true;
  }
  setExpertMode(state.expert);
  SRV_JOB.busy = srvBusy;

  const form = $('srv-form');
  form.addEventListener('submit', (ev) => {
    ev.preventDefault();
    save(Boolean(ev.submitter && ev.submitter.id === 'srv-save-reboot'));
  });
  form.addEventListener('click', (ev) => {
    const show = ev.target.closest('.srv-show');
    if (!show) return;
    const box = $(show.dataset.for);
    const plain = box.type === 'password';
    box.type = plain ? 'text' : 'password';
    show.textContent = plain ? 'Hide' : 'Show';
  });
  $('srv-reboot').addEventListener('click', () => restart());
  $('srv-expert').addEventListener('click', () => {
    if (state.expert) state.expert();
  });
  $('srv-track-add-btn').addEventListener('click', addTrack);
  $('srv-track-add').addEventListener('keydown', (ev) => {
    if (ev.key !== 'Enter') return;
    ev.preventDefault();
    addTrack();
  });
  $('srv-tracks').addEventListener('click', onRotationClick);
  $('srv-mod').addEventListener('change', modChanged);
  $('srv-wx').addEventListener('change', judgeWeather);
  $('srv-fixed').addEventListener('change', () => {
    $('srv-fixed-row').hidden = !$('srv-fixed').checked;
  });
  $('srv-dir').addEventListener('change', () => folderPicked());
}

export function show() {
  return loadServerAdmin();
}

export function leagueChanged(showing) {
  if (showing) return loadServerAdmin();
  return undefined;
}

// Sign-out: nothing of this user's server stays in the form (passwords included).
export function reset() {
  state.loads += 1;
  state.folderPicks += 1;
  state.srv = null;
  state.srvTracks = [];
  state.leagueId = null;
  showJob(null, true, SRV_JOB);
  $('srv-form').reset();
  $('srv-form').hidden = true;
  $('srv-reboot').hidden = true;
  $('srv-none').hidden = true;
  $('srv-error').hidden = true;
  $('srv-sub').textContent = '';
  for (const id of ['srv-mod', 'srv-roster', 'srv-car', 'srv-fixed-file', 'srv-leave', 'srv-reserve', 'srv-dir', 'srv-track-list', 'srv-tracks']) {
    $(id).replaceChildren();
  }
  mask();
}
