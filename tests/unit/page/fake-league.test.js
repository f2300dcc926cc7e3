// The page's api client against the fake league service over real HTTPS: what every page test
// relies on the fake to do.
import { test, describe, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startFakeLeague } from '../../fake-league/server.js';
import { httpsFetch } from '../../fake-league/https-fetch.js';
import { ensurePki } from '../../fake-league/pki.js';
import { createClient } from '../../../src/api/client.js';
import { ApiError } from '../../../src/api/errors.js';
import { fakeBridge } from './fakes.js';

let fake;
let pki;
let fetch;

before(async () => {
  pki = ensurePki();
  fake = await startFakeLeague({ pkiDir: pki.dir });
  fetch = httpsFetch(pki.ca);
});
after(async () => {
  await fake.stop();
  fs.rmSync(pki.dir, { recursive: true, force: true });
});
beforeEach(() => fake.reset());

function page(replies) {
  const b = fakeBridge(replies);
  return { api: createClient({ fetch, bridge: b.bridge, apiHost: `127.0.0.1:${fake.port}` }), ...b };
}

function seed() {
  const s = fake.state;
  const ana = s.addUser({ login: 'ana', email: 'ana@example.test', password: 'pw', name: 'Ana Lopes' });
  const cup = s.addLeague({ name: 'Thursday Cup', logo: null, series: [{ id: 1, name: 'Cup', mod: 'cup' }] });
  const trucks = s.addLeague({ name: 'Truck League' });
  s.join(ana, cup, { admin: true });
  s.join(ana, trucks);
  return { ana, cup, trucks };
}

describe('sign-in', () => {
  test('login by name or e-mail gives a token and the user record with leagues and roles', async () => {
    const { cup, trucks } = seed();
    for (const name of ['ana', 'ANA@example.test']) {
      const p = page();
      const user = await p.api.login(name, 'pw', false);
      assert.equal(user.name, 'Ana Lopes');
      assert.deepEqual(user.leagues.map((l) => [l.id, l.name, l.admin]), [[cup.id, 'Thursday Cup', true], [trucks.id, 'Truck League', false]]);
      assert.deepEqual(user.leagues[0].series, [{ id: 1, name: 'Cup', mod: 'cup' }]);
      assert.ok(p.api.token());
    }
    const sent = fake.requests('POST', '/api/v1/login')[0];
    assert.deepEqual(sent.body, { user: 'ana', pass: 'pw', device: 'turnpost' });
    assert.equal(sent.headers['x-turnpost-version'], '0.2.28');
    assert.equal(sent.headers['content-type'], 'application/json');
  });

  test('wrong password and missing fields are refused with error bodies', async () => {
    seed();
    const p = page();
    await assert.rejects(p.api.login('ana', 'nope', false), (e) => e instanceof ApiError && e.status === 401 && !e.beta && e.message === 'Wrong email, username or password.');
    await assert.rejects(p.api.login('', '', false), { status: 400 });
  });

  test('an account outside the private beta is refused with beta true', async () => {
    fake.state.addUser({ login: 'bo', password: 'pw', beta: false });
    await assert.rejects(page().api.login('bo', 'pw', true), (e) => e.status === 403 && e.beta === true && e.message === fake.state.betaRefusal);
  });
});

describe('resume and sign-out', () => {
  test('a stored token resumes; sign-out ends it at the service', async () => {
    const { ana } = seed();
    const token = fake.state.issueToken(ana);
    const p = page({ load_token: token });
    assert.equal((await p.api.resume()).login, 'ana');
    assert.equal(fake.requests('GET', '/api/v1/me')[0].headers.authorization, `Bearer ${token}`);
    await p.api.logout();
    assert.equal(fake.state.userOfToken(token), null);
    assert.deepEqual(p.names(), ['load_token', 'clear_token']);
    // The ended token no longer resumes, and is kept for the next start (not a beta refusal).
    const again = page({ load_token: token });
    assert.equal(await again.api.resume(), null);
    assert.deepEqual(again.names(), ['load_token']);
  });

  test('an expired token is refused with 401; an account that left the beta with beta true', async () => {
    const { ana } = seed();
    const token = fake.state.issueToken(ana);
    fake.state.expireTokens(ana);
    const e = await page().api.apiRequest('/me', { headers: { Authorization: `Bearer ${token}` } }).catch((x) => x);
    assert.equal(e.status, 401);
    const fresh = fake.state.issueToken(ana);
    ana.beta = false;
    const p = page({ load_token: fresh });
    assert.equal(await p.api.resume(), null);
    assert.equal(p.api.betaMessage(), fake.state.betaRefusal);
    assert.deepEqual(p.names(), ['load_token', 'clear_token']);
  });
});

