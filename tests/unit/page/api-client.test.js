import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { createClient } from '../../../src/api/client.js';
import { ApiError } from '../../../src/api/errors.js';
import { fakeFetch, fakeBridge, jsonAnswer } from './fakes.js';

const HOST = '127.0.0.1:47443';
const BASE = `https://${HOST}/api/v1`;
const USER = { name: 'Ana', leagues: [] };

function client({ answer, replies, version } = {}) {
  const f = fakeFetch(answer);
  const b = fakeBridge(replies, version === undefined ? {} : { version });
  return { api: createClient({ fetch: f.fetch, bridge: b.bridge, apiHost: HOST }), fetch: f.fetch, requests: f.calls, bridge: b.bridge, commands: b.calls, names: b.names };
}

// Answers the sign-in requests as the league web API does.
function leagueAnswers(overrides = {}) {
  return (url, options) => {
    const path = url.slice(BASE.length);
    if (overrides[path]) return overrides[path](options);
    if (path === '/login') return jsonAnswer(200, { token: 'tok-1', user: USER });
    if (path === '/me') return jsonAnswer(200, { user: USER });
    return jsonAnswer(200, { ok: true });
  };
}

describe('apiRequest headers', () => {
  const cases = [
    { name: 'signed out, with a version', version: '0.2.28', token: null, want: { 'Content-Type': 'application/json', 'X-Turnpost-Version': '0.2.28' } },
    { name: 'signed in', version: '0.2.28', token: 'abc', want: { 'Content-Type': 'application/json', Authorization: 'Bearer abc', 'X-Turnpost-Version': '0.2.28' } },
    { name: 'empty version: no version header', version: '', token: null, want: { 'Content-Type': 'application/json' } },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const t = client({ version: c.version, replies: { load_token: c.token } });
      if (c.token) await t.api.resume();
      await t.api.apiRequest('/servers');
      const last = t.requests.at(-1);
      assert.equal(last.url, `${BASE}/servers`);
      assert.deepEqual(last.headers, c.want);
    });
  }

  test('GET and DELETE carry the JSON content type; the caller headers come last and win', async () => {
    const t = client();
    await t.api.apiRequest('/me/cars/3', { method: 'DELETE' });
    assert.equal(t.requests[0].options.method, 'DELETE');
    assert.equal(t.requests[0].headers['Content-Type'], 'application/json');
    await t.api.apiRequest('/x', { method: 'POST', body: 'raw', headers: { 'Content-Type': 'text/plain', 'X-Turnpost-Version': 'other' } });
    assert.equal(t.requests[1].headers['Content-Type'], 'text/plain');
    assert.equal(t.requests[1].headers['X-Turnpost-Version'], 'other');
    assert.equal(t.requests[1].options.body, 'raw');
    // Header names ignore case: a caller's lower-case name replaces ours instead of adding a second value.
    await t.api.apiRequest('/y', { method: 'POST', headers: { 'content-type': 'text/csv', authorization: 'Bearer other' } });
    assert.deepEqual(t.requests[2].headers, { 'X-Turnpost-Version': '0.2.28', 'content-type': 'text/csv', authorization: 'Bearer other' });
  });

  test('the first request waits for the version query', async () => {
    let release;
    const pending = new Promise((r) => (release = r));
    const t = client({ version: () => pending });
    const request = t.api.apiRequest('/servers');
    await new Promise((r) => setTimeout(r, 20));
    assert.equal(t.requests.length, 0, 'no request before the version is known');
    release('0.2.28');
    await request;
    assert.equal(t.requests[0].headers['X-Turnpost-Version'], '0.2.28');
  });

  test('a shell without a version query, or one that fails, gives the empty text', async () => {
    const none = client({ version: null });
    delete none.bridge.version;
    const noneApi = createClient({ fetch: none.fetch, bridge: none.bridge, apiHost: HOST });
    assert.equal(await noneApi.version(), '');
    const failing = client({ version: async () => { throw 'no version'; } });
    assert.equal(await failing.api.version(), '');
    await failing.api.apiRequest('/servers');
    assert.equal('X-Turnpost-Version' in failing.requests[0].headers, false);
  });

  test('the version is asked once', async () => {
    let asked = 0;
    const t = client({ version: async () => { asked += 1; return '1.0.0'; } });
    await Promise.all([t.api.apiRequest('/a'), t.api.apiRequest('/b'), t.api.version()]);
    assert.equal(asked, 1);
  });
});

