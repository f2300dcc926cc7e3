// The League Finder: every league with its series, and applications to join one.
//
// finderSeries(state, leagueId, series) gives a league the finder's series (objects as the API
// sends them); applications(state) lists the applications received ({ user, league, note }).
// A league's `member` and `applied` come from the memberships and the applications.

function area(state) {
  if (!state.finder) state.finder = { series: new Map(), applications: [] };
  return state.finder;
}

export function finderSeries(state, leagueId, series) {
  area(state).series.set(leagueId, series);
}

export function applications(state) {
  return area(state).applications;
}

export const routes = [
  {
    method: 'GET',
    path: '/api/v1/finder',
    handler(ctx) {
      const user = ctx.auth();
      const a = area(ctx.state);
      const leagues = ctx.state.leagues.map((l) => ({
        id: l.id,
        name: l.name,
        site: l.site,
        logo: l.logo,
        member: ctx.state.members.some((m) => m.user === user.id && m.league === l.id),
        applied: a.applications.some((x) => x.user === user.id && x.league === l.id),
        series: a.series.get(l.id) ?? [],
      }));
      return { leagues };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/leagues/:id/apply',
    handler(ctx) {
      const user = ctx.auth();
      const id = Number(ctx.params.id);
      if (!ctx.state.leagues.some((l) => l.id === id)) throw ctx.fail(404, 'No such league.');
      if (ctx.state.members.some((m) => m.user === user.id && m.league === id)) {
        throw ctx.fail(409, "You're already a member of this league.");
      }
      const a = area(ctx.state);
      if (a.applications.some((x) => x.user === user.id && x.league === id)) {
        throw ctx.fail(409, 'You have already applied to this league.');
      }
      const note = ctx.body && typeof ctx.body.note === 'string' ? ctx.body.note : '';
      if (note.length > 1000) throw ctx.fail(400, 'Keep your message under 1,000 characters.');
      a.applications.push({ user: user.id, league: id, note });
      return { ok: true };
    },
  },
];
