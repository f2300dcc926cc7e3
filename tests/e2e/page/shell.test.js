// The page shell in the real application against the fake league service: signing in and out,
// resuming a stored sign-in, the beta refusal, the league picker and background, navigation,
// and screenshots of the sign-in view and the signed-in shell.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { ROOT } from '../support/app.js';
import { startFake, launch, page, inPage, API_ORIGIN, SITE_ORIGIN } from './helpers.js';
import { waitFor, waitForPage, settled, startupChecked, storedOnDisk } from '../support/wait.js';

const LOGO = `${API_ORIGIN}/img/thunder-logo.png`;
let fake;
let app;
let p;
let users;

// Any picture serves as the league's logo.
const PNG = fs.readFileSync(path.join(ROOT, 'src/img/vetrix-emblem.png'));

function seed() {
  const s = fake.state;
  const ana = s.addUser({ login: 'ana', email: 'ana@example.test', password: 'pw-ana', name: 'Ana Lopes' });
  const bo = s.addUser({ login: 'bo', password: 'pw-bo', name: 'Bo <b>Marsh</b>' });
  const cy = s.addUser({ login: 'cy', password: 'pw-cy', name: 'Cy', beta: false });
  const thunder = s.addLeague({ name: 'Thursday Night Thunder Cup Series', logo: LOGO, site: `${SITE_ORIGIN}/thunder` });
  const trucks = s.addLeague({ name: 'Truck League' });
  const exact = s.addLeague({ name: 'Twenty-two characters' });
  s.join(ana, thunder, { admin: true });
  s.join(ana, trucks);
  s.join(bo, trucks);
  s.join(bo, exact);
  s.serveFile('/img/thunder-logo.png', PNG, 'image/png');
  return { ana, bo, cy, thunder, trucks, exact };
}

before(async () => {
  fake = await startFake();
  users = seed();
  app = await launch();
  p = page(app);
});

after(async () => {
  if (app) await app.stop();
  if (fake) await fake.stop();
});

const meRequests = () => fake.requests('GET', '/api/v1/me');
const updateChecks = () => fake.requests('GET', '/dorvel/latest.json').length;
const pageToken = () => inPage(app, './api.js', 'return m.token();');

// Nothing to resume: the credential store holds no token and the page holds none, so no
// "/me" was or will be sent.
async function nothingToResume() {
  const stored = await app.page(() => window.__TURNPOST__.invoke('load_token', {}));
  assert.ok(!stored, `no token in the credential store (${JSON.stringify(stored)})`);
  assert.equal(await pageToken(), null);
}

// Restarts the app and waits until its start-up's own update check has been answered.
async function restart() {
  const checks = updateChecks();
  await app.restart();
  p = page(app);
  await startupChecked(fake, checks);
}

// Waits until the league setting in local storage is on disk, so that a restart finds it.
const leagueStored = (id) => storedOnDisk(app, `"league":"${id}"`);

test('without a stored token the sign-in view shows and nothing is asked of the league web API', async () => {
  await p.waitShown('login-form');
  assert.equal(await p.shown('view-app'), false);
  assert.equal(await p.shown('login-error'), false);
  assert.equal(await p.js("return document.getElementById('login-remember').checked"), true);
  await startupChecked(fake);
  await nothingToResume();
  assert.equal(meRequests().length, 0);
  assert.equal(await p.js("return document.getElementById('signup-link').href"), `${API_ORIGIN}/signup`);
  assert.equal(await p.js("return document.getElementById('reset-link').href"), `${API_ORIGIN}/forgot-password`);
  await settled(app);
  await app.screenshot('page-sign-in');
});

test('refused sign-ins show the league web API text in the error line', async () => {
  await p.signIn('ana', 'wrong', false);
  await p.waitText('login-error', 'Wrong email, username or password.');
  assert.equal(await p.shown('login-error'), true);
  await p.signIn('cy', 'pw-cy', false);
  await p.waitText('login-error', fake.state.betaRefusal);
  assert.equal(await p.shown('view-app'), false);
});

test('a refusal without an error text shows "Server said" and the status', async () => {
  fake.script({ path: '/api/v1/login', status: 502, text: 'bad gateway', times: 1 });
  await p.signIn('ana', 'pw-ana', false);
  await p.waitText('login-error', 'Server said 502');
});