describe('ApiError from answers', () => {
  const cases = [
    { name: '401 with an error text', status: 401, body: { error: 'Bad token' }, message: 'Bad token', beta: false },
    { name: '500 with an empty body', status: 500, body: '', message: 'Server said 500', beta: false },
    { name: 'body that is not JSON', status: 502, body: '<html>bad gateway</html>', message: 'Server said 502', beta: false },
    { name: 'beta refusal', status: 403, body: { error: 'Not in the beta', beta: true }, message: 'Not in the beta', beta: true },
    { name: 'beta that is not true', status: 403, body: { error: 'No', beta: 'yes' }, message: 'No', beta: false },
    { name: 'JSON that is not an object', status: 404, body: 'null', message: 'Server said 404', beta: false },
    { name: 'empty error text', status: 400, body: { error: '' }, message: 'Server said 400', beta: false },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const t = client({ answer: () => jsonAnswer(c.status, c.body) });
      const e = await t.api.apiRequest('/x').then(() => null, (err) => err);
      assert.ok(e instanceof ApiError);
      assert.ok(e instanceof Error);
      assert.equal(e.message, c.message);
      assert.equal(e.status, c.status);
      assert.equal(e.beta, c.beta);
    });
  }

  test('a 2xx answer that is not JSON rejects with the parse error; an unreachable host with fetch\'s error', async () => {
    const bad = client({ answer: () => jsonAnswer(200, 'not json') });
    await assert.rejects(bad.api.apiRequest('/x'), SyntaxError);
    const down = client({ answer: () => { throw new TypeError('Load failed'); } });
    await assert.rejects(down.api.apiRequest('/x'), { name: 'TypeError', message: 'Load failed' });
  });
});

describe('login', () => {
  test('sends the trimmed-by-caller user, the password and the device; keeps the token', async () => {
    const t = client({ answer: leagueAnswers() });
    const user = await t.api.login('ana', 'pw', false);
    assert.deepEqual(user, USER);
    assert.equal(t.requests[0].url, `${BASE}/login`);
    assert.equal(t.requests[0].options.method, 'POST');
    assert.deepEqual(JSON.parse(t.requests[0].options.body), { user: 'ana', pass: 'pw', device: 'turnpost' });
    assert.equal(t.api.token(), 'tok-1');
    await t.api.apiRequest('/servers');
    assert.equal(t.requests[1].headers.Authorization, 'Bearer tok-1');
  });

  test('"Keep me signed in" stores the token; without it nothing stored is touched', async () => {
    const kept = client({ answer: leagueAnswers() });
    await kept.api.login('ana', 'pw', true);
    assert.deepEqual(kept.commands, [{ name: 'save_token', args: { token: 'tok-1' } }]);
    const notKept = client({ answer: leagueAnswers() });
    await notKept.api.login('ana', 'pw', false);
    assert.deepEqual(notKept.names(), []);
  });

  test('a credential store refusal rejects the sign-in with its text; the token stays in memory', async () => {
    const t = client({ answer: leagueAnswers(), replies: { save_token: () => { throw 'Secret Service unavailable'; } } });
    await assert.rejects(t.api.login('ana', 'pw', true), (e) => e === 'Secret Service unavailable');
    assert.equal(t.api.token(), 'tok-1');
  });

  test('a refused sign-in rejects with the ApiError and keeps no token', async () => {
    const t = client({ answer: leagueAnswers({ '/login': () => jsonAnswer(401, { error: 'Wrong password' }) }) });
    await assert.rejects(t.api.login('ana', 'x', true), { message: 'Wrong password', status: 401 });
    assert.equal(t.api.token(), null);
    assert.deepEqual(t.names(), []);
  });
});

