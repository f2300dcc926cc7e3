// Signing in when the credential store cannot be reached (no Secret Service on the session bus).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startFake, launch, page } from './helpers.js';

let fake;
let app;
let p;

before(async () => {
  fake = await startFake();
  const s = fake.state;
  const ana = s.addUser({ login: 'ana', password: 'pw', name: 'Ana' });
  s.join(ana, s.addLeague({ name: 'Thunder' }));
  app = await launch({ keyring: false });
  p = page(app);
});

after(async () => {
  if (app) await app.stop();
  if (fake) await fake.stop();
});

test('"Keep me signed in" without a credential store: the store\'s text in the error line, no sign-in', async () => {
  await p.signIn('ana', 'pw', true);
  await p.waitShown('login-error');
  const text = await p.text('login-error');
  assert.ok(text.length > 0);
  assert.doesNotMatch(text, /^Server said|^Wrong/);
  assert.equal(await p.shown('view-app'), false);
  assert.equal(fake.requests('POST', '/api/v1/login').length, 1);
});

test('without "Keep me signed in" the same user signs in, and sign-out completes', async () => {
  await p.signIn('ana', 'pw', false);
  await p.waitShown('view-app');
  assert.equal(await p.shown('login-error'), false);
  // The sign-in view shows after the app view was hidden and the service was told.
  await p.signOut();
  assert.equal(await p.shown('view-app'), false);
  assert.equal(fake.requests('POST', '/api/v1/logout').length, 1);
});
