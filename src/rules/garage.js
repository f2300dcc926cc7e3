// Rules of My Garage and the car dialog: the cards' lines, the leagues and series offered, the
// fields the car file fills in, the upload's own checks, when a photo can be made and the photo
// background. Pure functions; views/mycars.js does the requests and the drawing.
import { given, megabytes } from './text.js';
import { folderFor } from './cars.js';
import { NO_GAME_DIR } from './servers.js';

export const MAX_CAR_BYTES = 50 * 1048576;
export const MAX_PICTURE_BYTES = 5 * 1048576;
export const MAX_NAME = 60;

export const NO_CARS = "You haven't uploaded any cars yet.";
export const NO_SERIES_LEAGUE = 'None of your leagues has a series to upload to yet.';
export const NO_SERIES_CHOICE = 'This league has no series';
export const CAR_DELETED = 'Car deleted.';
export const CAR_SAVED = 'Car saved.';
export const CAR_UPLOADED = 'Car uploaded. League drivers will get it next time they sync.';
export const NO_FILE = 'No file chosen';
export const GENERATE = 'Generate photo';
export const GENERATE_AGAIN = 'Generate again';
export const CAR_TOO_BIG = 'That car file is too big (max 50 MB).';

const list = (v) => (Array.isArray(v) ? v : []);

// ---- the list ----

export function seriesLine(car, leagues) {
  const lg = list(leagues).find((l) => l.id === car.league);
  return [
    given(car.seriesName) ? car.seriesName : 'No series',
    lg ? lg.name : 'Other league',
    `series\\${given(car.seriesMod) ? car.seriesMod : '?'}`,
  ].join(' · ');
}

// The file line without its missing-file warning (shown apart, in the error colour).
export function fileLine(car) {
  return `${car.file ?? ''} · ${megabytes(car.size)} · uploaded ${String(car.uploaded ?? '').slice(0, 10)}`;
}

export const MISSING_ON_SERVER = 'file missing on server, upload it again';

export function deleteQuestion(car) {
  return `Delete ${car.name ?? ''} #${car.number ?? ''}? League drivers will no longer get this car.`;
}

export function deleteFailed(text) {
  return `Could not delete: ${text}`;
}

// ---- opening the dialog ----

export function offeredLeagues(leagues) {
  return list(leagues).filter((l) => list(l.series).length > 0);
}

export function dialogTitle(car) {
  return car ? `Edit ${car.name ?? ''} #${car.number ?? ''}` : 'Upload a car';
}

export function saveLabel(car) {
  return car ? 'Save' : 'Upload';
}

export function fileLabel(car) {
  return car ? `Car file (.car), leave empty to keep ${car.file ?? ''}` : 'Car file (.car)';
}

// The league first selected: the edited car's, else the sidebar's when offered, else the first.
export function initialLeague(offered, car, sidebarId) {
  if (car) {
    const own = offered.find((l) => l.id === car.league);
    if (own) return own;
  }
  return offered.find((l) => l.id === sidebarId) ?? offered[0] ?? null;
}

// The series picker's choices for a league: value the series id as text, text its name.
export function seriesChoices(lg) {
  const series = list(lg && lg.series);
  if (series.length === 0) return [{ value: '', text: NO_SERIES_CHOICE }];
  return series.map((s) => ({ value: String(s.id), text: String(s.name ?? '') }));
}

export function seriesOf(lg, value) {
  if (!given(value)) return null;
  return list(lg && lg.series).find((s) => String(s.id) === String(value)) ?? null;
}

export function modLine(series) {
  return series && given(series.mod) ? `Drivers get this car in series\\${series.mod}\\cars.` : '';
}

// ---- the picked car file ----

export function pickedLabel(file) {
  return `${file.name} (${megabytes(file.size)})`;
}

// What a car file's driver details fill in: { number, name, line } (number or name empty when
// the field keeps its value), or null for no details.
export function fromCarMeta(meta) {
  if (!meta) return null;
  const driver = [meta.first, meta.last].filter(given).join(' ');
  const name = Array.from(given(meta.sponsor) ? meta.sponsor : driver).slice(0, MAX_NAME).join('');
  const number = Array.from(meta.number ?? '').slice(0, 4).join('');
  const parts = [given(meta.number) ? `#${meta.number}` : '', driver, meta.sponsor, meta.team].filter(given);
  return { number, name, line: `From the car file: ${parts.join(' · ')}` };
}