test('sign-in without "Keep me signed in": the shell, the picker, no administrator entries', async () => {
  fake.log.length = 0;
  await p.signIn('  bo ', 'pw-bo', false);
  await p.waitShown('view-app');
  assert.equal(await p.shown('view-login'), false);
  const login = fake.requests('POST', '/api/v1/login')[0];
  assert.deepEqual(login.body, { user: 'bo', pass: 'pw-bo', device: 'turnpost' });
  assert.equal(login.headers['x-turnpost-version'], '0.2.28');
  // Names are text, never markup.
  assert.equal(await p.text('me-name'), 'Bo <b>Marsh</b>');
  assert.equal(await p.js("return document.getElementById('me-name').children.length"), 0);
  assert.equal(await p.text('app-ver'), 'v0.2.28');
  assert.deepEqual(await p.picker(), {
    value: String(users.trucks.id),
    options: [
      [String(users.trucks.id), 'Truck League', 'Truck League'],
      [String(users.exact.id), 'Twenty-two characters', 'Twenty-two characters'],
    ],
  });
  const nav = await p.nav();
  for (const admin of ['server', 'tracks', 'mods', 'replays']) {
    assert.equal(nav.find((n) => n[0] === admin)[1], false, `${admin} hidden`);
  }
  assert.deepEqual(await p.panels(), ['tab-servers']);
  // No logo: the league's name behind the views.
  assert.equal(await p.js("return document.querySelector('#league-bg span').textContent"), 'Truck League');
  assert.equal(await p.js("return document.getElementById('league-bg').style.backgroundImage"), '');
});

test('sign-out: the stored sign-in is not touched, the service is told, the sign-in view returns', async () => {
  fake.log.length = 0;
  await p.signOut();
  assert.equal(fake.requests('POST', '/api/v1/logout').length, 1);
  assert.equal(await p.js("return document.getElementById('login-pass').value"), '');
  assert.equal(await p.text('me-name'), '');
  assert.deepEqual((await p.picker()).options, []);
  await restart();
  await p.waitShown('login-form');
  await nothingToResume();
  assert.equal(meRequests().length, 0, 'nothing was kept, nothing resumed');
});

test('sign-in with "Keep me signed in": administrator entries, league picker, background and navigation', async () => {
  await p.signIn('ana@example.test', 'pw-ana', true);
  await p.waitShown('view-app');
  const picker = await p.picker();
  assert.deepEqual(picker.options[0], [String(users.thunder.id), 'Thursday Night Thunde…', 'Thursday Night Thunder Cup Series']);
  assert.equal(picker.value, String(users.thunder.id));
  const nav = await p.nav();
  assert.deepEqual(
    nav.map((n) => n[0]),
    ['servers', 'cars', 'mycars', 'server', 'tracks', 'mods', 'replays', 'account', 'open-league', 'finder', 'settings'],
  );
  assert.ok(nav.every((n) => n[1]), 'every entry shows for an administrator');
  assert.match(await p.js("return document.getElementById('league-bg').style.backgroundImage"), /thunder-logo\.png/);
  assert.equal(await p.js("return document.querySelector('#league-bg span').textContent"), '');
  await settled(app); // the logo loads
  await app.screenshot('page-signed-in');

  // Choosing a view: only its panel shows, its entry alone is active.
  await (await app.driver.findElement({ css: 'button.nav[data-tab=account]' })).click();
  assert.deepEqual(await p.panels(), ['tab-account']);
  assert.deepEqual((await p.nav()).filter((n) => n[2]).map((n) => n[0]), ['account']);

  // Another league: saved, and the background follows.
  await p.js(
    "const s = document.getElementById('league-pick'); s.value = arguments[0]; s.dispatchEvent(new Event('change'));",
    String(users.trucks.id),
  );
  assert.equal(await p.js("return JSON.parse(localStorage.getItem('turnpost')).league"), String(users.trucks.id));
  assert.equal(await p.js("return document.querySelector('#league-bg span').textContent"), 'Truck League');
  assert.deepEqual(await p.panels(), ['tab-account'], 'the view stays');
  // The administrator entries follow the user, not the selected league.
  assert.ok((await p.nav()).every((n) => n[1]), 'every entry still shows with a league she does not administer');
});

