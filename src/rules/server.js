// Rules of the Race Server tab: the settings object sent on saving (its keys in order, nulls for
// the race options left as the server has them, the super administrators' keys), the pick lists
// filled from the server folder's inventory, the race options, the rotation checks, the folder
// picker and the tab's texts. Pure functions over the admin answer; views/server.js turns their
// results into the form.
import { given } from './text.js';

export const NOT_INSTALLED = ' (not installed)';
export const NOT_ON_SERVER = ' (not on the server)';
export const PICK_FOLDER_FIRST = 'Pick the server folder first';
export const SAVED = 'Saved.';
export const NO_ROTATION = 'No rotation set';
export const NOT_INSTALLED_TIP = 'Not installed on this server';

export const subLine = (name, serverdir) =>
  given(serverdir) ? `${name} · ${serverdir}` : `${name} · no server set up yet`;
export const loadingLine = (name) => `${name} · loading…`;
export const noAccess = (name) => `Only ${name}'s admins can manage its race server.`;
export const notInstalledToast = (name) => `"${name}" isn't installed on this server.`;
export const noInventoryToast = (dir) => `No list of what's installed in ${dir} yet. The race server sends one every few minutes.`;
export const sharedNote = (dir, names) =>
  `Heads up: ${dir} is already used by ${names.join(', ')}. Two leagues on one folder share the same server.`;

// The race options of the "[Dedicated Server]" section: number boxes first, then the pick lists
// in the form's order, which is also the order they are sent in.
export const NUMBER_OPTIONS = [
  { key: 'PracticeTime', id: 'srv-practice', label: 'Practice (minutes)', min: 0, max: 180 },
  { key: 'WarmupTime', id: 'srv-warmup', label: 'Warmup (minutes)', min: 0, max: 60 },
  { key: 'raceLength', id: 'srv-racelen', label: 'Race length (% of full laps)', min: 1, max: 100 },
  { key: 'Temperature', id: 'srv-temp', label: 'Temperature (°F)', min: 0, max: 120 },
  { key: 'WindSpeed', id: 'srv-wind', label: 'Wind (mph)', min: 0, max: 50 },
];

export const PICK_OPTIONS = [
  { key: 'DamageModel', id: 'srv-damage', label: 'Damage', values: [[0, 'None'], [2, 'Moderate'], [3, 'Realistic']] },
  { key: 'PitstopFrequency', id: 'srv-pitfreq', label: 'Pit stop frequency', values: [[0, '1x (normal)'], [1, '2x'], [2, '3x'], [3, '4x']] },
  { key: 'YellowFlags', id: 'srv-yellows', label: 'Yellow flags', values: [[1, 'On'], [0, 'Off']] },
  { key: 'RealisticWeather', id: 'srv-wx', label: 'Weather', values: [[1, 'Realistic'], [0, 'Set']] },
  { key: 'WeatherConditions', id: 'srv-sky', label: 'Sky', values: [[0, 'Clear'], [1, 'Partly cloudy'], [2, 'Mostly cloudy'], [3, 'Overcast']] },
  { key: 'WindDirection', id: 'srv-winddir', label: null, values: [[0, 'N'], [1, 'NE'], [2, 'E'], [3, 'SE'], [4, 'S'], [5, 'SW'], [6, 'W'], [7, 'NW']] },
];

export const RACE_OPTIONS = [...NUMBER_OPTIONS, ...PICK_OPTIONS];

// The keys of the settings object in the order they are sent; the last four only for super
// administrators. `kind` says how the form's text becomes the value sent.
export const SETTINGS_KEYS = [
  ['server_name', 'trim'], ['passwordserver', 'trim'], ['admin_password', 'trim'], ['servertyper', 'text'],
  ['looptracks', 'list'], ['NumAI', 'number0'], ['StrengthAI', 'number0'], ['RosterFile', 'text'],
  ['ServerCar', 'text'], ['fixedSetupEnabled', 'bool'], ['FixedSetupFile', 'text'],
  ['auto_leave_timeout', 'number0'], ['adminreserve', 'number0'],
  ...RACE_OPTIONS.map((o) => [o.key, 'numberOrNull']),
  ['hbr', 'bool'], ['hideadmins', 'bool'], ['hidebosses', 'bool'],
];
export const SUPER_KEYS = [['serverdir', 'trim'], ['serverIP', 'trim'], ['serverPort', 'number0'], ['rcPort', 'number0']];

