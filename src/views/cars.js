// Car Files (tab-cars): the selected league's roster against the car files in each series' mod
// folder of the game folder, and a download run that fetches every missing or changed car.

import { leagueCars, listSeries, scanCars, downloadCar, settings, SITE_ORIGIN } from '../api.js';
import { $, el, league, mb, sessionNo, toast } from '../ui.js';
import { NO_GAME_DIR } from '../rules/servers.js';
import * as C from '../rules/cars.js';
import { useStyles } from './styles.js';

const state = {
  roster: null,
  rosterLeague: null,
  folders: [],
  entries: null, // null before the first load
  loads: 0,
  running: false,
};

// The shown cars with their status; the join dialog counts those not up to date.
export function carEntries() {
  return state.entries || [];
}

// The installed series folders of the game folder, as last listed.
export function seriesFolders() {
  return state.folders;
}

// The installed series folder a mod belongs in, or null.
export function folderFor(mod) {
  return C.folderFor(state.folders, mod);
}

function list(v) {
  return Array.isArray(v) ? v : [];
}

function fillPicker(options, value) {
  const pick = $('car-series');
  pick.replaceChildren(...options.map((o) => el('option', { text: o.text, attrs: { value: o.value } })));
  pick.value = value;
}

// Loads the view. Loads may overlap: each one is dropped as soon as a newer one has started, the
// league changed or the session ended, so the view ends with the latest load's state.
export async function loadCars(refresh = true) {
  const lg = league();
  if (!lg) return;
  const no = ++state.loads;
  const session = sessionNo();
  const gameDir = settings.get().gameDir;
  const dir = typeof gameDir === 'string' ? gameDir : '';
  const sameLeague = () => session === sessionNo() && (league() || {}).id === lg.id;
  const stale = () => no !== state.loads || !sameLeague();
  try {
    let roster = state.roster;
    if (refresh || state.rosterLeague !== lg.id || roster === null) {
      roster = list(await leagueCars(lg.id));
      // A roster that arrives late still belongs to its league; keep it for the next filter change.
      if (!sameLeague()) return;
      state.roster = roster;
      state.rosterLeague = lg.id;
      if (stale()) return;
    }
    const folders = dir ? list(await listSeries(dir)) : [];
    if (stale()) return;
    state.folders = folders;
    const filter = C.seriesFilter(roster, C.rememberedSeries(settings.get().cars, lg.id));
    fillPicker(C.seriesOptions(roster), filter);
    const cars = C.shownCars(roster, filter);
    const scans = new Map();
    for (const folder of C.foldersToScan(cars, folders)) {
      const found = list(await scanCars(dir, folder));
      if (stale()) return;
      scans.set(folder, C.scanLookup(found));
    }
    state.entries = C.buildEntries(cars, folders, scans);
    $('cars-sub').textContent = C.carsSubtitle(lg.name, dir, cars, folders);
    renderCars();
  } catch (e) {
    // The view keeps what it showed; the next load tries again.
    console.error('loadCars:', e);
  }
}

function statusNode(entry) {
  const s = C.statusCell(entry);
  const cell = el('td', { cls: `status ${s.tone}`.trim() });
  if (s.title) cell.title = s.title;
  if (s.bar !== undefined) {
    const bar = el('span', { cls: 'bar' }, el('span', { cls: 'fill' }));
    bar.firstChild.style.width = `${s.bar}%`;
    cell.append(bar, el('span', { cls: 'pct', text: s.text }));
  } else {
    cell.textContent = s.text;
  }
  return cell;
}

function rowNode(entry) {
  const tr = el('tr', { attrs: { 'data-entry': entry.key } });
  const pic = el('td', { cls: 'pic' });
  if (entry.image) {
    pic.append(el('img', {
      attrs: { src: C.pictureUrl(entry.image, SITE_ORIGIN), loading: 'lazy', alt: '', title: C.pictureTitle(entry) },
    }));
  }
  tr.append(
    pic,
    el('td', { text: entry.number ?? '' }),
    el('td', { text: C.carName(entry) }),
    el('td', { text: entry.owner ?? '' }),
    el('td', {}, el('div', { text: entry.file ?? '' }), el('div', { cls: 'small muted', text: C.fileFolderLine(entry) })),
    el('td', { text: mb(entry.size) }),
    statusNode(entry));
  return tr;
}

