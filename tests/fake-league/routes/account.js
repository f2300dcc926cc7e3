// The signed-in driver's account (profile, e-mail change, password, support history) and the
// private beta's tester list that super administrators manage.
//
// addDonation(state, user, fields) adds a donation to a user's support history;
// addTester(state, user, fields) puts a user on the tester list ({ added, last_seen, version });
// emailChanges(state) lists the e-mail changes asked for ({ user, email }). A user's `beta` flag
// (state.js) follows the list: removing a tester makes the service refuse their sign-ins.

const BETA_LINK = 'https://127.0.0.1/downloads/turnpost-beta/latest';

function area(state) {
  if (!state.account) state.account = { donations: new Map(), testers: [], nextTester: 1, emails: [] };
  return state.account;
}

export function addDonation(state, user, fields = {}) {
  const a = area(state);
  if (!a.donations.has(user.id)) a.donations.set(user.id, []);
  const d = { leagueName: 'A League', date: '2026-01-01', status: 'completed', amount: '10.00', badgeUntil: '', ...fields };
  a.donations.get(user.id).push(d);
  return d;
}

export function addTester(state, user, fields = {}) {
  const a = area(state);
  const t = { id: a.nextTester++, user: user.id, added: Math.floor(Date.now() / 1000), last_seen: null, version: null, ...fields };
  a.testers.push(t);
  user.beta = true;
  return t;
}

export function emailChanges(state) {
  return area(state).emails;
}

function betaAnswer(state) {
  const testers = area(state).testers.map((t) => {
    const u = state.users.find((x) => x.id === t.user);
    return { id: t.id, login: u.login, name: u.name, email: u.email, added: t.added, last_seen: t.last_seen, version: t.version };
  });
  return { link: BETA_LINK, testers };
}

function superUser(ctx) {
  const user = ctx.auth();
  if (!user.super) throw ctx.fail(403, 'Only super admins can do that.');
  return user;
}

const text = (v) => (typeof v === 'string' ? v : null);

export const routes = [
  {
    method: 'PATCH',
    path: '/api/v1/me',
    handler(ctx) {
      const user = ctx.auth();
      const display = text(ctx.body && ctx.body.display_name);
      const driver = text(ctx.body && ctx.body.driver_name);
      if (display === null || display.trim() === '') throw ctx.fail(400, 'Enter a display name.');
      if (display.length > 60) throw ctx.fail(400, 'Display names are at most 60 characters.');
      if (driver !== null && driver.length > 32) throw ctx.fail(400, 'Driver names are at most 32 characters.');
      // The service shows the display name as the account's name everywhere.
      user.display_name = display;
      user.name = display;
      if (driver !== null) user.driver_name = driver;
      return { user: ctx.state.userRecord(user) };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/me/email',
    handler(ctx) {
      const user = ctx.auth();
      const email = text(ctx.body && ctx.body.email);
      if (text(ctx.body && ctx.body.password) !== user.password) throw ctx.fail(403, 'That password is not right.');
      if (email === null || !/^[^@\s]+@[^@\s]+$/.test(email)) throw ctx.fail(400, 'Enter a valid email address.');
      area(ctx.state).emails.push({ user: user.id, email });
      return { message: `We sent a confirmation link to ${email}. Open it to finish the change.` };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/me/password',
    handler(ctx) {
      const user = ctx.auth();
      const current = text(ctx.body && ctx.body.current);
      const next = text(ctx.body && ctx.body.new);
      if (current !== user.password) throw ctx.fail(403, 'Your current password is not right.');
      if (next === null || next.length < 8) throw ctx.fail(400, 'Use at least 8 characters.');
      user.password = next;
      // Every other sign-in of this account ends.
      const own = /^Bearer (.+)$/.exec(ctx.headers.authorization || '')[1];
      for (const [token, t] of ctx.state.tokens) if (t.user === user.id && token !== own) t.expired = true;
      return { ok: true };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/me/support',
    handler(ctx) {
      const user = ctx.auth();
      return { donations: area(ctx.state).donations.get(user.id) ?? [] };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/admin/beta',
    handler(ctx) {
      superUser(ctx);
      return betaAnswer(ctx.state);
    },
  },
  {
    method: 'POST',
    path: '/api/v1/admin/beta',
    handler(ctx) {
      superUser(ctx);
      const who = (text(ctx.body && ctx.body.who) ?? '').trim();
      if (who === '') throw ctx.fail(400, 'Enter a Vetrix username or email.');
      const user = ctx.state.findUser(who);
      if (!user) throw ctx.fail(404, `No Vetrix account matches ${who}.`);
      if (area(ctx.state).testers.some((t) => t.user === user.id)) throw ctx.fail(409, `${user.name} is already a tester.`);
      addTester(ctx.state, user);
      return betaAnswer(ctx.state);
    },
  },
  {
    method: 'DELETE',
    path: '/api/v1/admin/beta/:id',
    handler(ctx) {
      superUser(ctx);
      const a = area(ctx.state);
      const t = a.testers.find((x) => x.id === Number(ctx.params.id));
      if (!t) throw ctx.fail(404, 'That tester is not on the list.');
      a.testers = a.testers.filter((x) => x !== t);
      const user = ctx.state.users.find((u) => u.id === t.user);
      if (!user.super) user.beta = false;
      return betaAnswer(ctx.state);
    },
  },
];
