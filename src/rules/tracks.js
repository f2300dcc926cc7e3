// The Tracks tab's rules: its texts, the track sets and their lists, the race rotation against a
// set, the questions asked before a change, and the checks and progress texts of an upload card
// (the Mods tab's AI upload uses the same card). No DOM here: node's test runner checks them.

import { lower } from './text.js';

export const MB_BYTES = 1048576;
export const LIVE_KEY = 'tracks';
export const NO_LIST = "The race server hasn't sent its track list yet. Try Refresh in a minute.";
export const PICK_ZIP = 'Pick a .zip file first.';
export const CHECKING_ZIP = 'Checking the zip…';
export const LIVE_NOTE = 'What the server loads now. Tracks in the race rotation can\'t be removed.';
export const DAY_NOTE = 'Not live. Make it live to race these tracks; the live set goes back to its own day.';
export const NO_MATCH = 'No tracks match.';
export const NO_TRACKS = 'No tracks in this set yet.';
export const IN_ROTATION = 'in rotation';

const list = (v) => (Array.isArray(v) ? v : []);

// The job of a change request's answer (or of a tab's answer), or null.
export function answerJob(answer) {
  return answer && typeof answer === 'object' && answer.job ? answer.job : null;
}

export function noAccess(name) {
  return `Only ${name}'s admins can manage its tracks.`;
}

// The sub line while loading, and once the answer names the server folder.
export function loadingSub(name) {
  return `${name} · loading…`;
}

export function serverSub(name, serverdir) {
  return `${name} · ${serverdir ?? ''}`;
}

export function setsOf(answer) {
  return list(answer && answer.sets).filter((s) => s && typeof s === 'object');
}

// The selected set's key: kept while the answer still has it, else the live set's.
export function selectedKey(sets, key) {
  return sets.some((s) => s.key === key) ? key : LIVE_KEY;
}

// A pick list's choice: kept while one of `values` still has it, else the fallback.
export function keptChoice(values, current, fallback) {
  return values.includes(current) ? current : fallback;
}

export function setTitle(set) {
  const n = list(set.tracks).length;
  return `${set.label} · ${n} ${n === 1 ? 'track' : 'tracks'}`;
}

export function setNote(set) {
  return set.live ? LIVE_NOTE : DAY_NOTE;
}

// The rotation entries that a list of tracks lacks, compared without letter case, in rotation order.
export function missingFrom(rotation, tracks) {
  const have = new Set(list(tracks).map(lower));
  return list(rotation).filter((r) => !have.has(lower(r)));
}

export function rotationWarning(rotation, liveTracks) {
  const missing = missingFrom(rotation, liveTracks);
  if (missing.length === 0) return null;
  return `In the race rotation but not in the live tracks: ${missing.join(', ')}. Fix the rotation in the Race Server tab.`;
}

// The listed tracks of a set: { name, locked }, a live track that the rotation holds locked.
export function trackRows(set, filterText, rotation) {
  const f = lower(String(filterText ?? '').trim());
  const inRotation = new Set(list(rotation).map(lower));
  return list(set.tracks)
    .filter((t) => f === '' || lower(t).includes(f))
    .map((t) => ({ name: String(t), locked: set.live === true && inRotation.has(lower(t)) }));
}

export function emptyText(filterText) {
  return String(filterText ?? '').trim() === '' ? NO_TRACKS : NO_MATCH;
}

export function removeLabel(n) {
  return n > 0 ? `Remove ${n} selected` : 'Remove selected';
}

// One name between double quotes, or the count with its plural noun.
export function whatToRemove(names, plural) {
  return names.length === 1 ? `"${names[0]}"` : `${names.length} ${plural}`;
}

export function removeQuestion(names, label) {
  return `Remove ${whatToRemove(names, 'tracks')} from ${label}?\n\nRemoved tracks are kept on the race server for 14 days in case you need them back.`;
}

export function switchQuestion(set, rotation, drivers) {
  let q = `Make the ${set.label} tracks live? The server restarts to load them`;
  q += drivers > 0 ? `, and the ${drivers} ${drivers === 1 ? 'driver' : 'drivers'} on it now will be disconnected.` : '.';
  const missing = missingFrom(rotation, set.tracks);
  if (missing.length > 0) {
    q += `\n\nThese race rotation tracks aren't in the ${set.label} set: ${missing.join(', ')}. Update the rotation in the Race Server tab afterwards.`;
  }
  return q;
}

// The first local check an upload fails, as its text, or null: a picked .zip (any letter case)
// no larger than the limit.
export function zipCheck(file, maxZipMb, tooBig) {
  if (!file || !/\.zip$/i.test(String(file.name ?? ''))) return PICK_ZIP;
  if (Number(file.size) > Number(maxZipMb) * MB_BYTES) return tooBig(maxZipMb);
  return null;
}

export function trackTooBig(maxZipMb) {
  return `Track zips can be up to ${maxZipMb} MB.`;
}

// The progress bar's width and text for a fraction from 0 to 1.
export function uploadProgress(fraction) {
  const f = Math.min(1, Math.max(0, Number(fraction) || 0));
  return {
    width: `${(f * 100).toFixed(1)}%`,
    text: f >= 1 ? CHECKING_ZIP : `Uploading… ${Math.floor(f * 100)}%`,
  };
}