function asValue(kind, v) {
  switch (kind) {
    case 'trim': return String(v ?? '').trim();
    case 'text': return String(v ?? '');
    case 'list': return Array.isArray(v) ? v.map(String) : [];
    case 'bool': return v === true;
    case 'number0': return String(v ?? '').trim() === '' ? 0 : Number(v);
    default: return String(v ?? '').trim() === '' ? null : Number(v);
  }
}

// The settings object from the form's values: texts as the boxes and pick lists hold them, the
// rotation as a list, check boxes as booleans. Race options left empty or on "Keep" go as null.
export function settingsFromForm(values, isSuper) {
  const keys = isSuper ? [...SETTINGS_KEYS, ...SUPER_KEYS] : SETTINGS_KEYS;
  const out = {};
  for (const [key, kind] of keys) out[key] = asValue(kind, values[key]);
  return out;
}

const list = (v) => (Array.isArray(v) ? v.map(String) : []);
const obj = (v) => (v !== null && typeof v === 'object' && !Array.isArray(v) ? v : {});

// The pick-list rule: the inventory's names in their order; a saved name it lacks stays, first,
// marked (only when there is an inventory to compare with).
export function options(names, saved, mark, hasInventory = true) {
  const entries = names.map((n) => ({ value: n, text: n }));
  if (given(saved) && !names.includes(String(saved))) {
    entries.unshift({ value: String(saved), text: hasInventory ? String(saved) + mark : String(saved) });
  }
  return entries;
}

// The mod pick list: { entries, selected }.
export function modChoices(installed, wanted) {
  const mods = installed ? list(installed.mods) : [];
  const names = given(wanted) && !mods.includes(String(wanted)) ? [String(wanted), ...mods] : mods;
  const entries = names.map((n) => ({ value: n, text: installed && !mods.includes(n) ? n + NOT_INSTALLED : n }));
  if (entries.length === 0) return { entries: [{ value: '', text: PICK_FOLDER_FIRST }], selected: '' };
  return { entries, selected: names.includes(String(wanted ?? '')) ? String(wanted) : entries[0].value };
}

// The mod to select after another folder's inventory arrived.
export function modAfterFolder(installed, selected) {
  const mods = installed ? list(installed.mods) : [];
  if (mods.includes(selected)) return selected;
  if (installed && given(installed.activeMod) && mods.includes(String(installed.activeMod))) return String(installed.activeMod);
  return selected;
}

export function rosterChoices(installed, mod, saved) {
  const names = installed ? list(obj(installed.rosters)[mod]) : [];
  return {
    entries: [{ value: '', text: 'None' }, ...options(names, saved, NOT_ON_SERVER, Boolean(installed))],
    selected: given(saved) ? String(saved) : '',
  };
}

export function carChoices(installed, mod, saved) {
  const inv = installed || {};
  const now = obj(inv.serverCars)[mod];
  const names = installed ? list(obj(inv.carFiles)[mod]) : [];
  return {
    entries: [
      { value: '', text: given(now) ? `Leave as is (now: ${now})` : 'Leave as is' },
      ...options(names, saved, ` (not in ${mod})`, Boolean(installed)),
    ],
    selected: given(saved) ? String(saved) : '',
  };
}

export function setupChoices(installed, saved) {
  const setups = installed ? obj(installed.setups) : {};
  const tracks = installed ? list(installed.tracks).length : 0;
  const names = Object.keys(setups);
  const entries = options(names, saved, NOT_ON_SERVER, Boolean(installed)).map((e) => {
    const count = Number(setups[e.value]) || 0;
    return Object.prototype.hasOwnProperty.call(setups, e.value) && count > 0
      ? { value: e.value, text: `${e.value} (${count} of ${tracks} tracks)` }
      : e;
  });
  return {
    entries: [{ value: '', text: 'Pick a setup file' }, ...entries],
    selected: given(saved) ? String(saved) : '',
  };
}

export function timeoutChoices(timeouts, saved) {
  const values = (Array.isArray(timeouts) ? timeouts : []).map(Number).filter((t) => Number.isFinite(t));
  const entries = values.map((t) => ({ value: String(t), text: t <= 1 ? `${t} minute` : `${t} minutes` }));
  let selected = values.includes(Number(saved)) && given(saved) ? String(Number(saved)) : '5';
  if (!values.includes(Number(selected)) && entries.length) selected = entries[0].value;
  return { entries, selected };
}

