// My Garage (tab-mycars): the cars the user uploaded, with edit and delete, and the car dialog
// (car-dialog) that uploads a car: league and series, name and number, the car file picked with
// the native dialog, and a picture chosen or rendered from the driver's NR2003 folder.

import {
  myCars, deleteCar, saveCar, pickCarFile, readCarFile, carMeta, carPhoto, leagueLogo, appImage,
  settings, failureText, SITE_ORIGIN,
} from '../api.js';
import { $, el, league, currentUser, sessionNo, toast } from '../ui.js';
import { pictureUrl } from '../rules/cars.js';
import * as G from '../rules/garage.js';
import { folderFor, loadCars, seriesFolders } from './cars.js';
import { useStyles } from './styles.js';

const BRAND_IMAGE = 'img/vetrix-emblem.png';

const state = {
  myCars: [],
  loads: 0,
  editing: null,
  pickedCar: null,
  generatedPhoto: null,
  previewUrl: null,
  photoBusy: false,
  // Counts car-file picks and dialog openings and closings: a photo or a picked file that
  // arrives after it changed belongs to another car and is dropped.
  pickNo: 0,
  // Counts the dialog's openings and closings.
  openNo: 0,
};

const leagues = () => {
  const me = currentUser();
  return me && Array.isArray(me.leagues) ? me.leagues : [];
};

// ---- the list ----

function carCard(car) {
  const pic = car.image
    ? el('img', { cls: 'garage-pic', attrs: { src: pictureUrl(car.image, SITE_ORIGIN), alt: '', loading: 'lazy' } })
    : el('div', { cls: 'garage-pic none', text: `#${car.number ?? ''}` });
  const file = el('div', { cls: 'small muted', text: G.fileLine(car) });
  if (car.onServer === false) file.append(' · ', el('span', { cls: 'bad', text: G.MISSING_ON_SERVER }));
  const edit = el('button', { text: 'Edit', attrs: { type: 'button', 'data-edit': String(car.id) } });
  const del = el('button', { text: 'Delete', attrs: { type: 'button', 'data-delete': String(car.id) } });
  edit.addEventListener('click', () => openCar(car));
  del.addEventListener('click', () => removeCar(car));
  return el('div', { cls: 'garage-card', attrs: { 'data-car': String(car.id) } },
    pic,
    el('div', { cls: 'garage-main' },
      el('div', { cls: 'garage-title' }, el('b', { text: car.name ?? '' }), el('span', { cls: 'muted', text: ` #${car.number ?? ''}` })),
      el('div', { cls: 'small', text: G.seriesLine(car, leagues()) }),
      file),
    el('div', { cls: 'garage-actions' }, edit, del));
}

export async function loadMyCars() {
  const no = ++state.loads;
  const session = sessionNo();
  const box = $('mycars-list');
  try {
    const cars = await myCars();
    if (no !== state.loads || session !== sessionNo()) return;
    state.myCars = cars;
    if (cars.length === 0) box.replaceChildren(el('p', { cls: 'muted empty', text: G.NO_CARS }));
    else box.replaceChildren(...cars.map(carCard));
  } catch (e) {
    if (no !== state.loads || session !== sessionNo()) return;
    box.replaceChildren(el('p', { cls: 'error', text: failureText(e) }));
  }
}

function reloadAfterChange() {
  loadMyCars();
  loadCars().catch((e) => console.error('loadCars:', e));
}

async function removeCar(car) {
  if (!window.confirm(G.deleteQuestion(car))) return;
  const session = sessionNo();
  try {
    await deleteCar(car.id);
  } catch (e) {
    if (session === sessionNo()) toast(G.deleteFailed(failureText(e)));
    return;
  }
  if (session !== sessionNo()) return;
  toast(G.CAR_DELETED);
  reloadAfterChange();
}

// ---- the dialog's pickers ----

function offered() {
  return G.offeredLeagues(leagues());
}

function dialogLeague() {
  const id = $('car-league').value;
  return offered().find((l) => String(l.id) === id) ?? null;
}

function dialogSeries() {
  return G.seriesOf(dialogLeague(), $('car-series-pick').value);
}

function fillSelect(select, options, value) {
  select.replaceChildren(...options.map((o) => el('option', { text: o.text, attrs: { value: o.value } })));
  if (value !== undefined) select.value = value;
}

function fillSeries(selected) {
  const lg = dialogLeague();
  const choices = G.seriesChoices(lg);
  const want = choices.some((c) => c.value === String(selected)) ? String(selected) : choices[0].value;
  fillSelect($('car-series-pick'), choices, want);
}

function showMod() {
  $('car-mod').textContent = G.modLine(dialogSeries());
}

// ---- the photo ----

function gameDir() {
  const dir = settings.get().gameDir;
  return typeof dir === 'string' ? dir : '';
}

