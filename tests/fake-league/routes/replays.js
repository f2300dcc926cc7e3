// The replays a league's race server saved, as the league web API serves them to the league's
// administrators: the list and the transfer are race-server jobs (routes/jobs.js), the results
// page and the file are plain requests.
//
// A test adds replays with addReplay(state, league, { name, bytes, size, modified, track, mod,
// cars, laps, held, results, delivery }):
//   bytes      the file (a Buffer or Uint8Array); `size` (default its length) is what the list says
//   held       the service holds the file already: a fetch answers { ready: true }; otherwise the
//              fetch starts a "replay_fetch" job and the file is served once that job is done
//   results    the results page (default null: the service has none)
//   delivery   how the file goes out: { length: false } sends no Content-Length (chunked);
//              { gzip: true } compresses it (Content-Encoding gzip, the compressed length
//              announced); { cutAt: n } announces the whole length, sends n bytes and drops the
//              connection; { pauseAt: n, pause: promise } waits for the promise after n bytes
//              (and sets `paused` on the delivery meanwhile);
//              { chunk } is the size of each write (default 64 KiB)
// keepReplays(state, league, days) sets the list's keepDays (default: none in the answer).
// A list or transfer job that starts pending without planned steps (planJob of routes/jobs.js)
// goes "sent" at the first poll and "done" at the second; plan `steps: [{ status: 'pending' }]`
// to keep it pending until the test moves it. A list job whose plan gives no `data` carries the
// list.
// Error bodies and a slow results page are scripted with fake.script as usual.

import zlib from 'node:zlib';
import { createJob, jobOf, jobView, requireAdmin } from './jobs.js';

const DEFAULT_STEPS = [{ status: 'sent' }, { status: 'done' }];

function shelf(state, league) {
  if (!state.replays) state.replays = new Map();
  if (!state.replays.has(league)) state.replays.set(league, { files: [], keepDays: undefined });
  return state.replays.get(league);
}

export function addReplay(state, league, fields = {}) {
  const bytes = Buffer.from(fields.bytes ?? []);
  const entry = {
    name: fields.name ?? `replay${shelf(state, league).files.length + 1}.rpy`,
    size: fields.size ?? bytes.length,
    modified: fields.modified ?? Math.floor(Date.now() / 1000),
    track: fields.track,
    mod: fields.mod,
    cars: fields.cars,
    laps: fields.laps,
    bytes,
    held: fields.held ?? false,
    results: fields.results ?? null,
    delivery: fields.delivery ?? {},
    fetchJobs: [],
  };
  shelf(state, league).files.push(entry);
  return entry;
}

export function keepReplays(state, league, days) {
  shelf(state, league).keepDays = days;
}

// The file entry as the race server lists it.
function listed(e) {
  const out = { name: e.name, size: e.size, modified: e.modified };
  for (const k of ['track', 'mod', 'cars', 'laps']) if (e[k] !== undefined) out[k] = e[k];
  return out;
}

function startJob(ctx, league, action, user) {
  const job = createJob(ctx.state, { league, action, by: user.name });
  if (job.status === 'pending' && job.steps.length === 0) job.steps = DEFAULT_STEPS.map((s) => ({ ...s }));
  return job;
}

function entryOf(ctx, league, name) {
  const e = shelf(ctx.state, league).files.find((f) => f.name === name);
  if (!e) throw ctx.fail(404, `The race server has no replay named ${name}.`);
  return e;
}

// Waits until the response takes more bytes, or the connection is gone.
function drained(res) {
  return new Promise((resolve) => {
    const done = () => {
      res.off('drain', done);
      res.off('close', done);
      resolve();
    };
    res.on('drain', done);
    res.on('close', done);
  });
}

// Writes the body in chunks, honouring the delivery's pause and cut.
async function deliver(ctx, e) {
  const d = e.delivery;
  const body = d.gzip ? zlib.gzipSync(e.bytes) : e.bytes;
  const headers = { 'Content-Type': 'application/octet-stream' };
  if (d.length !== false) headers['Content-Length'] = String(body.length);
  if (d.gzip) headers['Content-Encoding'] = 'gzip';
  const res = ctx.stream(200, headers);
  const chunk = d.chunk ?? 65536;
  const end = d.cutAt !== undefined ? Math.min(d.cutAt, body.length) : body.length;
  let paused = d.pauseAt === undefined;
  for (let at = 0; at < end;) {
    let n = Math.min(chunk, end - at);
    if (!paused) n = Math.min(n, d.pauseAt - at);
    if (res.destroyed) return;
    if (n > 0 && !res.write(body.subarray(at, at + n))) await drained(res);
    at += n;
    if (!paused && at >= d.pauseAt) {
      paused = true;
      d.paused = true;
      await d.pause;
    }
  }
  if (end < body.length) {
    await new Promise((r) => res.socket ? res.socket.end(r) : r());
    res.destroy();
  } else {
    res.end();
  }
}

const leagueOf = (ctx) => Number(ctx.params.league);

export const routes = [
  {
    method: 'POST',
    path: '/api/v1/admin/replays/:league/list',
    handler(ctx) {
      const league = leagueOf(ctx);
      const user = requireAdmin(ctx, league);
      const s = shelf(ctx.state, league);
      const job = startJob(ctx, league, 'replay_list', user);
      if (!job.data || Object.keys(job.data).length === 0) {
        job.data = { files: s.files.map(listed) };
        if (s.keepDays !== undefined) job.data.keepDays = s.keepDays;
      }
      return { job: jobView(job) };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/admin/replays/:league/fetch',
    handler(ctx) {
      const league = leagueOf(ctx);
      const user = requireAdmin(ctx, league);
      const { name } = ctx.body || {};
      const e = entryOf(ctx, league, name);
      if (e.held) return { ready: true };
      const job = startJob(ctx, league, 'replay_fetch', user);
      e.fetchJobs.push(job.id);
      return { ready: false, job: jobView(job) };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/admin/replays/:league/results',
    handler(ctx) {
      const league = leagueOf(ctx);
      requireAdmin(ctx, league);
      const e = shelf(ctx.state, league).files.find((f) => f.name === ctx.query.get('name'));
      return { results: e ? e.results : null };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/admin/replays/:league/file',
    async handler(ctx) {
      const league = leagueOf(ctx);
      requireAdmin(ctx, league);
      const e = entryOf(ctx, league, ctx.query.get('name') ?? '');
      const sent = e.held || e.fetchJobs.some((id) => (jobOf(ctx.state, id) || {}).status === 'done');
      if (!sent) throw ctx.fail(409, "The race server hasn't sent this replay yet.");
      await deliver(ctx, e);
    },
  },
];