export function reserveChoices(saved) {
  const entries = Array.from({ length: 11 }, (_, i) => ({ value: String(i), text: String(i) }));
  const n = Math.max(0, Math.min(10, Math.trunc(Number(saved)) || 0));
  return { entries, selected: String(n) };
}

// ---- race options ----

const sessionOf = (installed) => obj(installed && installed.session);
const hasValue = (v) => v !== null && v !== undefined && v !== '';

// A number box: its value (empty for a null or missing setting) and its placeholder.
export function numberOption(opt, settings, installed) {
  const saved = obj(settings)[opt.key];
  const now = sessionOf(installed)[opt.key];
  return { value: hasValue(saved) ? String(saved) : '', placeholder: hasValue(now) ? `now ${now}` : '' };
}

// The "Keep" entry of an option pick list, naming the server's current value when it is one of
// the list's.
export function keepText(opt, installed) {
  const now = sessionOf(installed)[opt.key];
  const hit = hasValue(now) ? opt.values.find(([v]) => v === Number(now)) : undefined;
  return hit ? `Keep (now: ${hit[1]})` : 'Keep';
}

export function pickOption(opt, settings, installed) {
  const saved = obj(settings)[opt.key];
  const entries = [{ value: '', text: keepText(opt, installed) }, ...opt.values.map(([v, t]) => ({ value: String(v), text: t }))];
  const selected = hasValue(saved) && opt.values.some(([v]) => v === Number(saved)) ? String(Number(saved)) : '';
  return { entries, selected };
}

// Sky, temperature and wind show for a set weather, or for "Keep" on a server whose weather is set.
export function weatherSetShows(weather, installed) {
  if (weather === '0') return true;
  return weather === '' && Number(sessionOf(installed).RealisticWeather) === 0 && hasValue(sessionOf(installed).RealisticWeather);
}

// ---- rotation ----

export function trackMissing(installed, name) {
  return Boolean(installed) && !list(installed.tracks).includes(name);
}

// What adding a typed name does: { add } with the trimmed name, { toast } or nothing.
export function trackToAdd(installed, text) {
  const name = String(text ?? '').trim();
  if (name === '') return {};
  if (trackMissing(installed, name)) return { toast: notInstalledToast(name) };
  return { add: name };
}

export const moveEarlier = (tracks, i) =>
  i <= 0 || i >= tracks.length ? tracks.slice() : [...tracks.slice(0, i - 1), tracks[i], tracks[i - 1], ...tracks.slice(i + 1)];
export const removeAt = (tracks, i) => tracks.filter((_, j) => j !== i);

// ---- hosting ----

export function folderLabel(f) {
  const parts = [String(f.dir)];
  if (f.running === true) parts.push('running');
  else if (f.running === false) parts.push('stopped');
  const used = list(f.usedBy);
  parts.push(used.length ? `used by ${used.join(', ')}` : 'free');
  return parts.join(' · ');
}

export function folderChoices(folders, saved) {
  const rows = Array.isArray(folders) ? folders.filter((f) => f && given(f.dir)) : [];
  const entries = [{ value: '', text: 'None (no race server)' }];
  if (given(saved) && !rows.some((f) => String(f.dir) === String(saved))) {
    entries.push({ value: String(saved), text: `${saved} · not found on the race server` });
  }
  for (const f of rows) entries.push({ value: String(f.dir), text: folderLabel(f) });
  return { entries, selected: given(saved) ? String(saved) : '' };
}

// The note under the folder picker for a picked folder, or null.
export function folderNote(folder) {
  const used = folder ? list(folder.usedBy) : [];
  return used.length ? sharedNote(String(folder.dir), used) : null;
}

// ---- buttons ----

// The three button labels while a job holds them off (or not).
export function busyLabels(busy, job) {
  const idle = { save: 'Save', saveReboot: 'Save and restart server', reboot: 'Restart server' };
  if (!busy) return idle;
  if (job && job.action === 'apply') return { ...idle, save: 'Saving…' };
  return { ...idle, saveReboot: 'Restarting…', reboot: 'Restarting…' };
}
