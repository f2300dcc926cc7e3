#!/usr/bin/env bash
# Start-up of the real application (test build, under Xvfb, driven by WebKitWebDriver):
#   first paint  time from exec of the executable to the page's first contentful paint
#   PSS          total proportional set size of all the program's processes, page idle
# Goals: first paint under 300 ms, PSS under 210 MB. Median of 5 starts.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TURNPOST_BUILD:-build/test}
if [ ! -x "$build/core/src/app/turnpost" ]; then
  cmake --preset test >/dev/null && cmake --build --preset test --target turnpost >/dev/null
fi
TURNPOST_BUILD=$build node --input-type=module - <<'NODE'
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchApp, ROOT, descendants } from './tests/e2e/support/app.js';

const build = path.resolve(ROOT, process.env.TURNPOST_BUILD);
const exe = path.join(build, 'core/src/app/turnpost');
const runs = 5;
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'turnpost-bench-'));
const stamp = path.join(dir, 'exec');
// Notes the wall-clock time and the pid, then becomes the app (same pid).
const wrapper = path.join(dir, 'turnpost-timed');
fs.writeFileSync(wrapper, `#!/bin/sh\necho "$(date +%s%N) $$" > '${stamp}'\nexec '${exe}' "$@"\n`, { mode: 0o755 });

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
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const paints = [];
const navs = [];
const pss = [];
for (let i = 0; i < runs; i++) {
  const app = await launchApp({ build, binary: wrapper });
  try {
    const [execNs, pid] = fs.readFileSync(stamp, 'utf8').trim().split(' ').map(Number);
    const paint = await app.page(async () => {
      for (let t = 0; t < 100; t++) {
        const e = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint')
          || performance.getEntriesByType('paint')[0];
        if (e) return [performance.timeOrigin, performance.timeOrigin + e.startTime];
        await new Promise((r) => setTimeout(r, 50));
      }
      return null;
    });
    if (paint === null) throw new Error("the page reported no paint");
    navs.push(paint[0] - execNs / 1e6);
    paints.push(paint[1] - execNs / 1e6);
    await new Promise((r) => setTimeout(r, 3000));  // let the page go idle
    pss.push(tree(pid).reduce((sum, p) => sum + pssKb(p), 0) / 1024);
  } finally {
    await app.stop();
  }
}
fs.rmSync(dir, { recursive: true, force: true });
console.log(`startup: first paint ${median(paints).toFixed(0)} ms (median of ${runs}; runs ${paints.map((p) => p.toFixed(0)).join(', ')}; goal < 300 ms)`);
console.log(`startup: of which exec to the page's navigation start ${median(navs).toFixed(0)} ms (process start, GTK, web view processes)`);
console.log(`startup: PSS ${median(pss).toFixed(1)} MB, all processes, page idle (median of ${runs}; goal < 210 MB)`);
NODE
