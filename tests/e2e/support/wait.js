// Waiting on conditions, not on the clock: end-to-end tests run on busy machines (CI, several
// builds at once), where a page, the app or a fake service can be seconds late. Wait for the
// state that shows the step is done (the page's state, a request seen or answered at a fake, a
// file on disk), with a generous bound that only a broken program reaches.
//
//   import { waitFor, waitForPage, startupChecked, settled, ... } from '../support/wait.js';
//
// waitFor(check, { timeout, interval, message })
//   calls `check()` (sync or async) every `interval` ms (default 100) until it answers a truthy
//   value, and resolves with that value. A check that throws counts as "not yet". After
//   `timeout` ms (default TIMEOUT) rejects with `message` (or the check's text), the last answer
//   and the last error.
// waitForPage(app, fn, { args, timeout, interval, message })
//   the same with `async fn(...args)` run in the page (app.page): for state the page holds
//   (elements, module state). Not resource timing: this web view keeps no entries
//   (performance.getEntriesByType('resource') stays empty), so a page's fetch shows only at the
//   fake that answers it or in what the page does with the answer.
// pageTimersPass(app, ms)
//   resolves once a timer of `ms` set in the page now has fired. Page timers fire in the order
//   of their due times, so every timer of the page due within `ms` (a refresh interval, a
//   notice's hide timer) has run by then, however late the page is. This is the way to show that
//   something periodic did NOT happen: wait for the page's own clock, never for the test's.
// startupChecked(fake, checksBefore = 0)
//   resolves once the update check that the page sends by itself at start-up has been answered
//   by `fake` (a fake league from tests/fake-league/server.js, or anything with
//   `requests(method, path)` whose entries get a `status` when answered): more than
//   `checksBefore` checks seen, all answered. Take counts after this (or count only the paths a
//   test asks for), never every request a fake has seen: start-up's check lands at any moment
//   in the first seconds.
//   The page itself does not say when it has the core's answer; to show that the answer led to
//   nothing (no update bar), make the same call from the page after this and wait for its
//   answer: the core answers calls in the order their replies come in.
// settled(app)
//   resolves once what the page shows has loaded and been painted: fonts, every shown picture
//   and background picture, then two animation frames. Call it before a screenshot.
// storedOnDisk(app, text, timeout)
//   resolves once `text` (e.g. a value written to local storage) is in a file under the app's
//   data folder: the web view writes local storage to disk a moment after a change, so a test
//   that restarts the app to read a value back waits for this first.
//
// TIMEOUT is 60 s: several times what the slowest step takes on a loaded machine under the
// sanitizers, so a wait that runs out means the condition is never coming.
import fs from 'node:fs';
import path from 'node:path';

export const TIMEOUT = 60000;

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(check, { timeout = TIMEOUT, interval = 100, message } = {}) {
  const end = Date.now() + timeout;
  let last;
  let error;
  for (;;) {
    try {
      last = await check();
      error = undefined;
      if (last) return last;
    } catch (e) {
      error = e;
    }
    if (Date.now() >= end) break;
    await pause(interval);
  }
  const what = message || String(check).slice(0, 200);
  const detail = error ? ` (last error: ${error.message || error})` : ` (last answer ${JSON.stringify(last)})`;
  throw new Error(`timed out after ${timeout} ms waiting for ${what}${detail}`);
}

export function waitForPage(app, fn, { args = [], ...options } = {}) {
  return waitFor(() => app.page(fn, ...args), { message: String(fn).slice(0, 200), ...options });
}

export async function pageTimersPass(app, ms) {
  await app.page((wait) => new Promise((r) => setTimeout(r, wait)), ms);
}

export function startupChecked(fake, checksBefore = 0) {
  return waitFor(() => {
    const checks = fake.requests('GET', '/dorvel/latest.json');
    return checks.length > checksBefore && checks.slice(checksBefore).every((e) => e.status !== null);
  }, { message: 'the start-up update check answered at the fake league' });
}

export async function settled(app) {
  await waitForPage(app, async () => {
    if (document.readyState !== 'complete') return false;
    await document.fonts.ready;
    const shown = [...document.querySelectorAll('body *')].filter((e) => e.getClientRects().length > 0);
    const urls = new Set();
    for (const e of shown) {
      if (e instanceof HTMLImageElement && e.currentSrc) urls.add(e.currentSrc);
      for (const m of getComputedStyle(e).backgroundImage.matchAll(/url\("?([^")]+)"?\)/g)) urls.add(m[1]);
    }
    await Promise.all([...urls].map((src) => {
      const img = new Image();
      img.src = src;
      return img.decode().catch(() => {});
    }));
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return true;
  }, { message: 'the page to load and paint' });
}

function filesUnder(dir) {
  const out = [];
  let entries = [];
  try {
    entries = fs.readdirSync(dir, { withFileTypes: true });
  } catch {
    return out;
  }
  for (const e of entries) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) out.push(...filesUnder(p));
    else if (e.isFile()) out.push(p);
  }
  return out;
}

export function storedOnDisk(app, text, timeout = TIMEOUT) {
  const forms = [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')];
  const dir = path.join(app.home, '.local/share/turnpost');
  return waitFor(() => filesUnder(dir).some((f) => {
    try {
      const bytes = fs.readFileSync(f);
      return forms.some((b) => bytes.includes(b));
    } catch {
      return false;
    }
  }), { timeout, message: `${JSON.stringify(text)} written under ${dir}` });
}
