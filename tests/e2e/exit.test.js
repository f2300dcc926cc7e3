// How the process ends: exit code 0 when the window closes (also with a command still running),
// 101 with the start-up failure text when no window can be made.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchApp, ROOT } from './support/app.js';
import { waitFor, waitForPage } from './support/wait.js';

const testBuild = path.resolve(ROOT, process.env.TURNPOST_BUILD || 'build/test');
const productBuild = path.resolve(ROOT, process.env.TURNPOST_PRODUCT_BUILD || 'build/product');

function withoutDisplay() {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  env.HOME = fs.mkdtempSync(path.join(os.tmpdir(), 'turnpost-nodisplay-'));
  env.XDG_DATA_HOME = path.join(env.HOME, 'data');
  env.XDG_CACHE_HOME = path.join(env.HOME, 'cache');
  return env;
}

for (const [kind, build] of [['test', testBuild], ['product', productBuild]]) {
  const exe = path.join(build, 'core/src/app/turnpost');
  test(`without a display the ${kind} build ends with 101 and the start-up failure text`, { skip: !fs.existsSync(exe) && `no ${kind} build at ${build}` }, () => {
    const env = withoutDisplay();
    try {
      const r = spawnSync(exe, [], { env, encoding: 'utf8', timeout: 60000 });
      assert.equal(r.status, 101, r.stderr);
      assert.match(r.stderr, /^error while running Turnpost: .+/m);
      assert.equal(r.stdout, '');
    } finally {
      fs.rmSync(env.HOME, { recursive: true, force: true });
    }
  });
}

test('closing the window ends the process with 0, even with a command still running', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'turnpost-exit-'));
  const codeFile = path.join(dir, 'code');
  const wrapper = path.join(dir, 'turnpost-wrapper');
  const exe = path.join(testBuild, 'core/src/app/turnpost');
  // Started by the driver in place of the app, so that the app's exit code can be seen; the
  // code reaches its file by a rename, so the file is never seen before it is written.
  fs.writeFileSync(wrapper, `#!/bin/sh\n'${exe}' "$@"\necho $? > '${codeFile}.part'\nmv '${codeFile}.part' '${codeFile}'\n`, { mode: 0o755 });
  const app = await launchApp({ build: testBuild, binary: wrapper });
  try {
    // A command that would run for 200 seconds; its call gets no answer. Its first progress
    // message shows that it is running.
    await app.page(() => {
      const progress = new window.__TURNPOST__.Channel();
      progress.onmessage = (m) => {
        window.__slowDone = m.done;
      };
      window.__TURNPOST__.invoke('test_slow', { steps: 1000, delayMs: 200, progress });
    });
    await waitForPage(app, () => window.__slowDone >= 1, { message: 'the slow command running' });
    const started = Date.now();
    await app.driver.close();
    await waitFor(() => fs.existsSync(codeFile), { message: 'the exit code' });
    assert.equal(fs.readFileSync(codeFile, 'utf8').trim(), '0');
    // Far below the command's own 200 seconds, however loaded the machine is.
    assert.ok(Date.now() - started < 60000, 'the process ends without waiting for the command');
  } finally {
    await app.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
