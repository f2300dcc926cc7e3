// Rules of the Car Files view: matching a roster car's mod to an installed series folder, the
// car's status against the folder's scan, the series filter and picker, the subtitle, counters,
// button and cells. Pure functions; the view does the requests and the drawing.
import { given, lower, megabytes, percent } from './text.js';

export const UP_TO_DATE = 'Car files are up to date.';

// A folder or mod name's key: lower-cased, only a to z and 0 to 9 kept.
export function nameKey(name) {
  return lower(name).replace(/[^a-z0-9]/g, '');
}

// The installed series folder (as listed) that a mod belongs in, or null.
export function folderFor(folders, mod) {
  const key = nameKey(mod);
  for (const f of folders || []) if (nameKey(f) === key) return f;
  return null;
}

// The remembered series filter of a league, or '' when it is not among the roster's series.
export function seriesFilter(roster, remembered) {
  const want = remembered ?? '';
  return want !== '' && roster.some((c) => c.series === want) ? want : '';
}

// The series picker: "all" first, then each distinct non-empty series by character code.
export function seriesOptions(roster) {
  const counts = new Map();
  for (const c of roster) {
    if (!given(c.series)) continue;
    counts.set(c.series, (counts.get(c.series) || 0) + 1);
  }
  const names = [...counts.keys()].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  return [
    { value: '', text: `All series (${roster.length} cars)` },
    ...names.map((n) => ({ value: n, text: `${n} (${counts.get(n)})` })),
  ];
}

export function shownCars(roster, filter) {
  return filter ? roster.filter((c) => c.series === filter) : roster.slice();
}

// The distinct matched folders of the shown cars, in the order the cars first name them.
export function foldersToScan(cars, folders) {
  const out = [];
  for (const c of cars) {
    const f = folderFor(folders, c.seriesMod);
    if (f !== null && !out.includes(f)) out.push(f);
  }
  return out;
}

// A scan as a lookup from the lower-cased file name to its CarFile.
export function scanLookup(carFiles) {
  return new Map((carFiles || []).map((f) => [lower(f.file), f]));
}

export function carStatus(car, folder, lookup) {
  if (folder === null) return 'nomod';
  const found = lookup ? lookup.get(lower(car.file)) : undefined;
  if (!found) return 'missing';
  return found.sha256 === car.sha256 ? 'ok' : 'changed';
}

let serial = 0;

// The view's entries: each shown car with its folder, status, download progress, and a key of
// its own that names its table row.
export function buildEntries(cars, folders, scans) {
  return cars.map((car) => {
    const folder = folderFor(folders, car.seriesMod);
    const status = carStatus(car, folder, folder === null ? null : scans.get(folder));
    return { ...car, folder, status, progress: 0, key: `car-${++serial}` };
  });
}

function distinctMods(cars) {
  return [...new Set(cars.map((c) => c.seriesMod).filter(given))];
}

export function carsSubtitle(leagueName, gameDir, cars, folders) {
  const name = leagueName ?? '';
  if (!given(gameDir)) return `${name} · set your NR2003 folder in Settings`;
  const mods = distinctMods(cars);
  let out = `${name} · `;
  if (mods.length === 1) out += `series\\${folderFor(folders, mods[0]) ?? mods[0]}\\cars`;
  else out += "each car goes to its series' mod folder";
  const unmatched = mods.filter((m) => folderFor(folders, m) === null);
  if (unmatched.length) out += ` · mod not installed: ${unmatched.join(', ')}`;
  return out;
}

export function toFetch(entries) {
  return entries.filter((e) => e.status !== 'ok' && e.status !== 'nomod');
}

export function counters(entries) {
  const fetch = toFetch(entries);
  return {
    roster: entries.length,
    ok: entries.filter((e) => e.status === 'ok').length,
    fetch: fetch.length,
    download: megabytes(fetch.reduce((n, e) => n + (Number(e.size) || 0), 0)),
  };
}

// The sync button; `entries` is null before the first load.
export function syncButton(entries) {
  if (entries === null) return { text: 'Download missing', disabled: false };
  const n = toFetch(entries).length;
  return n === 0 ? { text: 'All up to date', disabled: true } : { text: `Download ${n} missing`, disabled: false };
}

export function statusCell(entry) {
  switch (entry.status) {
    case 'ok': return { text: 'Up to date', tone: 'ok' };
    case 'missing': return { text: 'Missing', tone: 'warn' };
    case 'changed': return { text: 'Changed on server', tone: 'warn' };
    case 'nomod':
      return { text: 'Mod not installed', tone: 'bad', title: `Install the ${entry.seriesMod} mod in NR2003's series folder` };
    case 'downloading': {
      const pct = percent(entry.progress);
      return { text: `${pct}%`, tone: '', bar: pct };
    }
    case 'failed': return { text: 'Failed, will retry', tone: 'bad' };
    default: return { text: String(entry.status), tone: '' };
  }
}

export function carName(car) {
  return car.name === null || car.name === undefined ? car.driver ?? '' : String(car.name);
}

export function pictureTitle(car) {
  return `${carName(car)} #${car.number ?? ''}`;
}

export function fileFolderLine(entry) {
  return `series\\${entry.folder || entry.seriesMod || '?'}`;
}

// A car picture's address: site-relative ones go to the league website (siteOrigin is
// "https://" and its host), plain http becomes https.
export function pictureUrl(image, siteOrigin) {
  const s = String(image ?? '');
  if (s.startsWith('/')) return `${siteOrigin}${s}`;
  return s.replace(/^http:\/\//i, 'https://');
}

// The settings' per-league filters with one league's series replaced.
export function withSeries(carsSetting, leagueId, series) {
  const all = { ...(carsSetting || {}) };
  all[String(leagueId)] = { ...(all[String(leagueId)] || {}), series };
  return all;
}

export function rememberedSeries(carsSetting, leagueId) {
  const entry = carsSetting && carsSetting[String(leagueId)];
  return entry && typeof entry.series === 'string' ? entry.series : '';
}

// ---- Settings view ----

export const LOOKING = 'Looking for NR2003…';
export const FOUND = 'Found NR2003.';
export const NOT_FOUND = 'NR2003 not found. Paste its folder above.';
export const LAST_PLAYER = 'Use last player';

export function detectFailed(e) {
  return `Could not look for NR2003: ${e instanceof Error ? e.message : String(e)}`;
}

// The player picker: "Use last player" then each profile; the saved one selected when listed.
export function playerChoices(players, saved) {
  const options = [{ value: '', text: LAST_PLAYER }, ...players.map((p) => ({ value: p, text: p }))];
  const selected = given(saved) && players.includes(saved) ? saved : '';
  return { options, selected };
}
