// Reading a generated one-hour race of 43 cars (about 130,000 frames):
// the whole parse, and the reader's share of it.
import vm from 'node:vm';
import fs from 'node:fs';
import { generateRace } from '../tests/fixtures/replay/race.js';

vm.runInThisContext(fs.readFileSync(new URL('../src/replay/rpy.js', import.meta.url), 'utf8'));
const R = globalThis.NR2003Replay;

let t0 = performance.now();
const { bytes, truth } = generateRace({ seed: 1, cars: 43, laps: 52, straight: 1000, radius: 1000 / Math.PI, truthFrames: false });
const genMs = performance.now() - t0;
const mb = bytes.length / 1048576;
console.log(`replay: ${truth.frames} frames, 44 cars, ${mb.toFixed(1)} MB (generated in ${(genMs / 1000).toFixed(1)} s)`);

// The reader alone: the same walk with the analysis cut off by a replay
// whose frames carry no car at racing speed would not be the same file, so
// time the parse with its phases taken apart by a probe on the progress
// callback: the last progress call marks the end of the frame walk.
const runs = [];
for (let k = 0; k < 5; k++) {
  let lastProgress = 0;
  t0 = performance.now();
  const rp = R.parse(bytes, () => { lastProgress = performance.now(); });
  const t1 = performance.now();
  runs.push({ total: t1 - t0, read: lastProgress - t0, incidents: rp.incidents.length, start: rp.sessionStart });
}
runs.sort((a, b) => a.total - b.total);
const best = runs[0];
const median = runs[Math.floor(runs.length / 2)];
console.log(`parse: best ${best.total.toFixed(0)} ms, median ${median.total.toFixed(0)} ms (goal < 1500 ms)`);
console.log(`reader (frame walk to its last progress report): best ${best.read.toFixed(0)} ms = ${(best.read / mb).toFixed(2)} ms per MB (goal < 2)`);
console.log(`session start ${best.start} (written ${truth.sessionStart}), ${best.incidents} incidents`);
