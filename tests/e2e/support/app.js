// Runs the real Turnpost executable (test build) under a private Xvfb display, driven through
// WebKitWebDriver, for end-to-end tests and benchmarks.
//
//   import { launchApp } from './support/app.js';
//   const app = await launchApp(options);
//
// options (all optional):
//   build    the build folder of a test build (default: $TURNPOST_BUILD or build/test, from the
//            repository's top); its test-pki/ is made when missing
//   binary   the executable the driver starts (default: <build>/core/src/app/turnpost)
//   home     a folder to use as HOME (default: a new temporary one, removed by stop())
//
// app:
//   driver            the selenium WebDriver session, on the app's window (turnpost://localhost/)
//   display           the X display, e.g. ':5'; env: the environment the app runs with
//   home, build, exe  the private HOME, the build folder and the executable
//   page(fn, ...args) runs `async fn(...args)` in the page (args and result JSON-like) and resolves
//                     with its result; when fn throws or rejects, rejects with a PageError whose
//                     `value` is what was thrown (a string stays a string) and `type` its typeof
//   windowId()        the X window id of the app's window (for xdotool, xwininfo)
//   screenshot(name)  saves the window as test-output/<name>.png and answers the file's path
//   restart()         ends the app and starts it again with the same HOME (a new app.driver)
//   stop()            ends the app, the driver and the display, removes a temporary HOME;
//                     nothing is left running
//
// recordOpenedLinks() puts an `xdg-open` on PATH that records each address the app opens instead
// of starting a browser. Call it before launchApp(); opened() lists the addresses in order,
// remove() deletes the stand-in.
//
// buildHosts(build) answers { api, site }: the league hosts (host:port) compiled into a test build,
// from its CMake cache (the test build's defaults when the cache does not name them).
//
// Everything the app writes (local storage under $XDG_DATA_HOME/turnpost) stays inside home.
// The app runs with "--automation" (only the test build accepts it), a private D-Bus session bus
// and GDK on X11. Use app.screenshot(), not driver.takeScreenshot(): the web view draws without
// GPU compositing, and the driver's screenshot command waits for a composited frame in vain.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Builder } from 'selenium-webdriver';
import { waitFor } from './wait.js';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const ORIGIN = 'turnpost://localhost';

export function buildHosts(build = process.env.TURNPOST_BUILD || 'build/test') {
  const hosts = { api: '127.0.0.1:47443', site: 'localhost:47444' };
  let cache = '';
  try {
    cache = fs.readFileSync(path.join(path.resolve(ROOT, build), 'CMakeCache.txt'), 'utf8');
  } catch {
    return hosts;
  }
  for (const [key, name] of [['api', 'TURNPOST_API_HOST'], ['site', 'TURNPOST_SITE_HOST']]) {
    const m = new RegExp(`^${name}:STRING=(.+)$`, 'm').exec(cache);
    if (m) hosts[key] = m[1].trim();
  }
  return hosts;
}