test('the next start resumes the stored sign-in with the saved league', async () => {
  await leagueStored(users.trucks.id);
  fake.log.length = 0;
  await restart();
  await p.waitShown('view-app');
  assert.equal(await p.text('me-name'), 'Ana Lopes');
  const me = meRequests();
  assert.equal(me.length, 1);
  assert.match(me[0].headers.authorization, /^Bearer .+/);
  assert.equal(me[0].headers['x-turnpost-version'], '0.2.28');
  assert.equal((await p.picker()).value, String(users.trucks.id));
});

test('sign-out returns to the first view, forgets the stored token, and the next user sees nothing of the last', async () => {
  await (await app.driver.findElement({ css: 'button.nav[data-tab=finder]' })).click();
  assert.deepEqual(await p.panels(), ['tab-finder']);
  // An open replay overlay covers the whole window: signing out closes it.
  await p.js("document.getElementById('replay-view').hidden = false;");
  assert.equal(await p.shown('replay-view'), true);
  await p.js("document.getElementById('logout').click();"); // the overlay covers the button
  await waitFor(async () => !(await p.shown('replay-view')), { message: 'the replay overlay closed' });
  await p.waitShown('view-login');
  assert.deepEqual(await p.panels(), ['tab-servers']);
  assert.deepEqual((await p.nav()).filter((n) => n[2]).map((n) => n[0]), ['servers']);
  assert.equal(await p.js("return document.querySelector('#league-bg span').textContent"), '');

  await p.signIn('bo', 'pw-bo', false);
  await p.waitShown('view-app');
  const nav = await p.nav();
  assert.ok(['server', 'tracks', 'mods', 'replays'].every((a) => !nav.find((n) => n[0] === a)[1]));
  // The saved league is not one of bo's: the first league counts, the setting stays.
  assert.equal((await p.picker()).value, String(users.trucks.id));
  await p.signOut();

  fake.log.length = 0;
  await restart();
  await p.waitShown('login-form');
  await nothingToResume();
  assert.equal(meRequests().length, 0, 'the stored token is gone');
});

test('an expired stored token: the sign-in view without a message, and the token is kept for the next start', async () => {
  await p.signIn('ana', 'pw-ana', true);
  await p.waitShown('view-app');
  fake.state.expireTokens(users.ana);
  fake.log.length = 0;
  await restart();
  await p.waitShown('login-form');
  // The refused token is dropped from the page once its answer is in.
  await waitFor(() => meRequests().length === 1 && meRequests()[0].status === 401, { message: 'the refused /me' });
  await waitForPage(app, async () => (await import('/api.js')).token() === null, { message: 'the page dropping the token' });
  assert.equal(await p.shown('view-app'), false);
  assert.equal(await p.shown('login-error'), false);
  await restart();
  await waitFor(() => meRequests().length === 2, { message: 'the second start trying the kept token' });
  assert.equal(meRequests()[1].headers.authorization, meRequests()[0].headers.authorization);
});

test('a stored sign-in refused as outside the beta: the message shows and the token is removed', async () => {
  await p.signIn('ana', 'pw-ana', true);
  await p.waitShown('view-app');
  users.ana.beta = false;
  try {
    fake.log.length = 0;
    await restart();
    await p.waitText('login-error', fake.state.betaRefusal);
    assert.equal(await p.shown('login-error'), true);
    await restart();
    await p.waitShown('login-form');
    await nothingToResume();
    assert.equal(meRequests().length, 1, 'the refused token was not tried again');
  } finally {
    users.ana.beta = true;
  }
});

test('settings that are not JSON do not stop the page', async () => {
  await p.js("localStorage.setItem('turnpost', '{\"league\": ')");
  await storedOnDisk(app, '{"league": ');
  await restart();
  await p.signIn('ana', 'pw-ana', false);
  await p.waitShown('view-app');
  assert.equal((await p.picker()).value, String(users.thunder.id));
  await p.js(
    "const s = document.getElementById('league-pick'); s.value = arguments[0]; s.dispatchEvent(new Event('change'));",
    String(users.trucks.id),
  );
  assert.deepEqual(await p.js("return JSON.parse(localStorage.getItem('turnpost'))"), { league: String(users.trucks.id) });
  await p.signOut();
});
