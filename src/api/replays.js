// League web API requests of the Replays tab: the race server's replay list and transfer (both
// race-server jobs), the race's results page, and the replay download with progress.
import { ApiError } from './errors.js';

// The most a replay download may hold. The reader takes about eight hours of a full field, well
// under this; anything larger is not a replay the page could show.
export const MAX_REPLAY_BYTES = 1024 * 1048576;
export const TOO_BIG = `This replay is too big to open (more than ${MAX_REPLAY_BYTES / 1048576} MB).`;
export const BROKE_OFF = 'The download broke off before the whole replay arrived. Try again.';
// How long the results page may take; after that the viewer opens without it.
export const RESULTS_LIMIT_MS = 10000;
// The first room for a download whose length was not announced.
const FIRST_ROOM = 1048576;

const seg = (v) => encodeURIComponent(String(v));

// Moves an ArrayBuffer's bytes into one of `length` bytes. Where the page has transfer(), the old
// memory is given up at once rather than left for the garbage collector.
function resized(buf, length) {
  if (typeof buf.buffer.transfer === 'function') return new Uint8Array(buf.buffer.transfer(length));
  const out = new Uint8Array(length);
  out.set(buf.subarray(0, Math.min(length, buf.length)));
  return out;
}

// Gives up a chunk the body reader handed over, once copied: a download's chunks add up to the
// file's size and would otherwise wait for the garbage collector while the replay is read. Only a
// chunk that is its whole buffer is given up.
function release(chunk) {
  const b = chunk.buffer;
  if (typeof b.transfer !== 'function' || chunk.byteOffset !== 0 || chunk.byteLength !== b.byteLength) return;
  try {
    b.transfer(0);
  } catch {
    // Not detachable: the collector takes it.
  }
}

// A byte buffer that grows as chunks arrive, never past `max` (then it throws TOO_BIG).
export function growingBuffer(room, max = MAX_REPLAY_BYTES, tooBig = TOO_BIG) {
  let buf = new Uint8Array(Math.min(Math.max(room, 0), max));
  let n = 0;
  return {
    push(chunk) {
      const need = n + chunk.length;
      if (need > max) throw new Error(tooBig);
      if (need > buf.length) buf = resized(buf, Math.min(max, Math.max(need, buf.length * 2, FIRST_ROOM)));
      buf.set(chunk, n);
      n = need;
    },
    get length() {
      return n;
    },
    // Every byte received, in a buffer of exactly that length.
    bytes() {
      if (n !== buf.length) buf = resized(buf, n);
      return buf;
    },
  };
}

// Reads a download's body. Every byte received is kept: the announced length drives the progress
// only (a compressed transfer is longer than its announced length; one that ends short gives what
// arrived, for the reader to judge). The first room is the announced length, whose untouched
// pages cost no memory; past it the buffer grows. A connection that breaks fails the download.
// onProgress gets received / announced, at most 1, after each chunk when a length was announced.
export async function readReplayBody(res, { announced = 0, max = MAX_REPLAY_BYTES, onProgress, signal } = {}) {
  if (announced > max) {
    if (res.body && typeof res.body.cancel === 'function') res.body.cancel().catch(() => {});
    throw new Error(TOO_BIG);
  }
  const broke = (e) => (signal && signal.aborted ? e : new Error(BROKE_OFF));
  if (!res.body || typeof res.body.getReader !== 'function') {
    let whole;
    try {
      whole = new Uint8Array(await res.arrayBuffer());
    } catch (e) {
      throw broke(e);
    }
    if (whole.length > max) throw new Error(TOO_BIG);
    return whole;
  }
  const reader = res.body.getReader();
  const out = growingBuffer(announced > 0 ? announced : FIRST_ROOM, max);
  for (;;) {
    let step;
    try {
      step = await reader.read();
    } catch (e) {
      // The connection broke. What arrived is not the whole file, and a stream that fails drops
      // the chunks it had queued, so not even that part is known: the download fails.
      throw broke(e);
    }
    if (step.done) break;
    try {
      out.push(step.value);
    } catch (e) {
      reader.cancel().catch(() => {});
      throw e;
    }
    release(step.value);
    if (announced > 0 && typeof onProgress === 'function') onProgress(Math.min(1, out.length / announced));
  }
  return out.bytes();
}

// The announced length of an answer: its Content-Length as a number, 0 when missing or not one.
export function announcedLength(res) {
  const n = Number(res.headers && res.headers.get ? res.headers.get('Content-Length') : NaN);
  return Number.isFinite(n) && n > 0 ? n : 0;
}

export function replaysApi({ apiRequest, fetch, token, base, resultsLimitMs = RESULTS_LIMIT_MS }) {
  return {
    // The race server's job of listing its replays.
    async replayList(leagueId) {
      const answer = await apiRequest(`/admin/replays/${seg(leagueId)}/list`, { method: 'POST' });
      return answer.job;
    },

    // { ready: true } when the league web API holds the replay already, else { job }.
    replayFetch: (leagueId, file) =>
      apiRequest(`/admin/replays/${seg(leagueId)}/fetch`, {
        method: 'POST',
        body: JSON.stringify({ name: file.name, size: file.size, modified: file.modified }),
      }),

    // The race's results page, or null: when it has none, on any failure, and when it takes
    // longer than the time limit (the request is then given up).
    async replayResults(leagueId, name) {
      const stop = new AbortController();
      const timer = setTimeout(() => stop.abort(), resultsLimitMs);
      try {
        const answer = await apiRequest(`/admin/replays/${seg(leagueId)}/results?name=${seg(name)}`, { signal: stop.signal });
        const results = answer && answer.results;
        return results && typeof results === 'object' ? results : null;
      } catch {
        return null;
      } finally {
        clearTimeout(timer);
      }
    },

    // The replay's bytes, with only the bearer token (no JSON type, no version header).
    async replayFile(leagueId, name, onProgress, { signal } = {}) {
      const t = token();
      const headers = t ? { Authorization: `Bearer ${t}` } : {};
      const res = await fetch(`${base}/admin/replays/${seg(leagueId)}/file?name=${seg(name)}`, { headers, signal });
      if (!res.ok) {
        let body = null;
        try {
          body = await res.json();
        } catch {
          body = null;
        }
        throw ApiError.fromAnswer(res.status, body);
      }
      return readReplayBody(res, { announced: announcedLength(res), onProgress, signal });
    },
  };
}
