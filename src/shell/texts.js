// The shell's texts and small rules, kept free of the DOM so node's test runner can check them.

import { failureText } from '../api/errors.js';

// A league name for the picker: names longer than 22 characters become their first 21
// characters, trailing white space removed, and "…".
export function pickerLabel(name) {
  const chars = Array.from(String(name ?? ''));
  if (chars.length <= 22) return chars.join('');
  return `${chars.slice(0, 21).join('').trimEnd()}…`;
}

export function updateOfferText(offer) {
  return `Turnpost ${offer.version} is available (you have ${offer.current}).`;
}

export function updateProgressText(p) {
  return `Downloading update… ${Math.round(p * 100)}%`;
}

export function updateFailedText(e) {
  return `Update failed: ${failureText(e)}`;
}

export const UPDATE_NONE_NOW = 'No newer Turnpost release is available right now.';

export const CLEAR_TOKEN_FAILED = 'Signed out, but the stored sign-in could not be removed: ';

// The selected league: the one whose id, as text, is the picker's value, else the first one;
// null when the user belongs to no league.
export function selectedLeague(leagues, value) {
  if (!Array.isArray(leagues) || leagues.length === 0) return null;
  return leagues.find((l) => String(l.id) === String(value)) ?? leagues[0];
}

// Whether the administrator entries show: the user administers at least one league.
export function administersAny(leagues) {
  return Array.isArray(leagues) && leagues.some((l) => l && l.admin === true);
}

// HTML escaping for the few places that build markup from text.
export function esc(v) {
  if (v === null || v === undefined) return '';
  return String(v)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}
