// The page's race-server jobs: the job texts, the three job targets and the operations every
// admin view uses, built from rules/jobs.js over the page's own requests, notice, timers and
// elements.
//
// How a view uses it:
//
//   import { showJob, waitJob, okToRestart, SRV_JOB, TRK_JOB, MOD_JOB, JOB_TEXT } from '../admin/jobs.js';
//
//   - Its panel holds the target's job line(s): an element with the target's id (`srv-job`,
//     `trk-job`, `mod-job`; and `srv-job-foot` for SRV_JOB), hidden at first. showJob sets its
//     class to "job wait" (busy; admin.css draws the spinning mark), "job ok" or "job bad".
//   - Hooks, set once at mount: `TRK_JOB.done = (job) => reload quietly;` (called after an
//     announced job has finished, success or failure), `SRV_JOB.busy = (isBusy, job) => ...;`
//     (called at every showing, with false and null when the line is hidden).
//   - When the tab opens, show the league's latest job quietly: showJob(answer.job, true, TRK_JOB).
//     A result that arrived meanwhile shows with who started it and when, without a notice; a
//     job still busy is followed again.
//   - After a change request: showJob(answer.job, false, TRK_JOB). It is polled every 2 s while
//     the target's tab shows (a failed poll is tried again), and its end is announced with the
//     target's notice ("Tracks updated.") or "The race server could not apply that.".
//   - showJob(null, true, TRK_JOB) hides the line and stops following (no access, a failed load,
//     sign-out).
//   - A reading job: `const job = await waitJob(answer.job);` resolves with the finished job (its
//     `data` holds the result) or rejects with an Error whose message is the text to show
//     (failureText(e) gives it for every rejection); nothing is shown or announced.
//   - Before anything restarts the race server: `if (!okToRestart()) return;` (asks only while
//     drivers are on the selected league's servers; driversOnServer() gives their number).

import { serverJob } from '../api.js';
import { toast, league } from '../ui.js';
import { serverCache } from '../shell/live.js';
import { createJobs } from '../rules/jobs.js';

export {
  JOB_TEXT, SRV_JOB, TRK_JOB, MOD_JOB, jobTarget, isBusy, isJob,
} from '../rules/jobs.js';

// A panel counts as on screen when neither it nor anything around it is hidden.
function tabShows(id) {
  const panel = document.getElementById(id);
  return Boolean(panel) && !panel.closest('[hidden]');
}

export const { showJob, waitJob, driversOnServer, okToRestart } = createJobs({
  serverJob,
  element: (id) => document.getElementById(id),
  tabShows,
  toast,
  confirm: (text) => window.confirm(text),
  liveServers: serverCache,
  league,
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (handle) => clearTimeout(handle),
  now: () => Date.now(),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
});
