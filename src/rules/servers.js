// Rules of the Live servers view: which rows show and in what order, the have-or-lack marks,
// what a driver lacks to join, the card's button, and the texts of the join dialog. Pure
// functions over the league web API's rows; the view turns their results into markup.
import { errorText, given, lower } from './text.js';

export const POLL_MS = 15000;
export const NO_SERVERS = 'No servers to show.';
export const LOADING = 'Loading…';
export const NO_GAME_DIR = 'Set your NR2003 folder in Settings first.';

// The installed names as two sets of lower-cased folder names, or both null without a folder.
export function localSets(series, tracks) {
  if (series === null || tracks === null) return { mods: null, tracks: null };
  return { mods: new Set(series.map(lower)), tracks: new Set(tracks.map(lower)) };
}

export function hasName(set, name) {
  return set !== null && set !== undefined && set.has(lower(name));
}

// The mark after a track or mod name: null when there is nothing to say.
export function mark(set, name) {
  if (set === null || set === undefined || !given(name)) return null;
  return hasName(set, name)
    ? { have: true, text: '✓', title: 'You have it' }
    : { have: false, text: '✗', title: "You don't have it" };
}

// What the driver lacks to join this server, mod first; null while no game folder is set. An
// idle server has no track loaded, so its track is never looked at.
export function missingFor(server, local) {
  if (!local || local.mods === null || local.mods === undefined) return null;
  const out = [];
  if (given(server.mod) && !hasName(local.mods, server.mod)) out.push({ kind: 'mod', name: server.mod });
  if (server.live && given(server.track) && !hasName(local.tracks, server.track)) {
    out.push({ kind: 'track', name: server.track });
  }
  return out;
}

export function myLeagueIds(user) {
  return new Set(((user && user.leagues) || []).map((l) => l.id));
}

export function isAdminOf(user, leagueId) {
  return ((user && user.leagues) || []).some((l) => l.id === leagueId && l.admin === true);
}

// The rows to draw: optionally only the user's leagues; live rows first, then most drivers;
// ties keep the API's order (Array.prototype.sort is stable).
export function shownServers(rows, mine, onlyMine) {
  const list = (rows || []).filter((r) => !onlyMine || mine.has(r.league));
  return list
    .map((row, i) => ({ row, i }))
    .sort((a, b) =>
      (b.row.live ? 1 : 0) - (a.row.live ? 1 : 0) ||
      (Number(b.row.drivers) || 0) - (Number(a.row.drivers) || 0) ||
      a.i - b.i)
    .map((x) => x.row);
}

// The open board closes when its server is no longer shown, or no longer live.
export function boardStaysOpen(openId, shown) {
  if (openId === null || openId === undefined) return false;
  const row = shown.find((r) => r.id === openId);
  return Boolean(row && row.live);
}

export function initials(name) {
  return Array.from(String(name ?? '')).slice(0, 2).join('').toUpperCase();
}

export function sessionPill(server) {
  if (!server.live) return 'Idle';
  return given(server.session) ? String(server.session) : 'Live';
}

const DETAILS = [
  ['laps', 'Laps'], ['time', 'Time'], ['status', 'Status'], ['setup', 'Setup'],
  ['damage', 'Damage'], ['pit', 'Pit'], ['yellow', 'Yellows'], ['hardcore', 'Hardcore'],
];

// The race-details line: its items and its tooltip; no items means no line.
export function raceDetails(server) {
  const items = [];
  for (const [field, label] of DETAILS) {
    if (!given(server[field])) continue;
    let value = String(server[field]);
    if (field === 'status') value = value.charAt(0).toUpperCase() + value.slice(1);
    items.push({ label, value });
  }
  const title = given(server.options) ? `Server options: ${server.options}` : null;
  return { items, title };
}

export function driversText(server) {
  return `${server.drivers ?? 0}/${server.max ?? 0}`;
}

// The card's button. `missing` is missingFor's answer (null counts as nothing missing);
// `gettingText` is the fetch's progress text while a fetch of this server runs, else undefined.
export function joinButton(server, missing, admin, gettingText) {
  const lacking = missing || [];
  if (lacking.length > 0 || gettingText !== undefined) {
    const kinds = [...new Set(lacking.map((m) => m.kind))];
    const title = lacking.length
      ? `Download the ${lacking.map((m) => `${m.kind} ${m.name}`).join(' and ')} from the race server`
      : '';
    if (gettingText !== undefined) {
      return { action: 'get', text: gettingText, title, primary: true, disabled: true };
    }
    return { action: 'get', text: `Get ${kinds.join(' & ')}`, title, primary: true, disabled: false };
  }
  if (server.live) return { action: 'join', text: 'Join', title: '', primary: true, disabled: false };
  if (admin) {
    return {
      action: 'join', text: 'Admin join', primary: false, disabled: false,
      title: 'Join as server admin to pick the track and set up the session',
    };
  }
  return {
    action: 'join', text: 'Join', primary: false, disabled: true,
    title: 'Nothing running yet: the league admin sets up the session first',
  };
}

export function updatedLine(date) {
  return `Updated ${date.toLocaleTimeString()} · refreshes every 15 seconds`;
}

export function unreachableLine(e) {
  return `Could not reach Vetrix: ${errorText(e)}`;
}

// ---- join dialog ----

export function joinTitle(server) {
  return `Join ${server.name ?? ''}`;
}

export function joinSubtitle(server) {
  if (server.live) return `${server.track ?? ''} · ${server.mod ?? ''} · ${driversText(server)} drivers`;
  return `${server.mod ?? ''} · no track loaded yet: pick the track and session in NR2003 once you're in`;
}

// The password the row gives, whether the password field shows, and the line that says why no
// password is needed.
export function joinPassword(server) {
  const pass = given(server.password) ? String(server.password) : null;
  const showField = Boolean(server.locked) && pass === null;
  let asLine = null;
  if (pass !== null) {
    asLine = pass.startsWith('/')
      ? 'You join as server admin, so you can set up the session. No password needed.'
      : "You're a member of this league. No password needed.";
  }
  return { password: pass, showField, asLine };
}

// The car warning: shown for a server of the selected league while some of its car files are
// not up to date.
export function carsWarning(server, selectedLeagueId, entries) {
  if (selectedLeagueId === null || selectedLeagueId === undefined || server.league !== selectedLeagueId) return null;
  const n = (entries || []).filter((e) => e.status !== 'ok').length;
  if (n === 0) return null;
  return `You're missing ${n} car file${n === 1 ? '' : 's'} for this league. Other drivers may show as the default car.`;
}

// The administrator warning as pieces of text, the bold ones marked.
export const ADMIN_WARNING = [
  ['Your NR2003 is set to '], ['Run as administrator', true],
  [', so Windows will ask for permission each time you join: click '], ['Yes', true], ['. '],
  ['To stop the question, right-click '], ['NR2003.exe', true], [' → '], ['Properties', true],
  [' → '], ['Compatibility', true], [' and untick '], ['Run this program as an administrator', true],
  ['. '], ['NR2003 runs fine without it.'],
].map(([text, bold]) => ({ text, bold: Boolean(bold) }));

export function launchFailed(e) {
  return `Could not start NR2003: ${errorText(e)}`;
}
