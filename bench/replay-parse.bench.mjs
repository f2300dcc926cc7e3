// Reading generated races of 43 cars, one hour (about 130,000 frames) and
// three hours long: the whole parse, the reader's share of it, the
// session-start search's share, and the memory a parse needs.
import vm from 'node:vm';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const reader = new URL('../src/replay/rpy.js', import.meta.url);
vm.runInThisContext(fs.readFileSync(reader, 'utf8'));
const R = globalThis.NR2003Replay;

// Memory: a process of its own reads the file and parses it once.  Its peak
// resident size less its size before the file was read is what the file, the
// parsed replay and everything the parse needed on the way took.
// The peak resident size in bytes: VmHWM (getrusage's figure can hold the
// parent's from before the exec).
function peakRss() {
  const m = /VmHWM:\s+(\d+) kB/.exec(fs.readFileSync('/proc/self/status', 'utf8'));
  return Number(m[1]) * 1024;
}
if (process.argv[2] === '--memory') {
  const before = peakRss();
  const bytes = fs.readFileSync(process.argv[3]);
  const t0 = performance.now();
  R.parse(bytes);
  const ms = performance.now() - t0;
  const peak = peakRss();
  console.log(JSON.stringify({ before, peak, size: bytes.length, ms }));
  process.exit(0);
}

const { generateRace } = await import('../tests/fixtures/replay/race.js');

// The count of the session-start search's work and its time: the reader
// copies them into the object at this global after every parse.
const work = {};
globalThis.NR2003ReplayWork = work;

// One race: generated, then parsed five times in this process (best and
// median), the session-start search timed inside the parse ("rest" is the
// parse without it), then parsed once more in a process of its own for the
// memory.  The frame walk is timed by a probe on the progress callback: its
// last call marks the walk's end.
function raceFigures(what, opts) {
  let t0 = performance.now();
  let { bytes, truth } = generateRace({ truthFrames: false, ...opts });
  const genMs = performance.now() - t0;
  const mb = bytes.length / 1048576;
  console.log(`${what}: ${truth.frames} frames, ${opts.cars + 1} cars, ${opts.laps} laps, ${mb.toFixed(1)} MB (generated in ${(genMs / 1000).toFixed(1)} s)`);
  const runs = [];
  for (let k = 0; k < 5; k++) {
    let lastProgress = 0;
    t0 = performance.now();
    const rp = R.parse(bytes, () => { lastProgress = performance.now(); });
    const total = performance.now() - t0;
    runs.push({ total, read: lastProgress - t0, search: work.ms, steps: work.steps, incidents: rp.incidents.length, start: rp.sessionStart });
  }
  runs.sort((a, b) => a.total - b.total);
  const best = runs[0], median = runs[2];
  const search = Math.min(...runs.map((r) => r.search));
  const rest = Math.min(...runs.map((r) => r.total - r.search));
  console.log(`  parse: best ${best.total.toFixed(0)} ms, median ${median.total.toFixed(0)} ms; ` +
    `reader (frame walk) ${(best.read / mb).toFixed(2)} ms per MB (goal < 2)`);
  console.log(`  session-start search: best ${search.toFixed(1)} ms, ${(best.steps / 1e6).toFixed(2)} million steps; ` +
    `rest of the parse ${rest.toFixed(0)} ms; search / rest ${(search / rest).toFixed(3)} (goal <= 0.25)`);
  console.log(`  session start ${best.start} (written ${truth.sessionStart}), ${best.incidents} incidents`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'replay-bench-'));
  try {
    const file = path.join(dir, 'race.rpy');
    fs.writeFileSync(file, bytes);
    bytes = null;
    const m = JSON.parse(execFileSync(process.execPath, [fileURLToPath(import.meta.url), '--memory', file], { encoding: 'utf8' }));
    const used = m.peak - m.before;
    console.log(`  memory: peak ${(m.peak / 1048576).toFixed(0)} MB, of which file and parse ${(used / 1048576).toFixed(0)} MB = ${(used / m.size).toFixed(2)} x the file (goal < 3); first parse in that process ${m.ms.toFixed(0)} ms`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The one-hour race of a full field on a long track (goal for the whole
// parse: < 500 ms), and one and three hours on a short track (laps of 15 s).
const SHORT = { straight: 150, radius: 285 / Math.PI };
raceFigures('one hour, long track (goal: parse < 500 ms)', { seed: 1, cars: 43, laps: 52, straight: 1000, radius: 1000 / Math.PI });
raceFigures('one hour, short track', { seed: 1, cars: 43, laps: 240, ...SHORT });
raceFigures('three hours, short track', { seed: 1, cars: 43, laps: 720, ...SHORT });

// A replay whose session-start candidates all score alike: one car drives
// for 200 frames and stands for 60,000 more, its lap times piled up at one
// moment (about 1.4 MB).  Parsed in a fresh process, as the viewer does.
const { piledUp } = await import('../tests/fixtures/replay/standing.js');
const tied = piledUp({ stand: 60000, events: 250000 });
const tiedRuns = [];
for (let k = 0; k < 5; k++) {
  const t0 = performance.now();
  R.parse(tied);
  tiedRuns.push(performance.now() - t0);
}
tiedRuns.sort((a, b) => a - b);
const tdir = fs.mkdtempSync(path.join(os.tmpdir(), 'replay-bench-'));
try {
  const file = path.join(tdir, 'tied.rpy');
  fs.writeFileSync(file, tied);
  const m = JSON.parse(execFileSync(process.execPath, [fileURLToPath(import.meta.url), '--memory', file], { encoding: 'utf8' }));
  console.log(`alike candidates (${(tied.length / 1048576).toFixed(2)} MB): first parse in a fresh process ${m.ms.toFixed(0)} ms, ` +
    `then best ${tiedRuns[0].toFixed(0)} ms, median ${tiedRuns[2].toFixed(0)} ms (goal < 500 ms)`);
} finally {
  fs.rmSync(tdir, { recursive: true, force: true });
}

// Fields whose cars drive for 200 frames and then stand, with lap times at
// random moments or one list shared by every car, and cars that report a
// state now and then: the file stays small while frames and lap times grow.
const sparse = await import('../tests/fixtures/replay/sparse.js');
const fields = [
  ['63 cars standing 150,000 frames, 1,500 random lap times each', () => sparse.standingField({ cars: 63, stand: 150000, laps: 1500 })],
  ['63 cars standing 300,000 frames, 3,000 random lap times each', () => sparse.standingField({ cars: 63, stand: 300000, laps: 3000 })],
  ['63 cars standing 100,000 frames, one list of 1,000 lap times 90 ms apart', () => sparse.standingField({ cars: 63, stand: 100000, shared: sparse.evenTimes(1000, 90) })],
  ['63 cars reporting about every 1,000 frames over 150,000, 1,500 random lap times each', () => sparse.nowAndThen({ cars: 63, frames: 150000, every: 1000, laps: 1500 })]
];
for (const [what, make] of fields) {
  const { bytes } = make();
  const times = [];
  for (let k = 0; k < 3; k++) {
    const t0 = performance.now();
    R.parse(bytes);
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  console.log(`${what} (${(bytes.length / 1048576).toFixed(2)} MB): best ${times[0].toFixed(0)} ms, ` +
    `median ${times[1].toFixed(0)} ms; session-start search ${(work.steps / 1e6).toFixed(1)} million steps`);
}
