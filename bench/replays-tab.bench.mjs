// A one-hour replay of a full field (43 cars and the pace car), from the fake league service to
// the viewer in the real application (test build, under Xvfb): Watch on the Replays tab, then
// the download, the parse and the first frame, in seconds, and the web process's peak memory
// (the page's resident memory) against the file's size.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { ROOT } from '../tests/e2e/support/app.js';
import { startRaceDay, signIn, chooseTab, waitUntil, BUILD } from '../tests/e2e/views/support.js';
import { generateRace } from '../tests/fixtures/replay/race.js';
import { addReplay } from '../tests/fake-league/routes/replays.js';

if (!fs.existsSync(path.join(BUILD, 'core/src/app/turnpost'))) {
  execFileSync('cmake', ['--preset', 'test'], { cwd: ROOT, stdio: 'ignore' });
  execFileSync('cmake', ['--build', '--preset', 'test', '--target', 'turnpost'], { cwd: ROOT, stdio: 'ignore' });
}

const MB = 1048576;
const { bytes, truth } = generateRace({ seed: 1, cars: 43, laps: 52, straight: 1000, radius: 1000 / Math.PI, truthFrames: false });
console.log(`replay: ${truth.frames} frames (${(truth.frames / 36 / 60).toFixed(0)} min), 44 cars, ${(bytes.length / MB).toFixed(1)} MB`);

// The web processes of this run's application: the ones whose HOME is its throw-away home.
function webProcesses(home) {
  const out = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!fs.readFileSync(`/proc/${entry}/comm`, 'utf8').startsWith('WebKitWebProces')) continue;
      const env = fs.readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (env.includes(`HOME=${home}`)) out.push(Number(entry));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return out;
}

function memory(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)[1]) * 1024;
  return { rss: kb('VmRSS'), peak: kb('VmHWM') };
}

const rd = await startRaceDay();
try {
  const driver = rd.app.driver;
  const st = rd.fake.state;
  const ana = st.addUser({ login: 'ana', password: 'pw', name: 'Ana' });
  const cup = st.addLeague({ id: 10, name: 'Bench League' });
  st.join(ana, cup, { admin: true });
  addReplay(st, 10, { name: 'hour.rpy', bytes, track: 'oval_mile', mod: 'cup_2003', cars: 43, laps: 52, held: true });
  await signIn(driver, 'ana', 'pw');
  await chooseTab(driver, 'replays');
  await waitUntil(driver, "return document.querySelectorAll('#rpl-list button').length === 1;", { timeout: 30000 });

  // The page's process is the largest of them (a spare one may be waiting beside it).
  const [pid] = webProcesses(rd.app.home).sort((a, b) => memory(b).rss - memory(a).rss);
  if (!pid) throw new Error('no web process found');
  // Time the reader and the mount with its first drawn frame, as the tab calls them.
  await driver.executeScript(`
    const t = window.__bench = { marks: {} };
    const parse = NR2003Replay.parse;
    NR2003Replay.parse = (...a) => { t.marks.parse0 = performance.now(); try { return parse(...a); } finally { t.marks.parse1 = performance.now(); } };
    const mount = ReplayViewer.mount;
    ReplayViewer.mount = (...a) => {
      t.marks.mount0 = performance.now();
      const h = mount(...a);
      requestAnimationFrame(() => requestAnimationFrame(() => { t.marks.frame = performance.now(); }));
      return h;
    };
    const line = document.getElementById('rpl-job');
    new MutationObserver(() => {
      if (line.textContent.startsWith('Downloading') && !t.marks.download0) t.marks.download0 = performance.now();
      if (line.textContent.startsWith('Reading') && !t.marks.download1) t.marks.download1 = performance.now();
    }).observe(line, { childList: true, characterData: true, subtree: true });`);
  // Let the page settle, then count the peak from here.
  await new Promise((r) => setTimeout(r, 1000));
  let since = 'from here';
  try {
    fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');
  } catch {
    since = 'since the process started (its peak could not be reset)';
  }
  const before = memory(pid);
  await driver.executeScript("window.__bench.marks.click = performance.now(); document.querySelector('#rpl-list button').click();");
  const m = await waitUntil(driver, 'const m = window.__bench.marks; return m.frame ? m : false;', { timeout: 120000, message: 'the first frame' });
  const after = memory(pid);
  const failed = await driver.executeScript("const j = document.getElementById('rpl-job'); return j.hidden ? '' : j.textContent;");
  if (failed) throw new Error(failed);

  const s = (a, b) => ((m[b] - m[a]) / 1000).toFixed(2);
  console.log(`download: ${s('download0', 'download1')} s (${(bytes.length / MB / ((m.download1 - m.download0) / 1000)).toFixed(0)} MB/s)`);
  console.log(`parse: ${s('parse0', 'parse1')} s (goal < 0.5 s)`);
  console.log(`mount to first frame: ${s('mount0', 'frame')} s`);
  console.log(`Watch to first frame: ${s('click', 'frame')} s`);
  const added = after.peak - before.rss;
  console.log(`web process: ${(before.rss / MB).toFixed(0)} MB before, peak ${(after.peak / MB).toFixed(0)} MB ${since}, ` +
    `${(after.rss / MB).toFixed(0)} MB with the viewer open`);
  console.log(`peak memory for the replay: ${(added / MB).toFixed(0)} MB = ${(added / bytes.length).toFixed(2)} x the file (goal < 3)`);
} finally {
  await rd.stop();
}
