// A 200 MB track zip uploaded from the Tracks tab of the real application (test build, under
// Xvfb) to the local fake league service over HTTPS, in the chunks the start answer asks for:
// MB/s, and the memory of the page's web process while it runs (it must stay flat: each part is
// a slice of the picked file). Environment: TURNPOST_BUILD (default build/test), UPLOAD_MB
// (default 200), CHUNK_MB (default 8).
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchApp, buildHosts, ROOT } from '../tests/e2e/support/app.js';
import { startFakeLeague } from '../tests/fake-league/server.js';
import { setTracks } from '../tests/fake-league/routes/tracks.js';
import { uploadsOf } from '../tests/fake-league/routes/uploads.js';
import { signIn, chooseTab, waitUntil, click } from '../tests/e2e/views/support.js';
import { pickFile } from '../tests/e2e/admin/support.js';

const MB = 1048576;
const SIZE_MB = Number(process.env.UPLOAD_MB || 200);
const CHUNK_MB = Number(process.env.CHUNK_MB || 8);
const build = path.resolve(ROOT, process.env.TURNPOST_BUILD || 'build/test');
if (!fs.existsSync(path.join(build, 'core/src/app/turnpost'))) {
  execFileSync('cmake', ['--preset', 'test'], { cwd: ROOT, stdio: 'ignore' });
  execFileSync('cmake', ['--build', '--preset', 'test', '--target', 'turnpost'], { cwd: ROOT, stdio: 'ignore' });
}
execFileSync('bash', [path.join(ROOT, 'tests/pki/make-pki.sh'), path.join(build, 'test-pki')], { stdio: 'ignore' });

// A zip of one stored track file of random bytes, so the zip is as big as the data.
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'turnpost-upload-bench-'));
fs.mkdirSync(path.join(tmp, 'in', 'Big Oval'), { recursive: true });
const data = path.join(tmp, 'in', 'Big Oval', 'big.trk');
const fd = fs.openSync(data, 'w');
const block = Buffer.alloc(4 * MB);
for (let written = 0; written < SIZE_MB * MB; written += block.length) {
  crypto.randomFillSync(block);
  fs.writeSync(fd, block, 0, Math.min(block.length, SIZE_MB * MB - written));
}
fs.closeSync(fd);
fs.writeFileSync(path.join(tmp, 'in', 'Big Oval', 'track.ini'), '[track]\nname=Big Oval\n');
const zip = path.join(tmp, 'big-oval.zip');
execFileSync('zip', ['-q', '-0', '-r', zip, '.'], { cwd: path.join(tmp, 'in') });
fs.rmSync(path.join(tmp, 'in'), { recursive: true, force: true });
const zipSize = fs.statSync(zip).size;
const zipSha = crypto.createHash('sha256').update(fs.readFileSync(zip)).digest('hex');

const port = Number(buildHosts(build).api.split(':').pop());
const fake = await startFakeLeague({ port, pkiDir: path.join(build, 'test-pki') });
// Chunk bodies stay out of the request log, which would otherwise hold the whole file as text.
const trimLog = setInterval(() => {
  fake.log.length = 0;
}, 200);
const st = fake.state;
const user = st.addUser({ login: 'bench', password: 'pw', name: 'Bench' });
st.join(user, st.addLeague({ id: 90, name: 'Bench League' }), { admin: true });
setTracks(st, 90, { serverdir: 'srv-bench', maxZipMb: SIZE_MB + 10, chunk: CHUNK_MB * MB });

// Resident memory in MB of this app's WebKit processes of one kind (found by the app's display).
function rss(app, kind) {
  let total = 0;
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith(kind)) continue;
      if (!fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`DISPLAY=${app.display}`)) continue;
      const m = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (m) total += Number(m[1]) / 1024;
    } catch {
      // the process ended meanwhile
    }
  }
  return total;
}

const app = await launchApp({ build });
try {
  const driver = app.driver;
  await signIn(driver, 'bench', 'pw');
  await chooseTab(driver, 'tracks');
  await waitUntil(driver, "return !document.getElementById('trk-main').hidden;", { message: 'tracks tab' });
  await pickFile(driver, '#trk-file', zip);
  const before = { web: rss(app, 'WebKitWebProces'), net: rss(app, 'WebKitNetworkPr') };
  const peak = { ...before };
  const sampler = setInterval(() => {
    peak.web = Math.max(peak.web, rss(app, 'WebKitWebProces'));
    peak.net = Math.max(peak.net, rss(app, 'WebKitNetworkPr'));
  }, 100);
  const t0 = performance.now();
  await click(driver, '#trk-upload');
  let up;
  for (;;) {
    up = uploadsOf(st).at(-1);
    if (up && up.finished) break;
    await new Promise((r) => setTimeout(r, 20));
  }
  const seconds = (performance.now() - t0) / 1000;
  clearInterval(sampler);
  if (up.sha256() !== zipSha || up.received !== zipSize) throw new Error('the fake did not receive the zip as it is');
  const parts = Math.ceil(zipSize / (CHUNK_MB * MB));
  console.log(`upload: ${(zipSize / MB).toFixed(0)} MB track zip in ${parts} parts of ${CHUNK_MB} MiB over HTTPS: `
    + `${(zipSize / MB / seconds).toFixed(1)} MB/s (${seconds.toFixed(1)} s, start to finish)`);
  console.log(`upload: page (web process) memory ${before.web.toFixed(0)} MB before, peak ${peak.web.toFixed(0)} MB during `
    + `(+${(peak.web - before.web).toFixed(0)} MB); network process ${before.net.toFixed(0)} MB, peak ${peak.net.toFixed(0)} MB`);
} finally {
  clearInterval(trimLog);
  await app.stop();
  await fake.stop();
  fs.rmSync(tmp, { recursive: true, force: true });
}
