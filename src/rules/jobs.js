// Race-server jobs: every change the admin console makes to a league's race server, and every
// reading from it, comes back from the league web API as a job that the race server's collector
// carries out. This module holds the job texts, the three places a job shows (targets), and the
// following of a job (showJob), the silent wait for one (waitJob) and the question asked before a
// restart (okToRestart), as a factory over injected timers, requests and element lookups so that
// node's test runner can drive it. admin/jobs.js builds the page's one copy; views import that.

import { given } from './text.js';

// The text a busy job line shows for each action.
export const JOB_TEXT = Object.freeze({
  apply: 'Saving to the race server…',
  apply_reboot: 'Saving and restarting the server…',
  reboot: 'Restarting the server…',
  track_add: 'Sending the tracks to the race server and unpacking them…',
  track_remove: 'Removing tracks…',
  track_switch: 'Switching the live tracks and restarting the server…',
  mod_add: 'Copying the mod from the library…',
  mod_remove: 'Removing mods…',
  mod_ai: 'Sending the AI cars to the race server…',
  ini_read: 'Reading the file from the race server…',
  ini_write: 'Saving the .ini file and restarting the server…',
});

// A busy job whose action has no text of its own (a replay job, which the page otherwise only
// waits for).
export const OTHER_JOB_TEXT = 'The race server is working on it…';
export const PENDING_TAIL = ' waiting for the race server to pick it up';
export const DONE_TEXT = 'Done.';
export const FAILED_TEXT = 'Failed.';
export const APPLY_FAILED = 'The race server could not apply that.';
export const WAIT_FAILED = 'The race server could not do that.';
export const WAIT_TIMEOUT = 'The race server did not answer. Check that it is online, then try again.';

export const POLL_MS = 2000;
export const RETRY_MS = 3000;
export const WAIT_POLL_MS = 1500;
export const WAIT_DEADLINE_MS = 90000;

// A place where a job's progress shows: the job line's element id, an optional second line, the
// tab (panel id) whose visibility allows polling, the success notice and two optional hooks a view
// sets: busy(isBusy, job) after every showing, done(job) after an announced job has finished
// (success or failure alike).
export function jobTarget({ line, foot = null, tab, success, busy = null, done = null }) {
  return { line, foot, tab, success, busy, done };
}

export const SRV_JOB = jobTarget({ line: 'srv-job', foot: 'srv-job-foot', tab: 'tab-server', success: 'Race server updated.' });
export const TRK_JOB = jobTarget({ line: 'trk-job', tab: 'tab-tracks', success: 'Tracks updated.' });
export const MOD_JOB = jobTarget({ line: 'mod-job', tab: 'tab-mods', success: 'Mods updated.' });

