// Rules of a server's live leaderboard: what the board shows in each state, its head line, the
// columns and cells of the running order, and the footer. Pure functions over the Leaderboard
// body the league web API relays from the race server.
import { errorText, given, lower } from './text.js';

export const BOARD_MS = 5000;
export const FLAGS = ['green', 'yellow', 'white', 'checkered', 'red'];
const TROUBLE = new Set(['accident', 'retired', 'disqualified', 'ejected']);

export const BOARD_TEXTS = {
  loading: 'Loading the leaderboard…',
  nosession: 'No session is running on this server right now.',
  empty: 'No one has set a time yet.',
};

export function boardError(e) {
  return { error: errorText(e) };
}

// loading | error | nosession | empty | table
export function boardState(data) {
  if (data === null || data === undefined) return 'loading';
  if (data.error !== undefined) return 'error';
  if (!data.session) return 'nosession';
  if (!data.rows || data.rows.length === 0) return 'empty';
  return 'table';
}

export function errorLine(data) {
  return `Could not load the leaderboard: ${data.error}`;
}

// Metres per lap and seconds per lap to miles per hour, one decimal; null when not computable.
export function mph(length, time) {
  const l = Number(length);
  const t = Number(time);
  if (!(l > 0) || !(t > 0)) return null;
  return ((l / t) * 2.236936).toFixed(1);
}

export function flagOf(flag) {
  return FLAGS.includes(flag) ? flag : null;
}

// The head: the flag and the parts, in order, empty ones left out.
export function boardHead(d) {
  const parts = [{ text: given(d.name) ? String(d.name) : 'Session', bold: true }];
  const laps = Number(d.laps) || 0;
  if (d.race && laps !== 0) {
    parts.push({ text: `Lap ${Math.min(Number(d.lap) || 0, laps)} of ${laps}` });
  }
  if (given(d.clock)) parts.push({ text: d.race ? String(d.clock) : `${d.clock} left` });
  if (d.race) {
    const c = Number(d.cautions) || 0;
    const cl = Number(d.cautionLaps) || 0;
    parts.push({ text: `${c} caution${c === 1 ? '' : 's'}${cl !== 0 ? ` (${cl} laps)` : ''}` });
  }
  if (given(d.fastest)) {
    let t = `Fastest lap ${d.fastest}`;
    if (given(d.fastestBy)) t += ` · ${d.fastestBy}`;
    const speed = mph(d.trackLength, d.fastest);
    if (speed !== null) t += ` · ${speed} mph`;
    parts.push({ text: t });
  }
  return { flag: flagOf(d.flag), parts };
}

export function boardColumns(d) {
  const cols = ['Pos', '#', 'Driver'];
  if (d.race) cols.push('Gap');
  else cols.push('Laps', 'Best', 'MPH');
  cols.push('Last', 'Pits');
  if (d.race && (d.rows || []).some((r) => Number(r.led) > 0)) cols.push('Led');
  return cols;
}

// The race gap of one row against the first row.
export function gapCell(row, first) {
  const behind = row.down !== undefined && row.down !== null
    ? Number(row.down)
    : (Number(first.laps) || 0) - (Number(row.laps) || 0);
  let text;
  if (Number(row.pos) === 1) text = 'Leader';
  else if (behind > 0) text = `${behind} lap${behind === 1 ? '' : 's'} down`;
  else if (Number(row.time) > 0) text = `+${Number(row.time).toFixed(3)}`;
  else text = 'Lead lap';
  return { text, muted: behind > 0 };
}

// The style class of a car state tag: pitting, trouble or none.
export function statusClass(status) {
  if (status === 'pitting') return 'pitting';
  return TROUBLE.has(status) ? 'trouble' : '';
}

export function isOwnRow(row, driverName) {
  const me = lower(String(driverName ?? '').trim());
  return me !== '' && lower(row.name) === me;
}

// One row's cells, in the order of boardColumns; each cell has its text and its marks.
export function boardRow(d, row, driverName) {
  const first = d.rows[0];
  const tag = given(row.status) && row.status !== 'running' ? String(row.status) : null;
  const cells = [
    { text: String(row.pos ?? '') },
    { text: String(row.num ?? '') },
    { text: String(row.name ?? ''), tag, tagClass: tag ? statusClass(tag) : '' },
  ];
  if (d.race) {
    const gap = gapCell(row, first);
    cells.push({ text: gap.text, muted: gap.muted });
  } else {
    const best = given(row.time) ? String(row.time) : '';
    cells.push({ text: String(row.laps ?? '') });
    cells.push({ text: best || '–', fastest: best !== '' && best === String(d.fastest ?? '') });
    cells.push({ text: mph(d.trackLength, row.time) ?? '–' });
  }
  cells.push({ text: given(row.last) ? String(row.last) : '–' });
  cells.push({ text: String(row.pits ?? '') });
  if (boardColumns(d).includes('Led')) cells.push({ text: String(Number(row.led) || 0) });
  return { own: isOwnRow(row, driverName), cells };
}

export function boardFooter(updated, nowSeconds) {
  const age = Math.max(0, Math.round(nowSeconds - (Number(updated) || 0)));
  return `From the race server ${age < 15 ? 'just now' : `${age} seconds ago`} · refreshes every 5 seconds`;
}
