// Mod and track archives that the league web API brings from a league's race server.
//
// A test adds archives with addArchive(state, { kind, name, bytes, ready, steps, sha256 }):
//   ready   the service already holds the archive (the request answers at once), else a job runs
//   steps   the job's answers, one per poll, the last one repeating; a "done" step gets the
//           archive's digest and size, and makes the archive ready for the next request
//   sha256  the digest the service announces (default: the real one of `bytes`)
// The archive itself is served at /api/v1/content/<kind>?name=<name> to a signed-in caller once
// it is ready.

import crypto from 'node:crypto';
import { servers } from './servers.js';

function area(state) {
  if (!state.content) state.content = { archives: new Map(), jobs: new Map(), nextJob: 1 };
  return state.content;
}

const key = (kind, name) => `${kind}\n${name}`;

export const DEFAULT_STEPS = [
  { status: 'pending' },
  { status: 'sent', sent: 0, total: 0 },
  { status: 'sent', sent: 1, total: 2 },
  { status: 'done' },
];

export function addArchive(state, { kind, name, bytes, ready = false, steps = DEFAULT_STEPS, sha256 } = {}) {
  const buf = Buffer.from(bytes);
  const archive = {
    kind,
    name,
    bytes: buf,
    ready,
    steps,
    sha256: sha256 ?? crypto.createHash('sha256').update(buf).digest('hex'),
  };
  area(state).archives.set(key(kind, name), archive);
  return archive;
}

export function jobs(state) {
  return area(state).jobs;
}

export const routes = [
  {
    method: 'POST',
    path: '/api/v1/content/request',
    handler(ctx) {
      ctx.auth();
      const { server, kind, name } = ctx.body || {};
      if (kind !== 'mod' && kind !== 'track') throw ctx.fail(400, 'Unknown kind.');
      if (!servers(ctx.state).some((s) => s.id === server)) throw ctx.fail(404, 'No such server.');
      const archive = area(ctx.state).archives.get(key(kind, name));
      if (!archive) throw ctx.fail(404, `The race server has no ${kind} named ${name}.`);
      if (archive.ready) return { ready: true, sha256: archive.sha256, size: archive.bytes.length };
      const id = area(ctx.state).nextJob++;
      area(ctx.state).jobs.set(id, { id, archive, steps: archive.steps.slice(), polls: 0 });
      return { job: id, ready: false };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/content/jobs/:id',
    handler(ctx) {
      ctx.auth();
      const job = area(ctx.state).jobs.get(Number(ctx.params.id));
      if (!job) throw ctx.fail(404, 'No such job.');
      job.polls += 1;
      const step = job.steps.length > 1 ? job.steps.shift() : job.steps[0];
      if (step.status === 'done') {
        job.archive.ready = true;
        return { status: 'done', sha256: job.archive.sha256, size: job.archive.bytes.length };
      }
      return { ...step };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/content/:kind',
    handler(ctx) {
      ctx.auth();
      const archive = area(ctx.state).archives.get(key(ctx.params.kind, ctx.query.get('name') ?? ''));
      if (!archive || !archive.ready) throw ctx.fail(404, 'Not found');
      ctx.sendBytes(200, archive.bytes, 'application/zip');
    },
  },
];
