// Sign-in, the signed-in user and sign-out.

export const routes = [
  {
    method: 'POST',
    path: '/api/v1/login',
    handler(ctx) {
      const { user: name, pass, device } = ctx.body || {};
      if (typeof name !== 'string' || typeof pass !== 'string' || name === '' || pass === '') {
        throw ctx.fail(400, 'Enter your email or username and your password.');
      }
      const user = ctx.state.findUser(name);
      if (!user || user.password !== pass) throw ctx.fail(401, 'Wrong email, username or password.');
      if (!user.beta) throw ctx.fail(403, ctx.state.betaRefusal, { beta: true });
      return { token: ctx.state.issueToken(user, device), user: ctx.state.userRecord(user) };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/me',
    handler(ctx) {
      return { user: ctx.state.userRecord(ctx.auth()) };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/logout',
    handler(ctx) {
      const m = /^Bearer (.+)$/.exec(ctx.headers.authorization || '');
      if (m) ctx.state.tokens.delete(m[1]);
      return { ok: true };
    },
  },
];