function photoTarget() {
  return G.photoTarget({ picked: state.pickedCar, gameDir: gameDir(), series: dialogSeries(), folders: seriesFolders() });
}

function photoReady() {
  const button = $('car-photo-gen');
  const target = photoTarget();
  button.disabled = state.photoBusy || Boolean(target.reason);
  button.title = G.photoTooltip(target, state.pickedCar, dialogSeries());
}

function showStatus(text) {
  const line = $('car-photo-status');
  line.textContent = text;
  line.hidden = false;
}

function resetPhoto() {
  state.generatedPhoto = null;
  const img = $('car-photo-preview');
  img.hidden = true;
  img.removeAttribute('src');
  if (state.previewUrl) URL.revokeObjectURL(state.previewUrl);
  state.previewUrl = null;
  $('car-photo-status').hidden = true;
  $('car-photo-gen').textContent = G.GENERATE;
  photoReady();
}

function background() {
  return G.backgroundInForce(settings.get().photoBg, dialogLeague());
}

function showPhotoBg() {
  const lg = dialogLeague();
  const chip = G.leagueChip(lg);
  const leagueButton = $('photo-bg').querySelector('[data-bg="league"]');
  leagueButton.disabled = chip.disabled;
  leagueButton.title = chip.title;
  const chosen = G.chosenControl(background());
  for (const b of $('photo-bg').querySelectorAll('[data-bg]')) {
    const on = b.dataset.bg === chosen.chip || b.dataset.bg === chosen.swatch;
    b.classList.toggle('chosen', on);
    b.setAttribute('aria-pressed', on ? 'true' : 'false');
  }
  const picker = $('photo-bg-pick');
  picker.classList.toggle('chosen', Boolean(chosen.picker));
  if (chosen.picker) picker.value = chosen.picker;
}

function chooseBackground(value) {
  settings.set({ photoBg: value });
  showPhotoBg();
  if (state.generatedPhoto && !state.photoBusy) makePhoto();
}

async function loadBackground(bg, lg) {
  if (bg === 'league') return { image: await leagueLogo(pictureUrl(lg.logo, SITE_ORIGIN)) };
  if (bg === 'vetrix') return { image: await appImage(BRAND_IMAGE) };
  return { color: bg };
}

async function makePhoto() {
  const target = photoTarget();
  if (target.reason) {
    toast(target.reason);
    return;
  }
  const pick = state.pickNo;
  const session = sessionNo();
  const stale = () => pick !== state.pickNo || session !== sessionNo();
  const picked = state.pickedCar;
  const series = dialogSeries();
  const dir = gameDir();
  state.photoBusy = true;
  photoReady();
  try {
    let bg = null;
    try {
      bg = await loadBackground(background(), dialogLeague());
    } catch (e) {
      if (!stale()) toast(G.backgroundFailed(failureText(e)));
      bg = null;
    }
    if (stale()) return;
    let photo;
    try {
      photo = await carPhoto(dir, target.folder, picked, (step) => {
        if (!stale()) showStatus(step);
      }, bg);
    } catch (e) {
      if (!stale()) showStatus(G.photoFailed(failureText(e)));
      return;
    }
    if (stale()) return;
    resetPhoto();
    state.generatedPhoto = photo;
    state.previewUrl = URL.createObjectURL(photo);
    const img = $('car-photo-preview');
    img.src = state.previewUrl;
    img.hidden = false;
    $('car-image').value = '';
    $('car-image').setCustomValidity('');
    showStatus(G.photoDone(picked, series));
    $('car-photo-gen').textContent = G.GENERATE_AGAIN;
  } finally {
    state.photoBusy = false;
    photoReady();
  }
}

// ---- the car file ----

function clearPicked() {
  state.pickedCar = null;
  $('car-file-name').textContent = G.NO_FILE;
  $('car-meta').hidden = true;
}

async function usePickedCar(file) {
  // Another car: a photo still being made of the last one is dropped when it arrives.
  const pick = ++state.pickNo;
  state.pickedCar = file;
  resetPhoto();
  $('car-file-name').textContent = G.pickedLabel(file);
  let meta = null;
  try {
    meta = await carMeta(file);
  } catch {
    meta = null;
  }
  if (pick !== state.pickNo) return;
  const fill = G.fromCarMeta(meta);
  const line = $('car-meta');
  if (!fill) {
    line.hidden = true;
    return;
  }
  if (fill.number) $('car-number').value = fill.number;
  if (fill.name) $('car-name').value = fill.name;
  line.textContent = fill.line;
  line.hidden = false;
}

async function chooseCarFile() {
  const pick = state.pickNo;
  const series = dialogSeries();
  const folder = series ? folderFor(series.mod) ?? '' : '';
  try {
    const path = await pickCarFile(gameDir(), folder);
    if (path === null || path === undefined || pick !== state.pickNo) return;
    const file = await readCarFile(path);
    if (pick !== state.pickNo) return;
    await usePickedCar(file);
  } catch (e) {
    if (pick === state.pickNo) toast(failureText(e));
  }
}

