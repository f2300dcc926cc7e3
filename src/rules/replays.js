// The Replays tab's texts and rules: the list's cells and note, and the road of one Watch (fetch
// through the race server's job, download, read) written against injected steps, so it runs under
// node's test runner without a page.
import { errorText, megabytes, percent, when } from './text.js';

export const ASKING = 'Asking the race server for its replays…';
export const DOWNLOADING = 'Downloading the replay…';
export const READING = 'Reading the replay…';
export const NO_REPLAYS =
  "This server hasn't saved any replays. NR2003 saves one after each session when replay saving is turned on for the server; ask Vetrix support if you'd like it on.";
export const DEFAULT_KEEP_DAYS = 60;
// The pause before the reader runs, so that the page shows "Reading the replay…" first.
export const READ_PAUSE_MS = 30;

export function notAdmin(leagueName) {
  return `Only ${leagueName ?? ''}'s admins can watch its server's replays.`;
}

export function gettingText(name) {
  return `Getting ${name ?? ''} from the race server…`;
}

export function downloadText(p) {
  return `${DOWNLOADING} ${percent(Math.min(1, p))}%`;
}

export function failedText(e) {
  return `✕ ${errorText(e)}`;
}

// The files of a finished list job, and the days after which the server deletes its own saves.
export function listOf(job) {
  const data = job && job.data && typeof job.data === 'object' ? job.data : {};
  return { files: Array.isArray(data.files) ? data.files : [], keepDays: data.keepDays };
}

// A track folder name made readable: underscores become spaces and each letter or digit that
// begins a word becomes a capital; "?" when empty.
export function niceTrack(name) {
  const s = String(name ?? '').replace(/_/g, ' ');
  if (s.trim() === '') return '?';
  return s.replace(/(^|[^\p{L}\p{N}])([\p{L}\p{N}])/gu, (m, before, c) => before + c.toUpperCase());
}

// "Saved": month, day and time for a file of the current year, else the date with its year.
export function savedText(modified, { now = new Date(), locale } = {}) {
  const d = new Date((Number(modified) || 0) * 1000);
  if (d.getFullYear() === now.getFullYear()) return when(modified, locale);
  return d.toLocaleDateString(locale, { year: 'numeric', month: 'short', day: 'numeric' });
}

// Cars and Laps: the number, or "—" when it is 0 or missing.
export function countText(n) {
  const v = Number(n);
  return Number.isFinite(v) && v !== 0 ? String(v) : '—';
}

export function sizeText(bytes) {
  return megabytes(bytes);
}

export function noteText(keepDays) {
  const days = Number(keepDays) > 0 ? Number(keepDays) : DEFAULT_KEEP_DAYS;
  return 'Watch opens the replay here: a map of the track with every car, the running order, gaps and lap times, ' +
    'plus the race\'s incidents (contact, spins, wall hits, cars out) and results. The first time, the race server ' +
    `sends it (a few seconds). Replays NR2003 saves on its own are deleted after ${days} days.`;
}

// The viewer's title: the league's name and when the replay was saved.
export function viewerTitle(leagueName, modified, locale) {
  return `${leagueName ?? ''} · ${when(modified, locale)}`;
}

// Watching one replay, up to the parsed replay and its results page. `steps`:
//   fetch()            -> the fetch answer ({ ready } or { job })
//   waitJob(job)       -> the finished job
//   results()          -> promise of the results page or null; never rejects (started with the
//                         download, awaited only once the replay is read)
//   file(onProgress)   -> the replay's bytes; onProgress(fraction) when a length was announced
//   parse(bytes)       -> the parsed replay (throws the reader's errors)
//   status(text)       -> the status line while waiting
//   sleep(ms), live()  -> a pause; whether this Watch still counts (same session and league)
// Resolves with { replay, results }, or null when the Watch stopped counting on the way; rejects
// with the failure of any step.
export async function watchSteps(entry, steps) {
  steps.status(gettingText(entry.name));
  const answer = await steps.fetch();
  if (!steps.live()) return null;
  if (answer && answer.job && answer.ready !== true) {
    await steps.waitJob(answer.job);
    if (!steps.live()) return null;
  }
  steps.status(DOWNLOADING);
  const results = steps.results();
  const bytes = await steps.file((p) => {
    if (steps.live()) steps.status(downloadText(p));
  });
  if (!steps.live()) return null;
  steps.status(READING);
  await steps.sleep(READ_PAUSE_MS);
  if (!steps.live()) return null;
  const replay = steps.parse(bytes);
  const page = await results;
  if (!steps.live()) return null;
  return { replay, results: page ?? null };
}
