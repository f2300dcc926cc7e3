// What the end-to-end tests of the race-day views share: the fake league service on the test
// build's API port, a real NR2003 folder made in a temporary directory, a fake `wine` (and
// `winepath`) on PATH that records how the game was started, signing in through the page, and
// small waits on the page's state.
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { launchApp, ROOT } from '../support/app.js';
import { startFakeLeague } from '../../fake-league/server.js';
import { TIMEOUT } from '../support/wait.js';

export const BUILD = path.resolve(ROOT, process.env.TURNPOST_BUILD || 'build/test');
// The league web API port compiled into the build (its CMake cache says which).
function apiPort() {
  try {
    const cache = fs.readFileSync(path.join(BUILD, 'CMakeCache.txt'), 'utf8');
    const m = /^TURNPOST_API_HOST:STRING=127\.0\.0\.1:(\d+)$/m.exec(cache);
    if (m) return Number(m[1]);
  } catch {
    // no cache: the default port of the test build
  }
  return 47443;
}
export const API_PORT = apiPort();

export const sha256 = (bytes) => crypto.createHash('sha256').update(Buffer.from(bytes)).digest('hex');

export function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// An NR2003 installation: NR2003.exe, series/<mod>/cars, tracks/<track>, players/<profile>.
export function makeGameDir(root, { series = [], tracks = [], players = [], cars = {} } = {}) {
  const dir = path.join(root, 'NASCAR Racing 2003 Season');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'NR2003.exe'), 'MZ not really a game');
  for (const s of series) fs.mkdirSync(path.join(dir, 'series', s, 'cars'), { recursive: true });
  for (const t of tracks) fs.mkdirSync(path.join(dir, 'tracks', t), { recursive: true });
  for (const p of players) fs.mkdirSync(path.join(dir, 'players', p), { recursive: true });
  for (const [mod, files] of Object.entries(cars)) {
    for (const [file, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, 'series', mod, 'cars', file), bytes);
  }
  return dir;
}