describe('resume', () => {
  test('no stored token: null, no request', async () => {
    for (const stored of [null, '', undefined]) {
      const t = client({ answer: leagueAnswers(), replies: { load_token: stored } });
      assert.equal(await t.api.resume(), null);
      assert.equal(t.requests.length, 0);
    }
  });

  test('a stored token is used for "/me"', async () => {
    const t = client({ answer: leagueAnswers(), replies: { load_token: 'stored' } });
    assert.deepEqual(await t.api.resume(), USER);
    assert.equal(t.requests[0].url, `${BASE}/me`);
    assert.equal(t.requests[0].headers.Authorization, 'Bearer stored');
    assert.equal(t.api.token(), 'stored');
  });

  test('an expired token: null, signed out, the stored token kept for the next start', async () => {
    const t = client({ answer: leagueAnswers({ '/me': () => jsonAnswer(401, { error: 'Expired' }) }), replies: { load_token: 'old' } });
    assert.equal(await t.api.resume(), null);
    assert.equal(t.api.token(), null);
    assert.equal(t.api.betaMessage(), '');
    assert.deepEqual(t.names(), ['load_token']);
  });

  test('an unreachable host keeps the stored token too', async () => {
    const t = client({ answer: () => { throw new TypeError('Load failed'); }, replies: { load_token: 'old' } });
    assert.equal(await t.api.resume(), null);
    assert.deepEqual(t.names(), ['load_token']);
  });

  test('a beta refusal removes the stored token and keeps the message', async () => {
    const t = client({
      answer: leagueAnswers({ '/me': () => jsonAnswer(403, { error: 'You left the beta', beta: true }) }),
      replies: { load_token: 'old' },
    });
    assert.equal(await t.api.resume(), null);
    assert.equal(t.api.betaMessage(), 'You left the beta');
    assert.deepEqual(t.names(), ['load_token', 'clear_token']);
    assert.equal(t.api.token(), null);
  });

  test('a failing credential store reads as not signed in', async () => {
    const t = client({ answer: leagueAnswers(), replies: { load_token: () => { throw 'store locked'; } } });
    assert.equal(await t.api.resume(), null);
    assert.equal(t.requests.length, 0);
  });
});

describe('logout', () => {
  test('tells the league web API, forgets the token, then clears the stored one', async () => {
    const t = client({ answer: leagueAnswers() });
    await t.api.login('ana', 'pw', true);
    await t.api.logout();
    const post = t.requests.find((c) => c.url === `${BASE}/logout`);
    assert.equal(post.options.method, 'POST');
    assert.equal(post.headers.Authorization, 'Bearer tok-1');
    assert.deepEqual(t.names(), ['save_token', 'clear_token']);
    assert.equal(t.api.token(), null);
  });

  test('a failing "/logout" is ignored', async () => {
    for (const answer of [() => jsonAnswer(500, ''), () => { throw new TypeError('Load failed'); }]) {
      const t = client({ answer: leagueAnswers({ '/logout': answer }) });
      await t.api.login('ana', 'pw', false);
      await t.api.logout();
      assert.equal(t.api.token(), null);
      assert.deepEqual(t.names(), ['clear_token']);
    }
  });

  test('signed out already: no request, the stored token is still cleared', async () => {
    const t = client({ answer: leagueAnswers() });
    await t.api.logout();
    assert.equal(t.requests.length, 0);
    assert.deepEqual(t.names(), ['clear_token']);
  });

  test('a clear_token failure still signs out, then reports the text', async () => {
    const t = client({ answer: leagueAnswers(), replies: { clear_token: () => { throw 'store gone'; } } });
    await t.api.login('ana', 'pw', false);
    await assert.rejects(t.api.logout(), (e) => e === 'store gone');
    assert.equal(t.api.token(), null);
    assert.ok(t.requests.some((c) => c.url === `${BASE}/logout`));
  });
});

describe('resume racing a sign-in by hand', () => {
  // "/me" answers only when the test says so; the sign-in by hand happens meanwhile.
  function slowMe(status, body) {
    let release;
    const gate = new Promise((r) => (release = r));
    const t = client({
      answer: leagueAnswers({ '/me': () => gate.then(() => jsonAnswer(status, body)) }),
      replies: { load_token: 'stored' },
    });
    return { t, release };
  }

  const cases = [
    { name: '"/me" succeeds late', status: 200, body: { user: USER } },
    { name: '"/me" fails late', status: 401, body: { error: 'Expired' } },
    { name: '"/me" refuses late as outside the beta', status: 403, body: { error: 'Left the beta', beta: true } },
  ];
  for (const c of cases) {
    test(`${c.name}: the new sign-in keeps its token and its stored copy`, async () => {
      const { t, release } = slowMe(c.status, c.body);
      const resuming = t.api.resume();
      await new Promise((r) => setTimeout(r, 10));
      await t.api.login('ana', 'pw', true);
      release();
      assert.equal(await resuming, null);
      assert.equal(t.api.token(), 'tok-1');
      assert.deepEqual(t.names(), ['load_token', 'save_token']);
    });
  }
});
