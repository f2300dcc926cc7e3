#!/usr/bin/env bash
# Start-up against the platform's floor: the product build next to a minimal WebKitGTK window
# (bench/minimal_window.c: one web view, one-element page, the same web-view settings), both
# started the same way under one Xvfb, without WebDriver, each with a fresh HOME and its own
# session bus, alternating, 7 starts each:
#   first paint  exec to the first frame that shows the page (bench/first_paint.c watches the
#                window's pixels)
#   PSS          total proportional set size of all the program's processes, 3 s after that paint
# Prints the medians and the ratios ours / floor. Goal: both ratios at most 1.05.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TURNPOST_PRODUCT_BUILD:-build/product}
if [ ! -x "$build/core/src/app/turnpost" ]; then
  cmake --preset product >/dev/null && cmake --build --preset product --target turnpost >/dev/null
fi
tools="$build/bench-startup"
mkdir -p "$tools"
cc -O2 -Wall -Wextra -Werror -o "$tools/first_paint" bench/first_paint.c -lX11
# shellcheck disable=SC2046
cc -O2 -Wall -Wextra -Werror -o "$tools/minimal_window" bench/minimal_window.c $(pkg-config --cflags --libs webkit2gtk-4.1)

TOOLS=$tools EXE="$build/core/src/app/turnpost" node --input-type=module - <<'NODE'
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { startXvfb, appEnv, startBus, descendants } from './tests/e2e/support/app.js';

const runs = 7;
const programs = [
  ['turnpost', [path.resolve(process.env.EXE)]],
  ['floor', [path.resolve(process.env.TOOLS, 'minimal_window')]],
];
const watcher = path.resolve(process.env.TOOLS, 'first_paint');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// `pid` and every process below it.
const tree = (pid) => [pid, ...descendants(pid)];
function pssKb(pid) {
  try {
    const m = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m);
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}
function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}
async function end(pids) {
  for (const p of pids) try { process.kill(p, 'SIGTERM'); } catch {}
  for (let i = 0; i < 30 && pids.some(alive); i++) await sleep(100);
  for (const p of pids.filter(alive)) try { process.kill(p, 'SIGKILL'); } catch {}
}

async function once(argv, display) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'turnpost-floor-'));
  const env = appEnv(home, display);
  const bus = await startBus(env, home);
  env.DBUS_SESSION_BUS_ADDRESS = bus.address;
  const w = spawn(watcher, argv, { env, stdio: ['pipe', 'pipe', 'inherit'] });
  try {
    const line = await new Promise((resolve, reject) => {
      readline.createInterface({ input: w.stdout }).once('line', resolve);
      w.once('exit', (code) => reject(new Error(`${argv[0]}: the watcher ended with ${code}`)));
    });
    const [pid, ms] = line.split(' ').map(Number);
    await sleep(3000); // the page goes idle
    const parts = {};
    for (const p of tree(pid)) {
      let name = '?';
      try { name = fs.readFileSync(`/proc/${p}/comm`, 'utf8').trim(); } catch {}
      const kind = /^WebKitWeb/.test(name) ? 'web' : /^WebKitNetwork/.test(name) ? 'network' : p === pid ? 'ui' : 'other';
      parts[kind] = (parts[kind] || 0) + pssKb(p) / 1024;
    }
    const mb = Object.values(parts).reduce((a, b) => a + b, 0);
    const all = tree(w.pid);
    w.stdin.end();
    await end(all);
    return { ms, mb, parts };
  } finally {
    await end(tree(w.pid));
    await end(tree(bus.proc.pid));
    fs.rmSync(home, { recursive: true, force: true });
  }
}

const xvfb = await startXvfb();
const got = Object.fromEntries(programs.map(([name]) => [name, { ms: [], mb: [], parts: [] }]));
try {
  for (let i = 0; i < runs; i++) {
    const order = i % 2 ? [...programs].reverse() : programs;
    for (const [name, argv] of order) {
      const r = await once(argv, xvfb.display);
      got[name].ms.push(r.ms);
      got[name].mb.push(r.mb);
      got[name].parts.push(r.parts);
    }
  }
} finally {
  xvfb.proc.kill('SIGTERM');
}
const m = (name, k) => median(got[name][k]);
for (const [name] of programs) {
  console.log(`startup-floor: ${name.padEnd(8)} first paint ${m(name, 'ms').toFixed(0)} ms (runs ${got[name].ms.map((x) => x.toFixed(0)).join(', ')}), PSS ${m(name, 'mb').toFixed(1)} MB (runs ${got[name].mb.map((x) => x.toFixed(0)).join(', ')})`);
}
for (const [name] of programs) {
  const kinds = [...new Set(got[name].parts.flatMap((p) => Object.keys(p)))];
  console.log(`startup-floor: ${name.padEnd(8)} PSS by process: ${kinds.map((k) => `${k} ${median(got[name].parts.map((p) => p[k] || 0)).toFixed(1)} MB`).join(', ')}`);
}
console.log(`startup-floor: ratio first paint ${(m('turnpost', 'ms') / m('floor', 'ms')).toFixed(3)}x, PSS ${(m('turnpost', 'mb') / m('floor', 'mb')).toFixed(3)}x (medians of ${runs}; goal at most 1.05x each)`);
NODE