// ---- opening, saving ----

function showError(text) {
  const line = $('car-error');
  line.textContent = text;
  line.hidden = !text;
}

function showProgress(fraction) {
  const bar = $('car-progress');
  bar.hidden = fraction === null;
  bar.firstElementChild.style.width = `${Math.round((fraction || 0) * 100)}%`;
}

export function openCar(car = null) {
  const choices = offered();
  if (choices.length === 0) {
    toast(G.NO_SERIES_LEAGUE);
    return;
  }
  state.editing = car;
  state.pickNo += 1;
  state.openNo += 1;
  $('car-title').textContent = G.dialogTitle(car);
  $('car-save').textContent = G.saveLabel(car);
  const sidebar = league();
  const first = G.initialLeague(choices, car, sidebar ? sidebar.id : null);
  fillSelect($('car-league'), choices.map((l) => ({ value: String(l.id), text: String(l.name ?? '') })), String(first.id));
  fillSeries(car ? car.series : undefined);
  showMod();
  $('car-name').value = car ? String(car.name ?? '') : '';
  $('car-number').value = car ? String(car.number ?? '') : '';
  $('car-image').value = '';
  $('car-image').setCustomValidity('');
  clearPicked();
  resetPhoto();
  showError('');
  showProgress(null);
  $('car-save').disabled = false;
  $('car-file-label').textContent = G.fileLabel(car);
  showPhotoBg();
  $('car-dialog').showModal();
}

async function submitCar() {
  const picture = G.uploadPicture($('car-image').files[0] || null, state.generatedPhoto);
  const problem = G.uploadProblem({ picked: state.pickedCar, editing: state.editing, picture });
  if (problem) {
    showError(problem);
    return;
  }
  const form = new FormData();
  form.append('series', $('car-series-pick').value);
  form.append('name', $('car-name').value.trim());
  form.append('number', $('car-number').value.trim());
  if (state.pickedCar) form.append('car_file', state.pickedCar, state.pickedCar.name);
  if (picture) form.append('car_image', picture, picture.name);
  const editing = state.editing;
  const session = sessionNo();
  // The dialog this upload belongs to; once it was closed or opened again, the answer only
  // tells the user and reloads the lists.
  const opening = state.openNo;
  const here = () => opening === state.openNo && session === sessionNo();
  $('car-save').disabled = true;
  showError('');
  showProgress(0);
  try {
    await saveCar(editing ? editing.id : null, form, (p) => {
      if (here()) showProgress(p);
    });
  } catch (e) {
    if (here()) {
      showError(failureText(e));
      $('car-save').disabled = false;
      showProgress(null);
    } else if (session === sessionNo()) {
      toast(failureText(e));
    }
    return;
  }
  if (session !== sessionNo()) return;
  if (here()) $('car-dialog').close();
  toast(editing ? G.CAR_SAVED : G.CAR_UPLOADED);
  reloadAfterChange();
}

// ---- building the panel and the dialog ----

function backgroundPicker() {
  const chip = (value, label) => el('button', { cls: 'bg-chip', text: label, attrs: { type: 'button', 'data-bg': value } });
  const swatches = G.SWATCHES.map((s) => {
    const b = el('button', { cls: 'swatch', attrs: { type: 'button', 'data-bg': s.value, title: s.title, 'aria-label': s.title } });
    b.style.background = s.value;
    return b;
  });
  const picker = el('input', { cls: 'swatch-pick', attrs: { type: 'color', id: 'photo-bg-pick', value: G.PICKER_START, title: 'Pick any color' } });
  return el('div', { cls: 'photo-bg', attrs: { id: 'photo-bg' } },
    el('span', { cls: 'photo-bg-label', text: 'Photo background' }),
    el('div', { cls: 'photo-bg-row' }, chip('league', 'League logo'), chip('vetrix', 'Vetrix'), ...swatches, picker));
}

function field(label, input, attrs = {}) {
  return el('label', { cls: 'field', attrs }, el('span', { text: label }), input);
}