// A job record as the league web API sends it: an object (its fields are read as they come).
export function isJob(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

export function isBusy(job) {
  return isJob(job) && (job.status === 'pending' || job.status === 'sent');
}

export function busyText(job) {
  const own = Object.prototype.hasOwnProperty.call(JOB_TEXT, job.action) ? JOB_TEXT[job.action] : OTHER_JOB_TEXT;
  return job.status === 'pending' ? own + PENDING_TAIL : own;
}

// "MM-DD HH:MM" out of "YYYY-MM-DD HH:MM:SS".
export function doneStamp(done) {
  return String(done).slice(5, 16);
}

// The text of a finished job; `quiet` adds who started it and when it finished.
export function finishedText(job, quiet) {
  const ok = job.status === 'done';
  let text = (ok ? '✓ ' : '✕ ') + (given(job.message) ? String(job.message) : ok ? DONE_TEXT : FAILED_TEXT);
  if (quiet && given(job.done)) {
    const who = given(job.by) ? `${job.by}, ` : '';
    text += ` (${who}${doneStamp(job.done)})`;
  }
  return text;
}

// How a job shows: { hidden } for no job or a replaced one, else { look, text } with the look
// 'wait', 'ok' or 'bad'.
export function jobLook(job, quiet) {
  if (!isJob(job) || job.status === 'replaced') return { hidden: true };
  if (isBusy(job)) return { hidden: false, look: 'wait', text: busyText(job) };
  return { hidden: false, look: job.status === 'done' ? 'ok' : 'bad', text: finishedText(job, quiet) };
}

export function restartQuestion(n) {
  const who = n === 1 ? `${n} driver is` : `${n} drivers are`;
  return `${who} on the server right now. Restarting disconnects everyone. Restart anyway?`;
}

// The drivers on a league's servers: the sum of `drivers` over the live-server rows of that league.
export function driversIn(rows, leagueId) {
  if (!Array.isArray(rows)) return 0;
  let n = 0;
  for (const r of rows) if (r && r.league === leagueId) n += Number(r.drivers) || 0;
  return n;
}

function failure(text) {
  return new Error(text);
}

// deps:
//   serverJob(id)       promise of the job as the league web API has it now (anything that is
//                       not an object counts as an answer without a job)
//   element(id)         the element of a job line, or null: only className, textContent and
//                       hidden are touched
//   tabShows(id)        whether the panel of that id is on screen
//   toast(text)         the page's short notice
//   confirm(text)       the yes/no question; true for yes
//   liveServers()       the live-server rows as last fetched
//   league()            the selected league (its `id` is read), or null
//   setTimeout(fn, ms), clearTimeout(handle), now() (ms), sleep(ms) (a promise)
export function createJobs(deps) {
  // target -> { timer, no }: `no` counts the showings, so the answer of a poll made for an
  // earlier showing is dropped.
  const following = new Map();

  function followOf(target) {
    let f = following.get(target);
    if (!f) {
      f = { timer: null, no: 0 };
      following.set(target, f);
    }
    return f;
  }

  function paint(id, look) {
    const node = id ? deps.element(id) : null;
    if (!node) return;
    if (look.hidden) {
      node.hidden = true;
      return;
    }
    node.className = `job ${look.look}`;
    node.textContent = look.text;
    node.hidden = false;
  }

  function later(f, ms, fn) {
    f.timer = deps.setTimeout(() => {
      f.timer = null;
      fn();
    }, ms);
  }

  async function poll(target, f, no, job) {
    if (!deps.tabShows(target.tab)) return;
    let next;
    try {
      next = await deps.serverJob(job.id);
    } catch {
      if (f.no !== no) return;
      later(f, RETRY_MS, () => showJob(job, false, target));
      return;
    }
    if (f.no !== no) return;
    // An answer that names no job ends the following as a failed job, not with a TypeError.
    showJob(isJob(next) ? next : { ...job, status: 'failed', message: '', done: '' }, false, target);
  }

  // Shows a job in a target and follows it until it finishes. `quiet` shows an earlier result
  // without announcing it. No job (null) hides the target's line.
  function showJob(job, quiet = false, target = SRV_JOB) {
    const f = followOf(target);
    if (f.timer !== null) deps.clearTimeout(f.timer);
    f.timer = null;
    f.no += 1;
    const no = f.no;

    const look = jobLook(job, quiet);
    const busy = isBusy(job);
    paint(target.line, look);
    if (target.foot) paint(target.foot, !look.hidden && quiet && !busy ? { hidden: true } : look);
    // Every showing tells the busy hook, a hidden line too: buttons held off for a job never stay
    // off once no job shows.
    if (typeof target.busy === 'function') target.busy(busy, isJob(job) ? job : null);

    if (busy) {
      later(f, POLL_MS, () => poll(target, f, no, job));
    } else if (!look.hidden && !quiet) {
      deps.toast(job.status === 'done' ? target.success : APPLY_FAILED);
      if (typeof target.done === 'function') target.done(job);
    }
  }

  // Follows a job without showing it. Resolves with the finished job (a reading job's result is
  // in its `data`); rejects with an Error whose message is the text to show, or with the failed
  // request's own error.
  async function waitJob(job) {
    const deadline = deps.now() + WAIT_DEADLINE_MS;
    let current = job;
    for (;;) {
      if (!isJob(current)) throw failure(WAIT_FAILED);
      if (!isBusy(current)) break;
      if (deps.now() > deadline) throw failure(WAIT_TIMEOUT);
      await deps.sleep(WAIT_POLL_MS);
      current = await deps.serverJob(current.id);
    }
    if (current.status !== 'done') throw failure(given(current.message) ? String(current.message) : WAIT_FAILED);
    return current;
  }

  function driversOnServer() {
    const l = deps.league();
    return l ? driversIn(deps.liveServers(), l.id) : 0;
  }

  function okToRestart() {
    const n = driversOnServer();
    if (n === 0) return true;
    return deps.confirm(restartQuestion(n)) === true;
  }

  return { showJob, waitJob, driversOnServer, okToRestart };
}