// The stand-in xdg-open (see the top).
export function recordOpenedLinks() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'turnpost-opener-'));
  const log = path.join(dir, 'opened.txt');
  fs.writeFileSync(path.join(dir, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  process.env.PATH = `${dir}:${process.env.PATH}`;
  return {
    opened: () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
    remove: () => fs.rmSync(dir, { recursive: true, force: true }),
  };
}

function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

// `promise`, or undefined after `ms` if it has not settled by then (without holding the process).
function within(promise, ms) {
  let timer;
  const late = new Promise((r) => {
    timer = setTimeout(r, ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Starts Xvfb on a free display number (it picks one itself and reports it on fd 3).
export function startXvfb() {
  return new Promise((resolve, reject) => {
    const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not start')), 30000);
    proc.once('error', reject);
    proc.once('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
    proc.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve({ proc, display: ':' + text.trim() });
      }
    });
  });
}

// A private D-Bus session bus without service activation: nothing is autolaunched or activated
// outside our control (the accessibility bus would otherwise outlive the app).
const BUS_CONFIG = `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;

export function startBus(env, home) {
  const config = path.join(home, 'session-bus.conf');
  fs.writeFileSync(config, BUS_CONFIG);
  return new Promise((resolve, reject) => {
    const proc = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--nopidfile', '--print-address=1'], {
      env,
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    let text = '';
    const timer = setTimeout(() => reject(new Error('dbus-daemon did not start')), 30000);
    proc.once('error', reject);
    proc.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve({ proc, address: text.trim() });
      }
    });
  });
}

// Bounds for the app's start on a loaded machine (the sanitizer build starts slowest).
const START_MS = 60000;

async function waitForDriver(port) {
  const end = Date.now() + START_MS;
  while (Date.now() < end) {
    try {
      const r = await fetch(`http://127.0.0.1:${port}/status`);
      if (r.ok) return;
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  throw new Error('WebKitWebDriver did not start');
}

// Every process below `pid`, deepest first (also used by the start-up benchmarks).
export function descendants(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const out = [];
  const walk = (p) => {
    for (const c of children.get(p) || []) {
      walk(c);
      out.push(c);
    }
  };
  walk(pid);
  return out;
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function endProcess(proc, ms = 3000) {
  if (!proc || proc.exitCode !== null || proc.signalCode !== null) return;
  const exited = new Promise((r) => proc.once('exit', r));
  proc.kill('SIGTERM');
  const done = await within(exited.then(() => true), ms);
  if (!done) {
    proc.kill('SIGKILL');
    await exited;
  }
}

async function killAll(pids) {
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {
      // already gone
    }
  }
  for (let i = 0; i < 30 && pids.some(alive); i++) await sleep(100);
  for (const pid of pids.filter(alive)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
}

export function appEnv(home, display) {
  const env = { ...process.env };
  delete env.WAYLAND_DISPLAY;
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const runtime = path.join(home, 'runtime');
  fs.mkdirSync(runtime, { recursive: true, mode: 0o700 });
  Object.assign(env, {
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_RUNTIME_DIR: runtime,
    DISPLAY: display,
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1',
    LIBGL_ALWAYS_SOFTWARE: '1',
  });
  return env;
}

export class PageError extends Error {
  constructor(value, type) {
    super(`page threw ${type}: ${value}`);
    this.value = value;
    this.type = type;
  }
}

// The driver's own evaluation is not subject to the page's policy (string evaluation inside the
// page is), so the function's text becomes part of the script the driver runs.
const pageRunner = (fn) => `
  const done = arguments[arguments.length - 1];
  const fn = (${fn});
  const args = Array.prototype.slice.call(arguments, 0, -1);
  Promise.resolve().then(() => fn(...args)).then(
    (value) => done({ ok: true, value: value === undefined ? null : value }),
    (e) => done({ ok: false, type: typeof e, value: typeof e === 'string' ? e : String(e && e.message ? e.message : e) }));`;

export async function launchApp(options = {}) {
  const build = path.resolve(ROOT, options.build || process.env.TURNPOST_BUILD || 'build/test');
  const exe = path.join(build, 'core/src/app/turnpost');
  const binary = options.binary || exe;
  if (!fs.existsSync(exe)) throw new Error(`no test build at ${build} (build the turnpost target first)`);
  execFileSync('bash', [path.join(ROOT, 'tests/pki/make-pki.sh'), path.join(build, 'test-pki')]);
  const ownHome = !options.home;
  const home = options.home || fs.mkdtempSync(path.join(os.tmpdir(), 'turnpost-e2e-'));

  const xvfb = await startXvfb();
  const env = appEnv(home, xvfb.display);
  const bus = await startBus(env, home);
  env.DBUS_SESSION_BUS_ADDRESS = bus.address;
  const port = await freePort();
  const driverProc = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
  const app = { display: xvfb.display, env, home, build, exe, driver: null };

  const newSession = async () => {
    app.driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({ browserName: 'Turnpost', 'webkitgtk:browserOptions': { binary, args: ['--automation'] } })
      .build();
    // Page calls (app.page) may wait on the page for a while on a loaded machine.
    await app.driver.manage().setTimeouts({ script: 120000 });
    // The window shows the start page; wait until the page interface and the page are there.
    await app.driver.wait(async () => {
      const state = await app.driver.executeScript(
        'return [document.readyState, typeof window.__TURNPOST__, location.href]');
      return state[0] === 'complete' && state[1] === 'object' && state[2].startsWith(ORIGIN);
    }, START_MS);
  };

  const endSession = async () => {
    if (!app.driver) return;
    const driver = app.driver;
    app.driver = null;
    const before = descendants(driverProc.pid);
    try {
      await within(driver.quit(), 10000);
    } catch {
      // the app may already be gone
    }
    // The app ends when its window closes, after it has written what it keeps (local storage):
    // give it the generous bound before anything left of it is ended by force.
    await waitFor(() => !before.some(alive), { message: 'the app to end' }).catch(() => {});
    await killAll(before.filter(alive));
  };

  app.page = async (fn, ...args) => {
    const r = await app.driver.executeAsyncScript(pageRunner(fn.toString()), ...args);
    if (!r.ok) throw new PageError(r.value, r.type);
    return r.value;
  };

  app.windowId = () => {
    const out = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Turnpost$'], { env, encoding: 'utf8' });
    const ids = out.split('\n').filter(Boolean);
    if (ids.length !== 1) throw new Error(`expected one Turnpost window, found ${ids.length}`);
    return ids[0];
  };

  // Captured from the X display: the web view renders without GPU compositing, which the
  // driver's own screenshot command waits on in vain.
  app.screenshot = async (name) => {
    const dir = path.join(ROOT, 'test-output');
    fs.mkdirSync(dir, { recursive: true });
    const file = path.join(dir, `${name}.png`);
    execFileSync('import', ['-window', app.windowId(), file], { env });
    return file;
  };

  app.restart = async () => {
    await endSession();
    await newSession();
  };

  app.stop = async () => {
    await endSession();
    await killAll(descendants(driverProc.pid));
    await endProcess(driverProc);
    await killAll(descendants(bus.proc.pid));
    await endProcess(bus.proc);
    await endProcess(xvfb.proc);
    if (ownHome) fs.rmSync(home, { recursive: true, force: true });
  };

  try {
    await waitForDriver(port);
    await newSession();
  } catch (e) {
    await app.stop();
    throw e;
  }
  return app;
}
