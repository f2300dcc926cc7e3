// Getting a server's missing mod and track: the league web API brings the archive from the race
// server (a content job), then the desktop core downloads, checks and unpacks it. The steps run
// here against injected functions, so the whole road is testable without a page.
import { errorText, percent } from './text.js';

export const JOB_POLL_MS = 2000;
export const JOB_DEADLINE_MS = 35 * 60000;
export const ASKING = 'Asking…';
export const DOWNLOADING = 'Downloading…';
export const INSTALLING = 'Installing…';
export const TOO_LONG = 'The race server is taking too long. Try again later.';

// What one poll of a content job means: done, failed (with the text to show) or still going
// (with the button text).
export function jobStep(job, kind, now, deadline) {
  const status = job && job.status;
  if (status === 'done') return { state: 'done' };
  if (status !== 'pending' && status !== 'sent') {
    const msg = job && job.message ? String(job.message) : `The race server couldn't send the ${kind}.`;
    return { state: 'failed', message: msg };
  }
  if (now > deadline) return { state: 'failed', message: TOO_LONG };
  return { state: 'waiting', text: jobText(job) };
}

export function jobText(job) {
  const total = Number(job.total) || 0;
  if (total !== 0) return `Sending ${percent((Number(job.sent) || 0) / total)}%`;
  return job.status === 'sent' ? 'Packing…' : 'Waiting…';
}

export function installText(p) {
  return p >= 1 ? INSTALLING : `Downloading ${percent(p)}%`;
}

export function installedToast(item) {
  return `Installed the ${item.kind} ${item.name}.`;
}

export function failedToast(e) {
  return `Couldn't get it: ${errorText(e)}`;
}

// Runs tasks one after another per key; tasks of different keys run side by side. Two fetches of
// the same mod or track would otherwise share the core's temporary archive and staging folder.
export function keyedQueue() {
  const tails = new Map();
  return function run(key, task) {
    const before = tails.get(key) || Promise.resolve();
    const result = before.then(() => task());
    const tail = result.then(() => {}, () => {});
    tails.set(key, tail);
    tail.then(() => { if (tails.get(key) === tail) tails.delete(key); });
    return result;
  };
}

// The key two installs collide on: the kind and the name as the file system compares it (the
// game's file system ignores case).
export function contentKey(kind, name) {
  return `${kind}\n${String(name).toLowerCase()}`;
}

class FetchFailed extends Error {}

// Fetches the items in order. deps: contentRequest(server, kind, name), contentJob(id),
// install(kind, name, sha256, onProgress), setText(text), toast(text), sleep(ms), now().
// Resolves when the fetch has ended; a failure ends it with the toast and leaves later items.
export async function fetchItems(serverId, items, deps) {
  try {
    for (const item of items) {
      deps.setText(ASKING);
      let answer = await deps.contentRequest(serverId, item.kind, item.name);
      if (answer && answer.job !== undefined && answer.job !== null) {
        const deadline = deps.now() + JOB_DEADLINE_MS;
        for (;;) {
          const job = await deps.contentJob(answer.job);
          const step = jobStep(job, item.kind, deps.now(), deadline);
          if (step.state === 'done') { answer = job; break; }
          if (step.state === 'failed') throw new FetchFailed(step.message);
          deps.setText(step.text);
          await deps.sleep(JOB_POLL_MS);
        }
      }
      deps.setText(DOWNLOADING);
      await deps.install(item.kind, item.name, answer.sha256, (p) => deps.setText(installText(p)));
      deps.toast(installedToast(item));
    }
  } catch (e) {
    deps.toast(failedToast(e));
  }
}
