// The page's local storage lives in the user's data folder and survives a restart.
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