function buildDialog() {
  const input = (attrs) => el('input', { attrs });
  const d = el('dialog', { cls: 'car-dialog', attrs: { id: 'car-dialog' } });
  const meta = el('p', { cls: 'small muted', attrs: { id: 'car-meta' } });
  meta.hidden = true;
  const status = el('p', { cls: 'small muted', attrs: { id: 'car-photo-status' } });
  status.hidden = true;
  const preview = el('img', { cls: 'car-photo-preview', attrs: { id: 'car-photo-preview', alt: '' } });
  preview.hidden = true;
  const error = el('p', { cls: 'error', attrs: { id: 'car-error', role: 'alert' } });
  error.hidden = true;
  const progress = el('div', { cls: 'bar wide', attrs: { id: 'car-progress' } }, el('span', { cls: 'fill' }));
  progress.hidden = true;
  d.append(el('form', { attrs: { id: 'car-form', novalidate: '' } },
    el('h3', { attrs: { id: 'car-title' } }),
    el('div', { cls: 'car-cols' },
      el('div', { cls: 'car-left' },
        el('div', { cls: 'car-row' },
          field('League', el('select', { attrs: { id: 'car-league', required: '' } })),
          field('Series', el('select', { attrs: { id: 'car-series-pick', required: '' } }))),
        el('p', { cls: 'small muted car-mod', attrs: { id: 'car-mod' } }),
        el('div', { cls: 'car-row' },
          field('Car name', input({ id: 'car-name', type: 'text', required: '', maxlength: String(G.MAX_NAME), pattern: '.*\\S.*', autocomplete: 'off' })),
          field('Number', input({ id: 'car-number', type: 'text', required: '', maxlength: '4', pattern: '[0-9]{1,4}', placeholder: '24', inputmode: 'numeric', autocomplete: 'off' }), { id: 'car-number-field' })),
        el('div', { cls: 'field' },
          el('span', { attrs: { id: 'car-file-label' } }),
          el('div', { cls: 'file-row' },
            el('button', { text: 'Choose car file…', attrs: { type: 'button', id: 'car-file-pick' } }),
            el('span', { cls: 'muted', attrs: { id: 'car-file-name' }, text: G.NO_FILE })),
          meta),
        field('Picture (JPG or PNG, optional)', input({ id: 'car-image', type: 'file', accept: 'image/jpeg,image/png' }))),
      el('div', { cls: 'photo-box' },
        backgroundPicker(),
        el('div', { cls: 'photo-actions' },
          el('button', { text: G.GENERATE, attrs: { type: 'button', id: 'car-photo-gen' } }),
          status),
        preview)),
    error,
    progress,
    el('div', { cls: 'dialog-buttons' },
      el('button', { text: 'Cancel', attrs: { type: 'button', id: 'car-cancel' } }),
      el('button', { cls: 'primary', text: 'Upload', attrs: { type: 'submit', id: 'car-save' } }))));
  document.body.append(d);
  return d;
}

function wireDialog(d) {
  const form = $('car-form');
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    if (!form.reportValidity()) return;
    submitCar();
  });
  $('car-cancel').addEventListener('click', () => d.close());
  d.addEventListener('close', () => {
    // Whatever is still on its way (a picked file, a photo, an upload's answer) belongs to a
    // dialog that is gone.
    state.pickNo += 1;
    state.openNo += 1;
  });
  $('car-league').addEventListener('change', () => {
    fillSeries();
    showMod();
    photoReady();
    showPhotoBg();
  });
  $('car-series-pick').addEventListener('change', () => {
    showMod();
    photoReady();
  });
  $('car-file-pick').addEventListener('click', () => chooseCarFile());
  $('car-image').addEventListener('change', () => {
    const input = $('car-image');
    const file = input.files[0];
    input.setCustomValidity(G.pictureTypeOk(file) ? '' : 'Choose a JPG or PNG picture.');
    if (file) resetPhoto();
  });
  $('car-photo-gen').addEventListener('click', () => makePhoto());
  for (const b of $('photo-bg').querySelectorAll('[data-bg]')) {
    b.addEventListener('click', () => chooseBackground(b.dataset.bg));
  }
  $('photo-bg-pick').addEventListener('change', () => chooseBackground($('photo-bg-pick').value.toLowerCase()));
}

export function mount(panel) {
  useStyles();
  useStyles('garage');
  const head = panel.querySelector('h1') || el('h1', { text: 'My Garage' });
  const upload = el('button', { cls: 'primary', text: 'Upload a car', attrs: { type: 'button', id: 'upload-car' } });
  upload.addEventListener('click', () => openCar());
  panel.replaceChildren(
    el('div', { cls: 'view-head' },
      el('div', {}, head, el('p', { cls: 'muted', text: "Cars you've uploaded. Everyone in the league gets them in the series' mod folder." })),
      el('div', { cls: 'view-actions' }, upload)),
    el('div', { cls: 'garage-list', attrs: { id: 'mycars-list' } }, el('p', { cls: 'muted', text: 'Loading…' })));
  wireDialog(buildDialog());
}

export function show() {
  return loadMyCars();
}

export function reset() {
  state.loads += 1;
  state.pickNo += 1;
  state.myCars = [];
  state.editing = null;
  const d = $('car-dialog');
  if (d.open) d.close();
  clearPicked();
  resetPhoto();
  $('mycars-list').replaceChildren(el('p', { cls: 'muted', text: 'Loading…' }));
}