// A zip archive of { name: text } made with the zip tool.
export function makeZip(files) {
  const dir = tempDir('turnpost-zip-');
  try {
    for (const [name, text] of Object.entries(files)) {
      fs.mkdirSync(path.dirname(path.join(dir, 'in', name)), { recursive: true });
      fs.writeFileSync(path.join(dir, 'in', name), text);
    }
    execFileSync('zip', ['-q', '-r', path.join(dir, 'out.zip'), '.'], { cwd: path.join(dir, 'in') });
    return fs.readFileSync(path.join(dir, 'out.zip'));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// A folder holding a fake `wine` and `winepath`. The game launcher run (`wine <launcher.exe>`,
// its request on standard input: mode, program, folder, result file and the raw argument text,
// separated by NUL bytes) is recorded as one JSON line in `log` and answered "started";
// `wine reg query` answers as for a missing key; winepath prints a Z: path.
export function fakeWine(root) {
  const bin = path.join(root, 'bin');
  const log = path.join(root, 'wine-log.jsonl');
  fs.mkdirSync(bin, { recursive: true });
  const wine = `#!${process.execPath}
const fs = require('fs');
const args = process.argv.slice(2);
if (args[0] === 'reg') {
  process.stdout.write('ERROR: The system was unable to find the specified registry key or value.\\r\\n');
  process.exit(1);
}
const input = fs.readFileSync(0);
const [mode, program, folder, result, argumentsText] = input.toString('utf8').split('\\0');
fs.appendFileSync(${JSON.stringify(log)}, JSON.stringify({ args, mode, program, folder, arguments: argumentsText }) + '\\n');
fs.writeFileSync(result, mode === 'runas' ? 'runas 42' : 'started');
`;
  const winepath = `#!${process.execPath}
const p = process.argv[process.argv.length - 1];
process.stdout.write('Z:' + p.replace(/\\//g, '\\\\') + '\\n');
`;
  fs.writeFileSync(path.join(bin, 'wine'), wine, { mode: 0o755 });
  fs.writeFileSync(path.join(bin, 'winepath'), winepath, { mode: 0o755 });
  return {
    bin,
    log,
    starts() {
      if (!fs.existsSync(log)) return [];
      return fs.readFileSync(log, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
    },
  };
}

// The fake league, the fake wine on PATH, an empty Wine prefix (so the folder search finds
// nothing) and the application. Answers { fake, app, wine, root, driver(), stop() }.
export async function startRaceDay() {
  const root = tempDir('turnpost-views-');
  const wine = fakeWine(root);
  execFileSync('bash', [path.join(ROOT, 'tests/pki/make-pki.sh'), path.join(BUILD, 'test-pki')]);
  const fake = await startFakeLeague({ port: API_PORT, pkiDir: path.join(BUILD, 'test-pki') });
  const saved = { PATH: process.env.PATH, WINEPREFIX: process.env.WINEPREFIX };
  process.env.PATH = `${wine.bin}:${process.env.PATH}`;
  process.env.WINEPREFIX = path.join(root, 'wineprefix');
  fs.mkdirSync(path.join(process.env.WINEPREFIX, 'dosdevices'), { recursive: true });
  let app;
  try {
    app = await launchApp({ build: BUILD });
  } catch (e) {
    // A fake left listening would keep the test file's process alive.
    await fake.stop();
    fs.rmSync(root, { recursive: true, force: true });
    throw e;
  } finally {
    process.env.PATH = saved.PATH;
    if (saved.WINEPREFIX === undefined) delete process.env.WINEPREFIX;
    else process.env.WINEPREFIX = saved.WINEPREFIX;
  }
  return {
    fake,
    app,
    wine,
    root,
    async stop() {
      await app.stop().catch(() => {});
      await fake.stop();
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
}

// ---- the page ----

export async function waitUntil(driver, script, { timeout = TIMEOUT, args = [], message } = {}) {
  let last;
  try {
    return await driver.wait(async () => {
      last = await driver.executeScript(script, ...args);
      return last;
    }, timeout);
  } catch (e) {
    throw new Error(`${message || script}: timed out (last answer ${JSON.stringify(last)})`);
  }
}

export const textOf = (driver, css) =>
  driver.executeScript('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', css);

// Clicks an element; the live list is redrawn by its poll, so a card found just before a redraw
// is looked up again.
export async function click(driver, css) {
  for (let attempt = 0; ; attempt++) {
    try {
      await driver.findElement(By.css(css)).click();
      return;
    } catch (e) {
      if (e.name !== 'StaleElementReferenceError' || attempt >= 2) throw e;
    }
  }
}

export async function type(driver, css, text) {
  const input = await driver.findElement(By.css(css));
  await input.clear();
  await input.sendKeys(text);
}

export async function signIn(driver, login, password) {
  await waitUntil(driver, "const f = document.getElementById('login-form'); return !!f && !f.closest('[hidden]');");
  await type(driver, '#login-user', login);
  await type(driver, '#login-pass', password);
  await driver.executeScript("document.getElementById('login-remember').checked = false;");
  await click(driver, '#login-form button[type=submit], #login-form button.primary');
  await waitUntil(driver, "const a = document.getElementById('view-app'); return !!a && !a.hidden;", { message: 'app shell' });
}

export async function chooseTab(driver, name) {
  await click(driver, `button.nav[data-tab="${name}"]`);
  await waitUntil(driver, `return !document.getElementById('tab-${name}').hidden;`);
}

// Saves the game folder through the Settings view.
export async function saveGameDir(driver, dir) {
  await chooseTab(driver, 'settings');
  await type(driver, '#nr2003-dir', dir);
  await click(driver, '#save-settings');
  await waitUntil(driver, "return document.getElementById('toast').textContent === 'Saved.';");
}

export async function toastSays(driver, text, timeout = TIMEOUT) {
  try {
    await waitUntil(driver, 'const t = document.getElementById("toast"); return !t.hidden && t.textContent === arguments[0];',
      { args: [text], timeout, message: `toast "${text}"` });
  } catch (e) {
    e.message += ` (the notice reads ${JSON.stringify(await textOf(driver, '#toast'))})`;
    throw e;
  }
}
