// League rosters of car files, and the car files themselves.
//
// addCar(state, fake, leagueId, fields) adds a LeagueCar to a league's roster and serves its
// bytes under /api/v1/files/cars/<id>/<file> on the fake's origin; `sha256` defaults to the real
// digest of `bytes` (give another one for a league copy that does not match its file).

import crypto from 'node:crypto';

function area(state) {
  if (!state.rosters) state.rosters = { byLeague: new Map(), nextCar: 1 };
  return state.rosters;
}

export function roster(state, leagueId) {
  const a = area(state);
  if (!a.byLeague.has(leagueId)) a.byLeague.set(leagueId, []);
  return a.byLeague.get(leagueId);
}

export function addCar(state, origin, leagueId, { bytes = '', ...fields } = {}) {
  const id = area(state).nextCar++;
  const buf = Buffer.from(bytes);
  const file = fields.file ?? `car${id}.car`;
  const path = `/api/v1/files/cars/${id}/${encodeURIComponent(file)}`;
  state.serveFile(path, buf);
  const car = {
    series: 'Cup',
    seriesMod: 'Cup',
    number: String(id),
    name: null,
    driver: `Driver ${id}`,
    owner: `driver${id}`,
    file,
    size: buf.length,
    sha256: crypto.createHash('sha256').update(buf).digest('hex'),
    url: `${origin}${path}`,
    ...fields,
  };
  roster(state, leagueId).push(car);
  return car;
}

export const routes = [
  {
    method: 'GET',
    path: '/api/v1/leagues/:id/cars',
    handler(ctx) {
      const user = ctx.auth();
      const id = Number(ctx.params.id);
      if (!ctx.state.members.some((m) => m.user === user.id && m.league === id)) {
        throw ctx.fail(403, "You're not a member of this league.");
      }
      return { cars: roster(ctx.state, id) };
    },
  },
];
