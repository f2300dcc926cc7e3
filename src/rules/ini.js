// Expert .ini mode's rules: the warning, the texts of loading and showing a file or a backup, the
// version list, when Save is on, and the questions asked. No DOM here: node's test runner checks
// them.

import { when } from './text.js';

export const TITLE = 'Expert .ini mode';
export const WARNING_LEAD = 'Careful: this edits your race server\'s game files directly.';
export const WARNING_TEXT = 'A wrong value can stop the server from starting or break races. Only change settings you understand.';
export const WARNING_LIST = [
  'Saving stops and restarts the server. Anyone on it is disconnected.',
  'The old file is backed up first. The last 30 backups are listed below; open one and save it to restore it.',
  "Vetrix's own lines (ports, telemetry, the host player, account details) can't be changed.",
  'Settings on the Race Server page (server name, passwords, mod, AI, setup, track rotation, HBR, admin slots) are written again every time that page is saved.',
];
export const ACK = "I've read the warning and I have a backup to go back to.";
export const NO_FILE = 'The race server sent no file. Try again.';
export const FILES = [['core', 'core.ini'], ['player', 'player.ini']];

const list = (v) => (Array.isArray(v) ? v : []);

export function loadingText(file, backup) {
  return backup ? `Loading ${file}.ini backup from the race server…` : `Loading ${file}.ini from the race server…`;
}

// The finished read job's result, or an Error with the text to show.
export function readResult(job) {
  const data = job && job.data;
  if (!data || typeof data !== 'object' || typeof data.text !== 'string') throw new Error(NO_FILE);
  return data;
}

export function backupsOf(data) {
  return list(data.backups).filter((b) => b && typeof b === 'object');
}

// The backup the result shows, or null for the current file.
export function shownBackup(data) {
  if (!data || !data.backup) return null;
  return backupsOf(data).find((b) => b.name === data.backup) ?? null;
}

// The version list: { value, text }, the current file first (empty value).
export function versionOptions(data, locale) {
  return [
    { value: '', text: `Current file (changed ${when(data.modified, locale)})` },
    ...backupsOf(data).map((b) => ({ value: String(b.name), text: `Backup from ${when(b.time, locale)}` })),
  ];
}

export function shownText(data, locale) {
  const b = shownBackup(data);
  if (b) return `Showing the backup from ${when(b.time, locale)}. Save to put it back on the server (the current file is backed up first).`;
  return `${data.name} as it is on the race server now.`;
}

// Save is on when nothing is under way, a result shows, the box is ticked, and there is an edit
// or a backup to put back.
export function canSave({ busy, data, ack, text, loaded }) {
  return !busy && Boolean(data) && ack === true && (text !== loaded || shownBackup(data) !== null);
}

export function isDirty(data, text, loaded) {
  return Boolean(data) && text !== loaded;
}

export function discardQuestion(name) {
  return `Discard your changes to ${name}?`;
}

export function closeQuestion(name) {
  return `Close without saving your changes to ${name}?`;
}

export function saveQuestion(name, drivers) {
  let q = `Save ${name} and restart the server?`;
  if (drivers === 1) q += ` ${drivers} driver is on it now and will be disconnected.`;
  else if (drivers > 1) q += ` ${drivers} drivers are on it now and will be disconnected.`;
  return `${q} The current file is backed up first.`;
}
