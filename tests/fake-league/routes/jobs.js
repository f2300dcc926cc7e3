// Race-server jobs: the fake's job store, which other route modules use for their own endpoints,
// and GET /api/v1/admin/jobs/:id. A job is the page's record { id, action, status, message, by,
// done, data } plus the league it belongs to.
//
// A route that starts a job:
//   import { createJob, requireAdmin } from './jobs.js';
//   const user = requireAdmin(ctx, leagueId);             // 401/403 unless an admin (or super)
//   const job = createJob(ctx.state, { league: leagueId, action: 'track_add', by: user.name });
//   return { job: jobView(job) };
// The new job is "pending" and stays so until the test moves it, unless a plan says otherwise.
//
// A test scripts the states:
//   planJob(state, { action, status, message, data, steps, done })
//       the next job created (of that action, or of any action when none is given) takes these
//       fields; `steps` is a list of field sets applied one per poll of GET /admin/jobs/:id (the
//       first poll applies the first step; once the list is used up the job stays as it is)
//   moveJob(state, id, { status, message, data, by, done })
//       changes a job now, e.g. pending -> sent -> done; a finished status ("done", "failed",
//       anything but pending, sent or replaced) gets `done` stamped "YYYY-MM-DD HH:MM:SS" (the
//       fake's clock) unless given
//   addJob(state, { league, action, status, ... })   puts a job in the store as it stands
//   jobOf(state, id), jobsOf(state, league), latestJob(state, league)   read the store
//   jobPolls(state, id)                               how many polls the job has answered
// Every poll is in fake.log as usual (GET /api/v1/admin/jobs/<id>).

function area(state) {
  if (!state.raceJobs) state.raceJobs = { jobs: new Map(), plans: [], nextId: 500 };
  return state.raceJobs;
}

const UNFINISHED = new Set(['pending', 'sent', 'replaced']);

// "YYYY-MM-DD HH:MM:SS" in UTC.
export function stamp(date = new Date()) {
  return date.toISOString().slice(0, 19).replace('T', ' ');
}

function apply(job, fields) {
  for (const k of ['status', 'message', 'by', 'done', 'data', 'action']) {
    if (fields[k] !== undefined) job[k] = fields[k];
  }
  if (fields.done === undefined && !UNFINISHED.has(job.status) && !job.done) job.done = stamp();
}

export function addJob(state, { league, action = 'apply', status = 'pending', message = '', by = '', done = '', data = {}, steps = [] } = {}) {
  const a = area(state);
  const job = { id: a.nextId++, league, action, status, message, by, done, data, steps: steps.slice(), polls: 0 };
  a.jobs.set(job.id, job);
  return job;
}

export function planJob(state, plan = {}) {
  area(state).plans.push(plan);
}

// A new job of a league for an action, shaped by the first plan that fits.
export function createJob(state, { league, action, by = '' }) {
  const a = area(state);
  const i = a.plans.findIndex((p) => p.action === undefined || p.action === action);
  const plan = i >= 0 ? a.plans.splice(i, 1)[0] : {};
  const { action: _, steps = [], ...fields } = plan;
  const job = addJob(state, { league, action, by, steps });
  apply(job, fields);
  return job;
}

export function moveJob(state, id, fields) {
  const job = area(state).jobs.get(id);
  if (!job) throw new Error(`no job ${id}`);
  apply(job, fields);
  return job;
}

export function jobOf(state, id) {
  return area(state).jobs.get(id) ?? null;
}

export function jobsOf(state, league) {
  return [...area(state).jobs.values()].filter((j) => j.league === league);
}

export function latestJob(state, league) {
  const list = jobsOf(state, league);
  return list.length ? list[list.length - 1] : null;
}

export function jobPolls(state, id) {
  return jobOf(state, id)?.polls ?? 0;
}

// The job as the league web API sends it.
export function jobView(job) {
  if (!job) return null;
  const { id, action, status, message, by, done, data } = job;
  return { id, action, status, message, by, done, data };
}

// The signed-in user when they administer the league (or are a super administrator).
export function requireAdmin(ctx, leagueId) {
  const user = ctx.auth();
  const member = ctx.state.members.find((m) => m.user === user.id && m.league === leagueId);
  if (!user.super && !(member && member.admin)) throw ctx.fail(403, "You're not an admin of this league.");
  return user;
}

export const routes = [
  {
    method: 'GET',
    path: '/api/v1/admin/jobs/:id',
    handler(ctx) {
      const job = jobOf(ctx.state, Number(ctx.params.id));
      if (!job) {
        ctx.auth();
        throw ctx.fail(404, 'No such job.');
      }
      requireAdmin(ctx, job.league);
      job.polls += 1;
      if (job.steps.length) apply(job, job.steps.shift());
      return { job: jobView(job) };
    },
  },
];
