// The race server's mods: GET /admin/mods/:league, removing mods, adding one from the mod
// library, mod requests, and starting an AI car upload (its parts and finish are in uploads.js).
//
//   setMods(state, league, { serverdir, known, mods, library, active, maxZipMb, chunk })
//       mods: [{ name, active, inLibrary, aiCars, rosters }]
//   modsOf(state, league)   the league's mod data as it stands; its `requests` lists the mod
//                           requests sent ({ name, url })
// A change takes effect at once and answers with a new job (jobs.js). A finished AI upload counts
// the zip's .car and .lst files into its mod.

import { createJob, jobView, latestJob, requireAdmin } from './jobs.js';
import { startUpload, zipNames } from './uploads.js';

const MB = 1048576;

function area(state) {
  if (!state.modSets) state.modSets = new Map();
  return state.modSets;
}

export function setMods(state, league, data = {}) {
  const m = {
    serverdir: 'srv-cup',
    known: true,
    mods: [],
    library: [],
    active: '',
    maxZipMb: 50,
    chunk: 65536,
    requests: [],
    ...data,
  };
  m.mods = m.mods.map((x) => ({ active: x.name === m.active, inLibrary: true, aiCars: 0, rosters: [], ...x }));
  area(state).set(league, m);
  return m;
}

export function modsOf(state, league) {
  return area(state).get(league) ?? null;
}

function leagueData(ctx) {
  const league = Number(ctx.params.league);
  const user = requireAdmin(ctx, league);
  const m = modsOf(ctx.state, league);
  if (!m) throw ctx.fail(404, 'This league has no race server yet.');
  return { league, user, m };
}

const newJob = (ctx, league, user, action) => ({ job: jobView(createJob(ctx.state, { league, action, by: user.name })) });

export const routes = [
  {
    method: 'GET',
    path: '/api/v1/admin/mods/:league',
    handler(ctx) {
      const { league, m } = leagueData(ctx);
      const job = latestJob(ctx.state, league);
      return {
        league,
        serverdir: m.serverdir,
        known: m.known,
        mods: m.known ? m.mods : [],
        library: m.library,
        active: m.active,
        maxZipMb: m.maxZipMb,
        job: job && job.action.startsWith('mod_') ? jobView(job) : null,
      };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/admin/mods/:league/remove',
    handler(ctx) {
      const { league, user, m } = leagueData(ctx);
      const names = ctx.body && ctx.body.mods;
      if (!Array.isArray(names) || names.length === 0) throw ctx.fail(400, 'Pick the mods to remove.');
      if (names.includes(m.active)) throw ctx.fail(400, "The mod the server races can't be removed.");
      m.mods = m.mods.filter((x) => !names.includes(x.name));
      return newJob(ctx, league, user, 'mod_remove');
    },
  },
  {
    method: 'POST',
    path: '/api/v1/admin/mods/:league/add',
    handler(ctx) {
      const { league, user, m } = leagueData(ctx);
      const name = ctx.body && ctx.body.mod;
      if (!m.library.includes(name)) throw ctx.fail(404, 'That mod is not in the library.');
      if (!m.mods.some((x) => x.name === name)) m.mods.push({ name, active: false, inLibrary: true, aiCars: 0, rosters: [] });
      return newJob(ctx, league, user, 'mod_add');
    },
  },
  {
    method: 'POST',
    path: '/api/v1/admin/mods/:league/request',
    handler(ctx) {
      const { m } = leagueData(ctx);
      const { name, url } = ctx.body || {};
      if (typeof name !== 'string' || name.trim() === '' || name.length > 80) throw ctx.fail(400, "Enter the mod's name.");
      if (typeof url !== 'string' || !/^https?:\/\/\S+$/i.test(url) || url.length > 500) throw ctx.fail(400, 'Enter a public download link.');
      m.requests.push({ name, url });
      return { mod: name.trim() };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/admin/mods/:league/ai-uploads',
    handler(ctx) {
      const { league, user, m } = leagueData(ctx);
      const { name, size, mod } = ctx.body || {};
      if (typeof name !== 'string' || !/\.zip$/i.test(name)) throw ctx.fail(400, 'Only .zip files can be uploaded.');
      if (!Number.isSafeInteger(size) || size <= 0) throw ctx.fail(400, 'Bad size.');
      if (size > m.maxZipMb * MB) throw ctx.fail(413, `AI car zips can be up to ${m.maxZipMb} MB.`);
      const target = m.mods.find((x) => x.name === mod);
      if (!target) throw ctx.fail(400, 'That mod is not on the race server.');
      return startUpload(ctx, {
        kind: 'ai',
        league,
        name,
        size,
        chunk: m.chunk,
        meta: { mod },
        onFinish(fctx, upload) {
          const names = zipNames(upload.bytes());
          if (!names) throw fctx.fail(400, "That file isn't a zip archive.");
          const base = (n) => n.split('/').pop();
          const cars = names.filter((n) => /\.car$/i.test(n)).length;
          const rosters = names.filter((n) => /\.lst$/i.test(n)).map(base);
          target.aiCars += cars;
          target.rosters = [...new Set([...target.rosters, ...rosters])];
          return newJob(fctx, league, user, 'mod_ai');
        },
      });
    },
  },
];
