// The race server's core.ini and player.ini: reading one (a job whose result carries the file)
// and writing one (a job that backs the old file up first).
//
//   setIni(state, league, { core: { text, modified, backups }, player: { ... } })
//       backups: [{ name, time, text }], newest first as listed
//   iniOf(state, league)   the files as they stand; its `writes` lists every write received
// A read job is created "pending" with one step that finishes it with the file on its first
// poll, unless a plan of jobs.js shaped it (a planned "done" read gets the file as its data).

import crypto from 'node:crypto';
import { createJob, jobView, moveJob, requireAdmin } from './jobs.js';

const FILES = { core: 'core.ini', player: 'player.ini' };

function area(state) {
  if (!state.iniFiles) state.iniFiles = new Map();
  return state.iniFiles;
}

const fileOf = (name, f = {}) => ({ name, text: '', modified: 1766131200, backups: [], ...f });

export function setIni(state, league, { core, player } = {}) {
  const files = { core: fileOf(FILES.core, core), player: fileOf(FILES.player, player), writes: [] };
  area(state).set(league, files);
  return files;
}

export function iniOf(state, league) {
  return area(state).get(league) ?? null;
}

export const iniHash = (text) => crypto.createHash('sha1').update(text).digest('hex');

function leagueFile(ctx) {
  const league = Number(ctx.params.league);
  const user = requireAdmin(ctx, league);
  const files = iniOf(ctx.state, league);
  if (!files) throw ctx.fail(404, 'This league has no race server yet.');
  const key = ctx.body && ctx.body.file;
  if (!Object.hasOwn(FILES, key)) throw ctx.fail(400, 'Unknown file.');
  return { league, user, files, key, f: files[key] };
}

export const routes = [
  {
    method: 'POST',
    path: '/api/v1/admin/servers/:league/ini/read',
    handler(ctx) {
      const { league, user, f } = leagueFile(ctx);
      const backup = (ctx.body && ctx.body.backup) || '';
      const b = backup ? f.backups.find((x) => x.name === backup) : null;
      if (backup && !b) throw ctx.fail(404, 'No such backup.');
      const data = {
        name: f.name,
        text: b ? b.text : f.text,
        hash: iniHash(f.text),
        backup: b ? b.name : '',
        modified: f.modified,
        backups: f.backups.map(({ name, time }) => ({ name, time })),
      };
      const job = createJob(ctx.state, { league, action: 'ini_read', by: user.name });
      if (job.status === 'done' && !(job.data && 'text' in job.data)) moveJob(ctx.state, job.id, { data });
      else if (job.status === 'pending' && job.steps.length === 0) job.steps.push({ status: 'done', data });
      return { job: jobView(job) };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/admin/servers/:league/ini',
    handler(ctx) {
      const { league, user, files, key, f } = leagueFile(ctx);
      const { text, hash } = ctx.body;
      if (typeof text !== 'string') throw ctx.fail(400, 'Send the whole text.');
      if (hash !== iniHash(f.text)) throw ctx.fail(409, `${f.name} changed on the race server since you opened it. Load it again.`);
      files.writes.push({ file: key, text, hash });
      const now = Math.floor(Date.now() / 1000);
      f.backups = [{ name: `${key}-${now}-${files.writes.length}.ini`, time: f.modified, text: f.text }, ...f.backups].slice(0, 30);
      f.text = text;
      f.modified = now;
      return { job: jobView(createJob(ctx.state, { league, action: 'ini_write', by: user.name })) };
    },
  },
];
