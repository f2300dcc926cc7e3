// Live race servers and their leaderboards.
//
// A test fills servers(state): push rows in the shape the league web API sends, plus two fields
// of the fake's own, `joinPassword` and `adminPassword`, from which each user's `password` is
// made as the real service does (a member gets the join password, an administrator of the
// server's league the administrator password, anyone else none). boards(state) maps a server id
// to its Leaderboard body.

function area(state) {
  if (!state.live) state.live = { servers: [], boards: new Map() };
  return state.live;
}

export function servers(state) {
  return area(state).servers;
}

export function boards(state) {
  return area(state).boards;
}

// The user's role in a league: 'admin', 'member' or null.
export function roleIn(state, user, leagueId) {
  const m = state.members.find((x) => x.user === user.id && x.league === leagueId);
  if (!m) return null;
  return m.admin ? 'admin' : 'member';
}

// One server row as the given user receives it.
export function rowFor(state, user, server) {
  const { joinPassword, adminPassword, ...row } = server;
  const role = roleIn(state, user, server.league);
  if (role === 'admin' && adminPassword !== undefined) row.password = adminPassword;
  else if (role && joinPassword !== undefined) row.password = joinPassword;
  return row;
}

export const routes = [
  {
    method: 'GET',
    path: '/api/v1/servers',
    handler(ctx) {
      const user = ctx.auth();
      return { servers: servers(ctx.state).map((s) => rowFor(ctx.state, user, s)) };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/servers/:id/leaderboard',
    handler(ctx) {
      ctx.auth();
      const id = Number(ctx.params.id);
      if (!servers(ctx.state).some((s) => s.id === id)) throw ctx.fail(404, 'No such server.');
      const board = boards(ctx.state).get(id);
      return board ?? { session: false };
    },
  },
];
