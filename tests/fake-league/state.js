// The fake league service's data: users, leagues and their members with roles, login tokens and
// plain files served by path. Tests fill it through these helpers; route modules read it.

import crypto from 'node:crypto';

export function createState() {
  const state = {
    users: [],
    leagues: [],
    members: [], // { user, league, admin }
    tokens: new Map(), // token -> { user, device, expired }
    files: new Map(), // path -> { bytes, type }
    release: null, // the update manifest answer: null (204) or { status, body }
    betaRefusal: "Turnpost is in private beta and your account isn't on the tester list.",
    nextId: 1,

    // A user; `beta` false makes the service refuse them as no longer in the private beta.
    addUser(fields = {}) {
      const id = fields.id ?? state.nextId++;
      const login = fields.login ?? `driver${id}`;
      const user = {
        id,
        login,
        email: fields.email ?? `${login}@example.test`,
        password: fields.password ?? 'secret',
        name: fields.name ?? login,
        display_name: fields.display_name ?? fields.name ?? login,
        driver_name: fields.driver_name ?? fields.name ?? login,
        super: fields.super ?? false,
        beta: fields.beta ?? true,
      };
      state.users.push(user);
      return user;
    },

    addLeague(fields = {}) {
      const id = fields.id ?? state.nextId++;
      const league = {
        id,
        name: fields.name ?? `League ${id}`,
        site: fields.site ?? `https://localhost:47444/leagues/${id}`,
        logo: fields.logo ?? null,
        series: fields.series ?? [],
      };
      state.leagues.push(league);
      return league;
    },

    // Makes `user` a member of `league`, an administrator of it with { admin: true }.
    join(user, league, { admin = false } = {}) {
      state.members = state.members.filter((m) => !(m.user === user.id && m.league === league.id));
      state.members.push({ user: user.id, league: league.id, admin });
    },

    findUser(nameOrEmail) {
      const key = String(nameOrEmail).toLowerCase();
      return state.users.find((u) => u.login.toLowerCase() === key || u.email.toLowerCase() === key) ?? null;
    },

    issueToken(user, device = 'turnpost') {
      const token = crypto.randomBytes(24).toString('base64url');
      state.tokens.set(token, { user: user.id, device, expired: false });
      return token;
    },

    userOfToken(token) {
      const t = state.tokens.get(token);
      if (!t || t.expired) return null;
      return state.users.find((u) => u.id === t.user) ?? null;
    },

    // Ends every token of the user (or one token), as an expired session.
    expireTokens(user) {
      for (const t of state.tokens.values()) if (t.user === user.id) t.expired = true;
    },

    // The UserRecord the service answers for a user: the fields and their leagues in join order.
    userRecord(user) {
      const leagues = state.members
        .filter((m) => m.user === user.id)
        .map((m) => {
          const l = state.leagues.find((x) => x.id === m.league);
          return { id: l.id, name: l.name, site: l.site, logo: l.logo, admin: m.admin, series: l.series };
        });
      return {
        id: user.id,
        name: user.name,
        login: user.login,
        email: user.email,
        display_name: user.display_name,
        driver_name: user.driver_name,
        super: user.super,
        leagues,
      };
    },

    // Serves `bytes` (a Buffer or text) at `path` for GET requests that no route takes.
    serveFile(path, bytes, type = 'application/octet-stream') {
      state.files.set(path, { bytes: Buffer.from(bytes), type });
    },
  };
  return state;
}
