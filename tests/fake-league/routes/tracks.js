// The race server's track sets: GET /admin/tracks/:league, removing tracks, making a day set
// live, and starting a track zip upload (its parts and finish are in uploads.js).
//
//   setTracks(state, league, { serverdir, known, sets, rotation, canSwitch, maxZipMb, chunk })
//       sets: [{ key, label, live, tracks }], the live set's key "tracks"; chunk: the part size
//       the upload start answers (default 64 KiB)
//   tracksOf(state, league)   the league's track data as it stands
// A change takes effect at once (the collector's next inventory) and answers with a new job
// (jobs.js) that the test moves on. A finished track upload adds the zip's top folders to its set.

import { createJob, jobView, latestJob, requireAdmin } from './jobs.js';
import { startUpload, zipNames } from './uploads.js';

const MB = 1048576;

function area(state) {
  if (!state.trackSets) state.trackSets = new Map();
  return state.trackSets;
}

export function setTracks(state, league, data = {}) {
  const t = {
    serverdir: 'srv-cup',
    known: true,
    sets: [{ key: 'tracks', label: 'Live', live: true, tracks: [] }],
    rotation: [],
    canSwitch: true,
    maxZipMb: 200,
    chunk: 65536,
    ...data,
  };
  area(state).set(league, t);
  return t;
}

export function tracksOf(state, league) {
  return area(state).get(league) ?? null;
}

function leagueData(ctx) {
  const league = Number(ctx.params.league);
  const user = requireAdmin(ctx, league);
  const t = tracksOf(ctx.state, league);
  if (!t) throw ctx.fail(404, 'This league has no race server yet.');
  return { league, user, t };
}

function setOf(ctx, t, key) {
  const set = t.sets.find((s) => s.key === key);
  if (!set) throw ctx.fail(400, `No track set "${key}".`);
  return set;
}

const newJob = (ctx, league, user, action) => ({ job: jobView(createJob(ctx.state, { league, action, by: user.name })) });

export const routes = [
  {
    method: 'GET',
    path: '/api/v1/admin/tracks/:league',
    handler(ctx) {
      const { league, t } = leagueData(ctx);
      const job = latestJob(ctx.state, league);
      return {
        league,
        serverdir: t.serverdir,
        known: t.known,
        sets: t.known ? t.sets : [],
        rotation: t.rotation,
        canSwitch: t.canSwitch,
        maxZipMb: t.maxZipMb,
        job: job && job.action.startsWith('track_') ? jobView(job) : null,
      };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/admin/tracks/:league/remove',
    handler(ctx) {
      const { league, user, t } = leagueData(ctx);
      const { set: key, tracks } = ctx.body || {};
      const set = setOf(ctx, t, key);
      if (!Array.isArray(tracks) || tracks.length === 0) throw ctx.fail(400, 'Pick the tracks to remove.');
      const rot = new Set(t.rotation.map((r) => r.toLowerCase()));
      if (set.live && tracks.some((n) => rot.has(String(n).toLowerCase()))) throw ctx.fail(400, "Tracks in the race rotation can't be removed.");
      set.tracks = set.tracks.filter((n) => !tracks.includes(n));
      return newJob(ctx, league, user, 'track_remove');
    },
  },
  {
    method: 'POST',
    path: '/api/v1/admin/tracks/:league/switch',
    handler(ctx) {
      const { league, user, t } = leagueData(ctx);
      const day = setOf(ctx, t, ctx.body && ctx.body.day);
      if (day.live || !t.canSwitch) throw ctx.fail(400, "That set can't be made live.");
      const live = t.sets.find((s) => s.live);
      [live.tracks, day.tracks] = [day.tracks, live.tracks];
      return newJob(ctx, league, user, 'track_switch');
    },
  },
  {
    method: 'POST',
    path: '/api/v1/admin/tracks/:league/uploads',
    handler(ctx) {
      const { league, user, t } = leagueData(ctx);
      const { name, size, set: key, replace } = ctx.body || {};
      if (typeof name !== 'string' || !/\.zip$/i.test(name)) throw ctx.fail(400, 'Only .zip files can be uploaded.');
      if (!Number.isSafeInteger(size) || size <= 0) throw ctx.fail(400, 'Bad size.');
      if (size > t.maxZipMb * MB) throw ctx.fail(413, `Track zips can be up to ${t.maxZipMb} MB.`);
      setOf(ctx, t, key);
      return startUpload(ctx, {
        kind: 'track',
        league,
        name,
        size,
        chunk: t.chunk,
        meta: { set: key, replace: replace === true },
        onFinish(fctx, upload) {
          const names = zipNames(upload.bytes());
          if (!names) throw fctx.fail(400, "That file isn't a zip archive.");
          const folders = [...new Set(names.filter((n) => n.includes('/')).map((n) => n.split('/')[0]))];
          const set = t.sets.find((s) => s.key === key);
          for (const f of folders) if (!set.tracks.includes(f)) set.tracks.push(f);
          return newJob(fctx, league, user, 'track_add');
        },
      });
    },
  },
];
