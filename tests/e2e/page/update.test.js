// The update bar in the real application: the offer from the release manifest on the fake
// league service, "Later", and an install whose download fails the signature check.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BUILD, startFake, launch, page } from './helpers.js';
import { settled, startupChecked } from '../support/wait.js';

let fake;
let app;
let p;
let tmp;

// A minisign signature, made with the test build's release key, of other bytes than the
// installer's: the download must be refused.
function wrongSignature() {
  const other = path.join(tmp, 'other.bin');
  fs.writeFileSync(other, 'not the installer');
  execFileSync('minisign', ['-S', '-s', path.join(BUILD, 'test-pki/update.key'), '-m', other, '-x', `${other}.minisig`], {
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  return fs.readFileSync(`${other}.minisig`).toString('base64');
}

function offer(version, signature) {
  fake.state.release = {
    body: { version, notes: 'Faster car sync.', url: `${fake.origin}/dorvel/Turnpost_${version}_setup.exe`, signature },
  };
  fake.state.serveFile(`/dorvel/Turnpost_${version}_setup.exe`, Buffer.alloc(256 * 1024, 7));
}

// Every text the update bar shows from now on.
async function recordBar() {
  await p.js(`window.__barTexts = [];
    new MutationObserver(() => window.__barTexts.push(document.getElementById('update-text').textContent))
      .observe(document.getElementById('update-text'), { childList: true, characterData: true, subtree: true });`);
}

const buttons = () => p.js("return ['update-later', 'update-now'].map((id) => document.getElementById(id).disabled)");

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'turnpost-update-'));
  fake = await startFake();
  offer('v0.2.29', wrongSignature());
  app = await launch();
  p = page(app);
});

after(async () => {
  if (app) await app.stop();
  if (fake) await fake.stop();
  fs.rmSync(tmp, { recursive: true, force: true });
});

test('a newer release is offered over the sign-in view', async () => {
  await p.waitShown('update-bar');
  assert.equal(await p.text('update-text'), 'Turnpost 0.2.29 is available (you have 0.2.28).');
  assert.equal(await p.shown('view-login'), true);
  assert.deepEqual(await buttons(), [false, false]);
  assert.equal(fake.requests('GET', '/dorvel/latest.json').length, 1);
  await settled(app);
  await app.screenshot('page-update-offer');
});

test('"Update now" downloads with progress; a bad signature shows the failure and the buttons work again', async () => {
  await recordBar();
  await (await p.byId('update-now')).click();
  await p.waitText('update-text', (t) => t.startsWith('Update failed: '));
  assert.equal(await p.text('update-text'), 'Update failed: The signature verification failed');
  assert.deepEqual(await buttons(), [false, false]);
  const texts = await p.js('return window.__barTexts');
  assert.ok(texts.every((t) => /^(Downloading update… \d+%|Update failed: .*)$/.test(t)), JSON.stringify(texts));
  assert.ok(texts.includes('Downloading update… 100%'), JSON.stringify(texts));
  assert.equal(fake.requests('GET', '/dorvel/Turnpost_v0.2.29_setup.exe').length, 1);
});

test('"Later" hides the bar until the next start', async () => {
  await (await p.byId('update-later')).click();
  assert.equal(await p.shown('update-bar'), false);
  await app.restart();
  p = page(app);
  await p.waitShown('update-bar');
});

test('no newer release, or a manifest the check cannot read, shows nothing', async () => {
  for (const release of [null, { status: 404, body: { error: 'gone' } }, { body: { version: '0.2.28', url: 'x', signature: 'y' } }]) {
    fake.state.release = release;
    const before = fake.requests('GET', '/dorvel/latest.json').length;
    await app.restart();
    p = page(app);
    // Start-up's check was answered; the same call made now answers after it, with nothing to
    // offer, so the page has had start-up's answer too.
    await startupChecked(fake, before);
    const again = await app.page(() => window.__TURNPOST__.invoke('check_update', {}).then((offer) => offer || null, () => null));
    assert.equal(again, null, JSON.stringify(release));
    assert.equal(await p.shown('update-bar'), false, JSON.stringify(release));
    assert.equal(await p.shown('login-form'), true);
  }
});
