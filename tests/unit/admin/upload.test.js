// The chunked upload against a scripted league web API: each part's answer comes from a list, the
// waits between tries are recorded instead of slept, and the picked file is a stand-in that can
// only be sliced, so reading it whole fails the test.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  chunkedUploader, partOutcome, UploadCancelled, KEEPS_FAILING,
} from '../../../src/admin/upload.js';

const BASE = 'https://api.test/api/v1';

// A picked file of `size` bytes (byte i is i % 251) that only allows slicing.
function pickedFile(size, name = 'tracks.zip') {
  const bytes = Uint8Array.from({ length: size }, (_, i) => i % 251);
  const blob = new Blob([bytes]);
  const whole = () => {
    throw new Error('the whole file was read');
  };
  return {
    name,
    size,
    bytes,
    slices: [],
    slice(a, b) {
      this.slices.push([a, b]);
      return blob.slice(a, b);
    },
    arrayBuffer: whole,
    text: whole,
    stream: whole,
  };
}

// parts: one entry per chunk request, in order: { status, body } | 'network' | 'hang' (waits for
// the cancel) | (call) => one of those. Beyond the list, every part succeeds in full.
function rig({ size = 10, chunk = 4, parts = [], start, finish, onSleep, deleteAnswer } = {}) {
  const file = pickedFile(size);
  const calls = [];
  const requests = [];
  const waits = [];
  let n = 0;
  const apiRequest = async (path, options = {}) => {
    requests.push({ path, method: options.method, body: options.body === undefined ? undefined : JSON.parse(options.body) });
    if (options.method === 'DELETE') return deleteAnswer ? deleteAnswer() : {};
    if (path.endsWith('/finish')) {
      if (finish) return finish();
      return { job: { id: 9, status: 'pending', action: 'track_add' } };
    }
    if (start instanceof Error) throw start;
    return start ?? { id: 'u1', chunk };
  };
  const fetch = async (url, options) => {
    const body = new Uint8Array(await options.body.arrayBuffer());
    const call = { url, method: options.method, headers: options.headers, body, signal: options.signal };
    calls.push(call);
    if (options.signal && options.signal.aborted) throw new DOMException('Aborted', 'AbortError');
    let a = parts[n++];
    if (typeof a === 'function') a = a(call);
    if (a === undefined) {
      const offset = Number(new URL(url).searchParams.get('offset'));
      a = { status: 200, body: { received: offset + body.length } };
    }
    if (a === 'network') throw new TypeError('Load failed');
    if (a === 'hang') {
      return new Promise((_, reject) => {
        options.signal.addEventListener('abort', () => reject(new DOMException('Aborted', 'AbortError')));
      });
    }
    return {
      status: a.status,
      ok: a.status >= 200 && a.status < 300,
      json: async () => (typeof a.body === 'string' ? JSON.parse(a.body) : a.body),
    };
  };
  const sleep = async (ms) => {
    waits.push(ms);
    if (onSleep) onSleep(ms);
  };
  const upload = chunkedUploader({ apiRequest, fetch, apiBase: BASE, token: () => 'tok', sleep });
  const progress = [];
  const controller = new AbortController();
  const run = () => upload('/admin/tracks/20/uploads', { name: file.name, size, set: 'tracks', replace: false },
    file, (p) => progress.push(p), controller.signal);
  const offsets = () => calls.map((c) => Number(new URL(c.url).searchParams.get('offset')));
  const paths = () => requests.map((r) => `${r.method} ${r.path}`);
  return { file, calls, requests, waits, progress, controller, run, offsets, paths };
}

const FINISHED = ['POST /admin/tracks/20/uploads', 'POST /admin/track-uploads/u1/finish'];
const DELETED = ['POST /admin/tracks/20/uploads', 'DELETE /admin/track-uploads/u1'];

