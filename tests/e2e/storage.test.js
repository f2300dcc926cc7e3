// The page's local storage lives in the user's data folder and survives a restart, also when the
// window closes right after a setting was written.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchApp } from './support/app.js';

let app;
after(async () => {
  await app?.stop();
});

test('local storage survives a restart', async () => {
  app = await launchApp();
  const settings = JSON.stringify({ gameDir: 'C:\\Games\\NR2003', photoBg: '#12ab34', note: 'ünïcode ✓' });
  await app.page((value) => localStorage.setItem('turnpost', value), settings);
  await app.restart();
  assert.equal(await app.page(() => localStorage.getItem('turnpost')), settings);
  assert.ok(fs.existsSync(path.join(app.home, '.local/share/turnpost')), 'kept in the XDG data folder');
});

test('a setting written just before the window closes is kept', async () => {
  await app?.stop();
  app = await launchApp();
  for (const round of [1, 2, 3]) {
    const settings = JSON.stringify({ gameDir: `C:\\Games\\NR2003-${round}`, nrPlayer: `Driver ${round}` });
    // The write and the close follow each other with nothing in between but the driver's round trip.
    await app.page((value) => localStorage.setItem('turnpost', value), settings);
    await app.driver.close();
    await app.restart();
    assert.equal(await app.page(() => localStorage.getItem('turnpost')), settings, `round ${round}`);
  }
});