// Draws counters, button and table from the entries.
export function renderCars() {
  const entries = state.entries;
  const button = C.syncButton(entries);
  const sync = $('sync-cars');
  sync.textContent = button.text;
  sync.disabled = button.disabled || state.running;
  if (entries === null) return;
  const n = C.counters(entries);
  $('cars-roster').textContent = String(n.roster);
  $('cars-ok').textContent = String(n.ok);
  $('cars-fetch').textContent = String(n.fetch);
  $('cars-download').textContent = n.download;
  $('cars-body').replaceChildren(...entries.map(rowNode));
}

// Redraws one entry's status cell, found by the entry itself: after a reload the table holds other
// entries and the cell is simply not there.
function drawCell(entry) {
  const tr = $('cars-body').querySelector(`tr[data-entry="${entry.key}"]`);
  if (tr) tr.lastElementChild.replaceWith(statusNode(entry));
}

async function syncCars() {
  const gameDir = settings.get().gameDir;
  if (typeof gameDir !== 'string' || gameDir === '') {
    toast(NO_GAME_DIR);
    return;
  }
  // Before the first load there is nothing to compare, so nothing to fetch yet.
  if (state.running || state.entries === null) return;
  const session = sessionNo();
  const run = state.entries;
  state.running = true;
  $('sync-cars').disabled = true;
  let allGood = true;
  try {
    for (const entry of run) {
      if (entry.status === 'ok' || entry.status === 'nomod') continue;
      if (session !== sessionNo()) return;
      entry.status = 'downloading';
      entry.progress = 0;
      drawCell(entry);
      try {
        await downloadCar(gameDir, entry.folder, entry, (p) => {
          entry.progress = p;
          drawCell(entry);
        });
        entry.status = 'ok';
      } catch {
        entry.status = 'failed';
        allGood = false;
      }
      drawCell(entry);
    }
  } finally {
    state.running = false;
  }
  if (session !== sessionNo()) return;
  // A load that replaced the list during the run read the disk before these downloads ended.
  if (state.entries === run) renderCars();
  else loadCars(false);
  if (allGood) toast(C.UP_TO_DATE);
}

function counter(id, label) {
  return el('div', { cls: 'counter' }, el('b', { text: '–', attrs: { id } }), el('span', { cls: 'muted', text: label }));
}

export function mount(panel) {
  useStyles();
  const head = panel.querySelector('h1') || el('h1', { text: 'Car Files' });
  panel.replaceChildren(
    el('div', { cls: 'view-head' },
      el('div', {}, head, el('p', { cls: 'muted', attrs: { id: 'cars-sub' } })),
      el('div', { cls: 'view-actions' },
        el('select', { attrs: { id: 'car-series', title: 'Series' } }),
        el('button', { cls: 'primary', text: 'Download missing', attrs: { id: 'sync-cars', type: 'button' } }))),
    el('div', { cls: 'counters' },
      counter('cars-roster', 'in league roster'), counter('cars-ok', 'up to date'),
      counter('cars-fetch', 'missing or changed'), counter('cars-download', 'to download')),
    el('table', { cls: 'cars-table' },
      el('thead', {}, el('tr', {}, ...['', '#', 'Car Name', 'Driver', 'File', 'Size', 'Status'].map((t) => el('th', { text: t })))),
      el('tbody', { attrs: { id: 'cars-body' } })));
  $('sync-cars').addEventListener('click', () => syncCars());
  $('car-series').addEventListener('change', () => {
    const lg = league();
    if (!lg) return;
    settings.set({ cars: C.withSeries(settings.get().cars, lg.id, $('car-series').value) });
    loadCars(false);
  });
}

export function signedIn() {
  return loadCars();
}

export function leagueChanged() {
  return loadCars();
}

export function reset() {
  Object.assign(state, { roster: null, rosterLeague: null, folders: [], entries: null, running: false });
  state.loads += 1;
  $('cars-sub').textContent = '';
  $('car-series').replaceChildren();
  for (const id of ['cars-roster', 'cars-ok', 'cars-fetch', 'cars-download']) $(id).textContent = '–';
  $('cars-body').replaceChildren();
  renderCars();
}
