// The loader the Tracks and Mods tabs share: no access, loading, a failed load, no list from the
// race server yet, or the main area drawn from the answer; a fresh load shows the league's latest
// job quietly. Loads may overlap: an answer is dropped once a newer load started, the league
// changed or the session ended.

import { failureText } from '../api.js';
import { showJob } from '../admin/jobs.js';
import { $, league, sessionNo, toast } from '../ui.js';
import { answerJob, loadingSub, serverSub } from '../rules/tracks.js';

// ids: { main, reload, none, sub }; noAccess(name) and noList: the texts; draw(answer) fills the
// main area once it shows.
export function tabLoader({ ids, target, request, noAccess, noList, draw }) {
  let loads = 0;

  // `afterJob` (Refresh, a finished job) reloads in place; a fresh load starts from a blank tab.
  async function load(afterJob = false) {
    const lg = league();
    if (!lg) return;
    const no = ++loads;
    const session = sessionNo();
    if (!afterJob) {
      $(ids.main).hidden = true;
      $(ids.reload).hidden = true;
      showJob(null, true, target);
    }
    $(ids.none).hidden = true;
    const none = (text) => {
      $(ids.sub).textContent = lg.name;
      $(ids.none).textContent = text;
      $(ids.none).hidden = false;
    };
    if (lg.admin !== true) {
      none(noAccess(lg.name));
      return;
    }
    const before = $(ids.sub).textContent;
    $(ids.sub).textContent = loadingSub(lg.name);
    const stale = () => no !== loads || session !== sessionNo() || (league() || {}).id !== lg.id;
    let answer;
    try {
      answer = await request(lg.id);
    } catch (e) {
      if (stale()) return;
      // A quiet reload that fails leaves the main area as it was.
      if (afterJob && !$(ids.main).hidden) $(ids.sub).textContent = before;
      else none(failureText(e));
      return;
    }
    if (stale() || !answer || typeof answer !== 'object') return;
    if (answer.league !== undefined && answer.league !== lg.id) return;
    $(ids.sub).textContent = serverSub(lg.name, answer.serverdir);
    $(ids.reload).hidden = false;
    if (answer.known !== true) {
      $(ids.main).hidden = true;
      none(noList);
    } else {
      $(ids.main).hidden = false;
      draw(answer);
    }
    if (!afterJob) showJob(answerJob(answer), true, target);
  }

  // Sign-out: a load under way is dropped and the tab looks as after a fresh page load.
  function reset() {
    loads += 1;
    showJob(null, true, target);
    for (const id of [ids.main, ids.reload, ids.none]) $(id).hidden = true;
    $(ids.sub).textContent = '';
  }

  return { load, reset };
}

// A change request for the selected league (request(leagueId) -> promise of an answer with a
// job): the job shows announced in the target; a failure is a notice, then onFailure runs. An
// answer that comes after the user picked another league or signed out is dropped.
export async function changeRequest(target, request, onFailure = () => {}) {
  const lg = league();
  if (!lg) return;
  const session = sessionNo();
  const here = () => session === sessionNo() && (league() || {}).id === lg.id;
  try {
    const answer = await request(lg.id);
    if (here()) showJob(answerJob(answer), false, target);
  } catch (e) {
    if (!here()) return;
    toast(failureText(e));
    onFailure();
  }
}

// Hides a node as it is made.
export function hidden(node) {
  node.hidden = true;
  return node;
}