describe('scripting', () => {
  test('a scripted answer replaces the route for as many requests as asked', async () => {
    seed();
    const rule = fake.script({ method: 'POST', path: '/api/v1/login', status: 503, body: { error: 'Down for maintenance' }, times: 1 });
    await assert.rejects(page().api.login('ana', 'pw', false), { status: 503, message: 'Down for maintenance' });
    assert.equal(rule.hits, 1);
    assert.ok(await page().api.login('ana', 'pw', false));
    assert.deepEqual(fake.log.map((e) => e.status), [503, 200]);
  });

  test('a text answer, a delayed real answer and a held answer', async () => {
    seed();
    fake.script({ path: '/api/v1/me', status: 500, text: 'oops', times: 1 });
    const p = page();
    await assert.rejects(p.api.apiRequest('/me'), { status: 500, message: 'Server said 500' });
    fake.script({ path: '/api/v1/login', delayMs: 150, times: 1 });
    const t0 = Date.now();
    await page().api.login('ana', 'pw', false);
    assert.ok(Date.now() - t0 >= 140);
    let release;
    fake.script({ path: '/api/v1/logout', status: 200, body: { ok: true }, wait: new Promise((r) => (release = r)) });
    let done = false;
    const out = p.api.apiRequest('/logout', { method: 'POST' }).then(() => (done = true));
    await new Promise((r) => setTimeout(r, 50));
    assert.equal(done, false);
    release();
    await out;
  });

  test('the control routes script, read the log and reset over HTTP', async () => {
    const rule = { path: '/api/v1/scripted', status: 200, body: { servers: [] } };
    await fetch(`${fake.origin}/_fake/script`, { method: 'POST', body: JSON.stringify(rule) });
    assert.deepEqual(await page().api.apiRequest('/scripted'), { servers: [] });
    const log = await (await fetch(`${fake.origin}/_fake/log`)).json();
    assert.deepEqual(log.map((e) => e.path), ['/api/v1/scripted']);
    await fetch(`${fake.origin}/_fake/reset`, { method: 'POST' });
    assert.equal(fake.log.length, 0);
    await assert.rejects(page().api.apiRequest('/scripted'), { status: 404 });
  });

  test('cross-origin callers are allowed, preflights answered', async () => {
    const res = await fetch(`${fake.url}/me`, { method: 'OPTIONS', headers: { Origin: 'turnpost://localhost', 'Access-Control-Request-Method': 'GET' } });
    assert.equal(res.status, 204);
    assert.equal(res.headers['access-control-allow-origin'], 'turnpost://localhost');
    assert.match(res.headers['access-control-allow-headers'], /X-Turnpost-Version/);
  });
});

describe('update manifest', () => {
  test('no release: 204; a release: the manifest; plain files by path', async () => {
    assert.equal((await fetch(`${fake.origin}/dorvel/latest.json`)).status, 204);
    fake.state.release = { body: { version: '0.2.29', url: `${fake.origin}/dorvel/setup.exe`, signature: 'c2ln' } };
    const res = await fetch(`${fake.origin}/dorvel/latest.json`);
    assert.equal(res.status, 200);
    assert.equal((await res.json()).version, '0.2.29');
    fake.state.serveFile('/dorvel/setup.exe', 'MZ installer');
    const file = await fetch(`${fake.origin}/dorvel/setup.exe`);
    assert.equal(file.bytes.toString(), 'MZ installer');
    assert.equal(file.headers['content-length'], '12');
  });
});
