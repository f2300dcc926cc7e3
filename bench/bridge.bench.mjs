// The page bridge of the real application (test build, under Xvfb): calls per second for a small
// JSON command, and MB/s for an 8 MB raw-byte reply.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { launchApp, ROOT } from '../tests/e2e/support/app.js';

const build = path.resolve(ROOT, process.env.TURNPOST_BUILD || 'build/test');
if (!fs.existsSync(path.join(build, 'core/src/app/turnpost'))) {
  execFileSync('cmake', ['--preset', 'test'], { cwd: ROOT, stdio: 'ignore' });
  execFileSync('cmake', ['--build', '--preset', 'test', '--target', 'turnpost'], { cwd: ROOT, stdio: 'ignore' });
}

const app = await launchApp({ build });
try {
  const r = await app.page(async () => {
    const { invoke } = await import('/bridge.js');
    // Small JSON command, one call after another, for about two seconds.
    for (let i = 0; i < 50; i++) await invoke('test_echo', { text: 'warm' });
    let calls = 0;
    const start = performance.now();
    while (performance.now() - start < 2000) {
      await invoke('test_echo', { text: 'lap 42' });
      calls++;
    }
    const callsPerSecond = calls / ((performance.now() - start) / 1000);

    // 8 MB raw-byte reply, five times.
    const size = 8 * 1024 * 1024;
    await invoke('test_bytes', { count: size });
    const times = [];
    for (let i = 0; i < 5; i++) {
      const t = performance.now();
      const bytes = await invoke('test_bytes', { count: size });
      if (bytes.byteLength !== size) throw new Error('short reply');
      times.push(performance.now() - t);
    }
    times.sort((a, b) => a - b);
    return { callsPerSecond, bytesMs: times[2], size };
  });
  console.log(`bridge: ${r.callsPerSecond.toFixed(0)} calls/s for a small JSON command (sequential)`);
  console.log(`bridge: ${(r.size / 1e6 / (r.bytesMs / 1000)).toFixed(0)} MB/s for an 8 MB byte reply (median of 5, ${r.bytesMs.toFixed(0)} ms each)`);
} finally {
  await app.stop();
}
