// The replay viewer playing a 43-car race at 16x in headless Chromium:
// animation frames per second, and the time the viewer spends per frame.
import { startServer, launch } from '../tests/browser/replay/harness.js';
import { generateRace } from '../tests/fixtures/replay/race.js';

const { bytes } = generateRace({ seed: 2, cars: 43, laps: 12, straight: 1000, radius: 1000 / Math.PI, truthFrames: false });
const srv = await startServer({ '/replay.rpy': bytes });
const browser = await launch();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
  await page.goto(srv.url);
  const result = await page.evaluate(async () => {
    // Time every animation-frame callback the viewer registers.
    const work = [];
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (cb) => raf((now) => { const t = performance.now(); cb(now); work.push(performance.now() - t); });
    const r = await fetch('/replay.rpy');
    const rp = NR2003Replay.parse(new Uint8Array(await r.arrayBuffer()));
    const h = ReplayViewer.mount(document.getElementById('host'), rp, { title: 'bench' });
    h.set({ time: 60, names: true });
    document.querySelector('.rv-foot select').value = '16';
    document.querySelector('.rv-foot select').dispatchEvent(new Event('change'));
    await new Promise((ok) => setTimeout(ok, 300));
    const results = [];
    for (const mode of ['whole track', 'following']) {
      if (mode === 'following') h.set({ car: rp.cars.find((c) => !c.pace).number, zoom: 6 });
      h.set({ play: true });
      work.length = 0;
      let frames = 0;
      const t0 = performance.now();
      await new Promise((ok) => { const step = () => { frames++; if (performance.now() - t0 < 5000) raf(step); else ok(); }; raf(step); });
      const secs = (performance.now() - t0) / 1000;
      h.set({ play: false });
      work.sort((a, b) => a - b);
      results.push({ mode, fps: frames / secs, mean: work.reduce((a, b) => a + b, 0) / work.length, p95: work[Math.floor(work.length * 0.95)] });
    }
    return { cars: rp.cars.length, frames: rp.frames, results };
  });
  console.log(`viewer at 16x: ${result.cars} cars (pace car included), ${result.frames} frames, 1280x800, names on`);
  for (const r of result.results) {
    console.log(`  ${r.mode}: ${r.fps.toFixed(1)} frames per second (goal 60); viewer work per frame mean ${r.mean.toFixed(2)} ms, 95th percentile ${r.p95.toFixed(2)} ms`);
  }
} finally {
  await browser.close();
  srv.server.close();
}