// ---- the form ----

export function nameOk(name) {
  const n = Array.from(String(name ?? '').trim()).length;
  return n >= 1 && n <= MAX_NAME;
}

export function numberOk(number) {
  return /^[0-9]{1,4}$/.test(String(number ?? '').trim());
}

export function pictureTypeOk(file) {
  return !file || file.type === 'image/jpeg' || file.type === 'image/png';
}

// The upload's own checks in their order: the first failing one's text, or null.
// picked: the picked car file ({ name, size }) or null; picture: the picture ({ size }) or null.
export function uploadProblem({ picked, editing, picture }) {
  if (picked && !/\.car$/i.test(picked.name)) return 'The car file must end in .car';
  if (!picked && !editing) return 'Choose the car file to upload.';
  if (picked && picked.size > MAX_CAR_BYTES) return CAR_TOO_BIG;
  if (picture && picture.size > MAX_PICTURE_BYTES) return 'That picture is too big (max 5 MB).';
  return null;
}

// The picture that goes with the upload: the chosen file, else the generated photo.
export function uploadPicture(chosen, generated) {
  return chosen || generated || null;
}

// ---- the photo ----

// Whether a photo can be made: { reason } or { folder } (the matched installed series folder).
export function photoTarget({ picked, gameDir, series, folders }) {
  if (!picked) return { reason: 'Choose the car file first.' };
  if (!given(gameDir)) return { reason: NO_GAME_DIR };
  const folder = series ? folderFor(folders, series.mod) : null;
  if (folder === null) {
    return { reason: series ? `The ${series.mod} series isn't installed in your NR2003 folder.` : 'Pick a series.' };
  }
  return { folder };
}

export function photoTooltip(target, picked, series) {
  return target.reason ?? `Render ${picked.name} on the ${series.mod} car model`;
}

export function photoDone(picked, series) {
  return `Photo of ${picked.name} on the ${series.mod} car model. It uploads as the car's picture.`;
}

export function photoFailed(text) {
  return `Could not make a photo: ${text}`;
}

export function backgroundFailed(text) {
  return `Could not load the background, using grey: ${text}`;
}

// ---- the photo background ----

export const SWATCHES = [
  { value: '#40444d', title: 'Studio grey' },
  { value: '#0e0f12', title: 'Black' },
  { value: '#e9ebee', title: 'White' },
  { value: '#b3121f', title: 'Red' },
  { value: '#1d4ea6', title: 'Blue' },
  { value: '#f59e0b', title: 'Amber' },
  { value: '#1b7a3a', title: 'Green' },
];
export const PICKER_START = '#6b21a8';

export function isColour(v) {
  return typeof v === 'string' && /^#[0-9a-f]{6}$/i.test(v);
}

// The background in force for the dialog's league: the setting, "league" when missing (or not a
// known value), and "vetrix" in place of "league" for a league without a logo.
export function backgroundInForce(photoBg, lg) {
  let bg = photoBg === 'vetrix' || isColour(photoBg) ? photoBg : 'league';
  if (bg === 'league' && !(lg && given(lg.logo))) bg = 'vetrix';
  return bg;
}

export function leagueChip(lg) {
  const name = lg && given(lg.name) ? lg.name : null;
  if (lg && given(lg.logo)) return { disabled: false, title: `${name ?? ''} logo` };
  return { disabled: true, title: `${name ?? 'This league'} has no logo on its site` };
}

// Which control shows the background as chosen: { chip } ("league"/"vetrix"), { swatch } (its
// value) or { picker } (a colour no swatch has).
export function chosenControl(bg) {
  if (bg === 'league' || bg === 'vetrix') return { chip: bg };
  const swatch = SWATCHES.find((s) => s.value.toLowerCase() === bg.toLowerCase());
  return swatch ? { swatch: swatch.value } : { picker: bg.toLowerCase() };
}
