// The Mods tab's rules: its texts, a mod's tags, the removal question, the library filter, the
// mod request's checks and the AI upload's choices. No DOM here: node's test runner checks them.

import { lower } from './text.js';
import { whatToRemove } from './tracks.js';

export const NO_LIST = "The race server hasn't sent its mod list yet. Try Refresh in a minute.";
export const NO_MODS = 'No mods on this server.';
export const NEED_NAME = "Enter the mod's name.";
export const NEED_LINK = 'Enter a public download link that starts with https://';
export const PICK_MOD = 'Pick the mod the AI cars are for.';
export const NOT_IN_LIBRARY_TIP = 'Not in the mod library: once removed, it can only come back within 14 days';

const list = (v) => (Array.isArray(v) ? v : []);

export function noAccess(name) {
  return `Only ${name}'s admins can manage its mods.`;
}

export function modsOf(answer) {
  return list(answer && answer.mods).filter((m) => m && typeof m === 'object');
}

export function modsTitle(n) {
  return `Mods on this server · ${n}`;
}

// A mod's tags, in the order shown: { text, cls, title }.
export function modTags(mod) {
  const tags = [];
  if (mod.active === true) tags.push({ text: 'Races now', cls: 'on' });
  const cars = Number(mod.aiCars) || 0;
  if (cars !== 0) tags.push({ text: `${cars} ${cars === 1 ? 'AI car' : 'AI cars'}` });
  const rosters = list(mod.rosters);
  if (rosters.length > 0) {
    tags.push({ text: `${rosters.length} ${rosters.length === 1 ? 'roster' : 'rosters'}`, title: rosters.join(', ') });
  }
  if (mod.inLibrary === false) tags.push({ text: 'Not in library', cls: 'warn', title: NOT_IN_LIBRARY_TIP });
  return tags;
}

// The question before removing the ticked mods (names) of the shown ones (mods).
export function removeQuestion(names, mods) {
  let q = `Remove ${whatToRemove(names, 'mods')} from the race server?\n\nRemoved mods are kept for 14 days in case you need them back.`;
  const lost = names.filter((n) => mods.some((m) => m.name === n && m.inLibrary === false));
  if (lost.length > 0) q += `\n\nNot in the mod library, so they can't be added back after that: ${lost.join(', ')}.`;
  return q;
}

// The library names that the filter keeps, in the answer's order.
export function libraryShown(library, filterText) {
  const f = lower(String(filterText ?? '').trim());
  return list(library).map(String).filter((n) => f === '' || lower(n).includes(f));
}

// The request form's first failing check, or null. Both values come trimmed.
export function requestCheck(name, url) {
  if (name === '') return NEED_NAME;
  if (!/^https?:\/\/\S+$/i.test(url)) return NEED_LINK;
  return null;
}

export function requestThanks(mod) {
  return `Thanks! Your request for "${mod}" was sent to Vetrix support. We'll email you when it's in the library.`;
}

// "For mod": the choice while that mod is still installed, else the active mod, else the first.
export function aiModChoice(names, current, active) {
  if (names.includes(current)) return current;
  if (names.includes(active)) return active;
  return names.length ? names[0] : '';
}

export function aiTooBig(maxZipMb) {
  return `AI car zips can be up to ${maxZipMb} MB.`;
}