describe('chunked upload', () => {
  test('parts in order, each a slice sent unchanged, then the finish answer', async () => {
    const r = rig({ size: 10, chunk: 4 });
    const answer = await r.run();
    assert.deepEqual(answer, { job: { id: 9, status: 'pending', action: 'track_add' } });
    assert.deepEqual(r.offsets(), [0, 4, 8]);
    assert.deepEqual(r.file.slices, [[0, 4], [4, 8], [8, 10]]);
    assert.deepEqual(Buffer.concat(r.calls.map((c) => c.body)), Buffer.from(r.file.bytes));
    assert.deepEqual(r.progress, [0.4, 0.8, 1]);
    assert.deepEqual(r.paths(), FINISHED);
    assert.deepEqual(r.requests[0].body, { name: 'tracks.zip', size: 10, set: 'tracks', replace: false });
    assert.deepEqual(r.waits, []);
  });

  test('a part carries only the content type and the bearer token, and the cancel signal', async () => {
    const r = rig({ size: 3, chunk: 8 });
    await r.run();
    assert.equal(r.calls.length, 1);
    const c = r.calls[0];
    assert.equal(c.url, `${BASE}/admin/track-uploads/u1/chunk?offset=0`);
    assert.equal(c.method, 'POST');
    assert.deepEqual(c.headers, { 'Content-Type': 'application/octet-stream', Authorization: 'Bearer tok' });
    assert.equal(c.signal, r.controller.signal);
  });

  test('a conflict resumes where the league web API is, without counting a try', async () => {
    const r = rig({
      size: 12,
      chunk: 4,
      parts: [undefined, { status: 409, body: { received: 2 } }, undefined, { status: 409, body: { received: 10 } }],
    });
    await r.run();
    assert.deepEqual(r.offsets(), [0, 4, 2, 6, 10]);
    assert.deepEqual(r.progress.map((p) => p * 12), [4, 2, 6, 10, 12]);
    assert.deepEqual(r.waits, []);
    assert.deepEqual(r.paths(), FINISHED);
  });

  test('five failed tries of one part: the waits grow, then the upload is deleted and fails', async () => {
    const r = rig({ size: 10, chunk: 4, parts: [undefined, ...Array(5).fill({ status: 503, body: {} })] });
    await assert.rejects(r.run(), { message: KEEPS_FAILING });
    assert.deepEqual(r.offsets(), [0, 4, 4, 4, 4, 4]);
    assert.deepEqual(r.waits, [1500, 3000, 4500, 6000]);
    assert.deepEqual(r.paths(), DELETED);
    assert.deepEqual(r.progress, [0.4]);
  });

  test('the count starts afresh for every part, and a conflict without a count is a failed try', async () => {
    const fail4 = [{ status: 500, body: {} }, 'network', { status: 409, body: {} }, { status: 502, body: 'nope' }];
    const r = rig({ size: 8, chunk: 4, parts: [...fail4, undefined, ...fail4] });
    await r.run();
    assert.deepEqual(r.offsets(), [0, 0, 0, 0, 0, 4, 4, 4, 4, 4]);
    assert.deepEqual(r.waits, [1500, 3000, 4500, 6000, 1500, 3000, 4500, 6000]);
    assert.deepEqual(r.paths(), FINISHED);
  });

  const refusals = [
    ['413 with the API error', { status: 413, body: { error: 'That file is too big.' } }, 'That file is too big.'],
    ['413 without a body', { status: 413, body: 'not json' }, 'Server said 413'],
    ['404 with an empty error', { status: 404, body: { error: '' } }, 'Server said 404'],
    ['400', { status: 400, body: { error: 'Wrong offset type.' } }, 'Wrong offset type.'],
  ];
  for (const [name, answer, text] of refusals) {
    test(`a refused part fails at once: ${name}`, async () => {
      const r = rig({ size: 10, chunk: 4, parts: [undefined, answer] });
      await assert.rejects(r.run(), { message: text });
      assert.deepEqual(r.offsets(), [0, 4]);
      assert.deepEqual(r.waits, []);
      assert.deepEqual(r.paths(), DELETED);
    });
  }

  // Answers that would otherwise let an upload loop forever or end early.
  const confused = [
    ['a success that does not advance', { status: 200, body: { received: 4 } }],
    ['a success that goes back', { status: 200, body: { received: 1 } }],
    ['a conflict naming the offset sent', { status: 409, body: { received: 4 } }],
    ['a success without received', { status: 200, body: {} }],
    ['a success with received as text', { status: 200, body: { received: '8' } }],
    ['a success past the end of the file', { status: 200, body: { received: 11 } }],
    ['a success with a fraction', { status: 201, body: { received: 6.5 } }],
    ['a conflict past the end of the file', { status: 409, body: { received: 99 } }],
    ['a conflict with a negative count', { status: 409, body: { received: -4 } }],
    ['a success that is not JSON', { status: 200, body: 'ok' }],
  ];
  for (const [name, answer] of confused) {
    test(`a failed try, never a finished upload: ${name}`, async () => {
      const r = rig({ size: 10, chunk: 4, parts: [undefined, ...Array(5).fill(answer)] });
      await assert.rejects(r.run(), { message: KEEPS_FAILING });
      assert.deepEqual(r.offsets(), [0, 4, 4, 4, 4, 4]);
      assert.deepEqual(r.waits, [1500, 3000, 4500, 6000]);
      assert.deepEqual(r.paths(), DELETED);
    });
  }

  test('the last part answered with the file size finishes', async () => {
    const r = rig({ size: 10, chunk: 6, parts: [undefined, { status: 200, body: { received: 10 } }] });
    await r.run();
    assert.deepEqual(r.paths(), FINISHED);
    assert.deepEqual(r.progress, [0.6, 1]);
  });

  test('a cancel during a part ends it at once: no wait, no finish, the upload deleted', async () => {
    const r = rig({
      size: 12,
      chunk: 4,
      parts: [undefined, () => {
        queueMicrotask(() => r.controller.abort());
        return 'hang';
      }],
    });
    await assert.rejects(r.run(), UploadCancelled);
    assert.deepEqual(r.offsets(), [0, 4]);
    assert.deepEqual(r.waits, []);
    assert.deepEqual(r.paths(), DELETED);
  });

  test('a cancel during a wait takes effect at the next part, which fails at once', async () => {
    const r = rig({ size: 12, chunk: 4, parts: [undefined, { status: 503, body: {} }], onSleep: () => r.controller.abort() });
    await assert.rejects(r.run(), UploadCancelled);
    assert.deepEqual(r.offsets(), [0, 4, 4]);
    assert.ok(r.calls[2].signal.aborted);
    assert.deepEqual(r.waits, [1500]);
    assert.deepEqual(r.paths(), DELETED);
  });

  test('a cancel between two parts stops before the next one is answered', async () => {
    const r = rig({
      size: 12,
      chunk: 4,
      parts: [() => {
        r.controller.abort();
        return { status: 200, body: { received: 4 } };
      }],
    });
    await assert.rejects(r.run(), UploadCancelled);
    assert.deepEqual(r.offsets(), [0, 4]);
    assert.deepEqual(r.paths(), DELETED);
  });

  test('a cancel during the finish no longer stops the upload', async () => {
    let r;
    r = rig({
      size: 4,
      chunk: 4,
      finish: async () => {
        r.controller.abort();
        return { job: { id: 3 } };
      },
    });
    assert.deepEqual(await r.run(), { job: { id: 3 } });
    assert.deepEqual(r.paths(), FINISHED);
  });

  test('a failed start sends nothing more', async () => {
    const r = rig({ start: new Error('Only admins can upload.') });
    await assert.rejects(r.run(), { message: 'Only admins can upload.' });
    assert.deepEqual(r.calls, []);
    assert.deepEqual(r.paths(), ['POST /admin/tracks/20/uploads']);
  });

  test('a failed finish deletes the upload and passes its failure on', async () => {
    const r = rig({
      size: 4,
      finish: async () => {
        throw new Error("That zip doesn't hold a track folder.");
      },
    });
    await assert.rejects(r.run(), { message: "That zip doesn't hold a track folder." });
    assert.deepEqual(r.paths(), [...FINISHED, 'DELETE /admin/track-uploads/u1']);
  });

  test('the delete is not waited for, and its failure is ignored', async () => {
    const hung = rig({ size: 4, parts: [{ status: 400, body: { error: 'No.' } }], deleteAnswer: () => new Promise(() => {}) });
    await assert.rejects(hung.run(), { message: 'No.' });
    const failing = rig({ size: 4, parts: [{ status: 400, body: { error: 'No.' } }], deleteAnswer: async () => { throw new Error('gone'); } });
    await assert.rejects(failing.run(), { message: 'No.' });
  });

  test('an empty file goes straight to the finish', async () => {
    const r = rig({ size: 0 });
    await r.run();
    assert.deepEqual(r.calls, []);
    assert.deepEqual(r.paths(), FINISHED);
  });
});

describe('part outcomes', () => {
  const cases = [
    [200, { received: 8 }, 4, 10, { offset: 8 }],
    [204, { received: 10 }, 4, 10, { offset: 10 }],
    [409, { received: 0 }, 4, 10, { offset: 0 }],
    [409, { received: 4 }, 4, 10, { failed: true }],
    [409, null, 4, 10, { failed: true }],
    [500, { received: 8 }, 4, 10, { failed: true }],
    [599, {}, 4, 10, { failed: true }],
  ];
  for (const [status, body, offset, size, want] of cases) {
    test(`${status} ${JSON.stringify(body)} at ${offset} of ${size}`, () => assert.deepEqual(partOutcome(status, body, offset, size), want));
  }
  test('a refusal carries the API error', () => {
    const o = partOutcome(422, { error: 'Bad zip.' }, 0, 10);
    assert.equal(o.refused.message, 'Bad zip.');
    assert.equal(o.refused.status, 422);
  });
});
