// The resumable upload of a zip in chunks. The league web API's hosting caps the size of one
// request, so a file goes up as a start request, raw parts of it (each a slice of the picked
// file, never the whole file in memory), and a finish request that hands it to the race server.
//
//   const chunkedUpload = chunkedUploader({ apiRequest, fetch, apiBase, token });
//   const finish = await chunkedUpload(startPath, startBody, file, onProgress, signal);
//
// The start and finish requests go through apiRequest; the parts go through fetch with only the
// content type and the bearer token, and take the cancel signal. Rejects with an Error whose
// message is the text to show; a cancel rejects with an UploadCancelled. Every failure after the
// start deletes the upload on the league web API (without waiting for it).

import { ApiError } from '../api/errors.js';

export const RETRY_WAIT_MS = 1500;
export const MAX_TRIES = 5;
export const KEEPS_FAILING = 'The upload keeps failing. Check your connection and try again.';

export class UploadCancelled extends Error {
  constructor() {
    super('The upload was cancelled.');
    this.name = 'UploadCancelled';
  }
}

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function jsonBody(res) {
  try {
    const body = await res.json();
    return body && typeof body === 'object' && !Array.isArray(body) ? body : {};
  } catch {
    return {};
  }
}

// A byte count the league web API can hold of this file: a whole number from 0 to the size.
function validCount(v, size) {
  return Number.isSafeInteger(v) && v >= 0 && v <= size;
}

// What one part's answer means: { offset } to go on from, { refused } (the error to fail with),
// or { failed: true } for a try that did not work. An answer that does not move the offset
// (a success or a conflict naming the offset just sent, a success that goes back) or that names
// no valid count of the file's bytes is a failed try, so a confused server cannot keep the
// upload looping.
export function partOutcome(status, body, offset, size) {
  const received = body ? body.received : undefined;
  if (status >= 200 && status < 300) {
    return validCount(received, size) && received > offset ? { offset: received } : { failed: true };
  }
  if (status === 409) {
    return validCount(received, size) && received !== offset ? { offset: received } : { failed: true };
  }
  if (status < 500) return { refused: ApiError.fromAnswer(status, body) };
  return { failed: true };
}

export function chunkedUploader({ apiRequest, fetch, apiBase, token, sleep = wait }) {
  const uploadPath = (id) => `/admin/track-uploads/${encodeURIComponent(id)}`;

  async function sendPart(id, file, offset, length, signal) {
    const headers = { 'Content-Type': 'application/octet-stream' };
    const t = token();
    if (t) headers.Authorization = `Bearer ${t}`;
    const end = Math.min(file.size, offset + length);
    let outcome;
    try {
      const res = await fetch(`${apiBase}${uploadPath(id)}/chunk?offset=${offset}`, {
        method: 'POST',
        headers,
        body: file.slice(offset, end),
        signal,
      });
      outcome = partOutcome(res.status, await jsonBody(res), offset, file.size);
    } catch {
      // No answer at all (the network, or the cancel).
      outcome = { failed: true };
    }
    // A request that the cancel ended, or whose answer it cut short, ends the upload.
    if (outcome.failed && signal && signal.aborted) throw new UploadCancelled();
    return outcome;
  }

  return async function chunkedUpload(startPath, startBody, file, onProgress, signal) {
    const progress = typeof onProgress === 'function' ? onProgress : () => {};
    const start = await apiRequest(startPath, { method: 'POST', body: JSON.stringify(startBody) });
    const id = start && start.id;
    const chunk = Number(start && start.chunk);
    try {
      let offset = 0;
      let tries = 0;
      while (offset < file.size) {
        const outcome = await sendPart(id, file, offset, chunk, signal);
        if (outcome.refused) throw outcome.refused;
        if (outcome.failed) {
          tries += 1;
          if (tries >= MAX_TRIES) throw new Error(KEEPS_FAILING);
          await sleep(RETRY_WAIT_MS * tries);
          continue;
        }
        offset = outcome.offset;
        tries = 0;
        progress(offset / file.size);
      }
      return await apiRequest(`${uploadPath(id)}/finish`, { method: 'POST' });
    } catch (e) {
      apiRequest(uploadPath(id), { method: 'DELETE' }).catch(() => {});
      throw e;
    }
  };
}
