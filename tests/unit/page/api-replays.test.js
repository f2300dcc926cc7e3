import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { replaysApi, readReplayBody, growingBuffer, TOO_BIG, BROKE_OFF, MAX_REPLAY_BYTES } from '../../../src/api/replays.js';

const BASE = 'https://127.0.0.1:47443/api/v1';

// A body that sends `chunks` (Uint8Arrays) and then ends, or breaks with `error` after them.
function streamOf(chunks, { error } = {}) {
  let i = 0;
  return new ReadableStream({
    pull(controller) {
      if (i < chunks.length) controller.enqueue(chunks[i++]);
      else if (error) controller.error(error);
      else controller.close();
    },
  });
}

function answer(chunks, { status = 200, length, error, headers = {} } = {}) {
  const h = new Headers(headers);
  if (length !== undefined) h.set('Content-Length', String(length));
  return new Response(streamOf(chunks, { error }), { status, headers: h });
}

const bytes = (n, seed = 1) => Uint8Array.from({ length: n }, (_, i) => (i * 31 + seed) & 255);
const split = (b, size) => Array.from({ length: Math.ceil(b.length / size) }, (_, i) => b.subarray(i * size, (i + 1) * size));

function rig({ res, apiAnswers = {}, resultsLimitMs } = {}) {
  const calls = [];
  const api = replaysApi({
    base: BASE,
    token: () => 'tok-9',
    resultsLimitMs,
    fetch: async (url, options) => {
      calls.push({ url, options });
      return typeof res === 'function' ? res(url, options) : res;
    },
    apiRequest: async (path, options = {}) => {
      calls.push({ path, options });
      const a = apiAnswers[path.split('?')[0]];
      return typeof a === 'function' ? a(options) : a;
    },
  });
  return { api, calls };
}

describe('replayFile', () => {
  test('sends only the bearer token to the encoded file address', async () => {
    const r = rig({ res: answer([bytes(3)], { length: 3 }) });
    await r.api.replayFile(7, 'race #1 & more.rpy');
    assert.equal(r.calls[0].url, `${BASE}/admin/replays/7/file?name=race%20%231%20%26%20more.rpy`);
    assert.deepEqual(r.calls[0].options.headers, { Authorization: 'Bearer tok-9' });
  });

  const failures = [
    ['an error body', { status: 403, json: { error: 'Only league admins can do that.', beta: false } }, 'Only league admins can do that.'],
    ['JSON without an error', { status: 404, json: { ok: false } }, 'Server said 404'],
    ['a body that is not JSON', { status: 502, text: '<html>Bad gateway</html>' }, 'Server said 502'],
    ['an empty body', { status: 500, text: '' }, 'Server said 500'],
  ];
  for (const [name, a, want] of failures) {
    test(`a failed answer with ${name}`, async () => {
      const body = a.json ? JSON.stringify(a.json) : a.text;
      const r = rig({ res: new Response(body, { status: a.status }) });
      await assert.rejects(r.api.replayFile(1, 'x.rpy'), (e) => e.message === want && e.status === a.status);
    });
  }

  test('an announced length: progress after every chunk, exactly the file', async () => {
    const file = bytes(1000);
    const seen = [];
    const r = rig({ res: answer(split(file, 250), { length: 1000 }) });
    const got = await r.api.replayFile(1, 'a.rpy', (p) => seen.push(p));
    assert.deepEqual(seen, [0.25, 0.5, 0.75, 1]);
    assert.deepEqual(got, file);
    assert.equal(got.buffer.byteLength, 1000);
  });

  test('a compressed transfer, longer than its announced length, keeps every byte', async () => {
    const file = bytes(5000, 3);
    const seen = [];
    const r = rig({ res: answer(split(file, 1024), { length: 1200 }) });
    const got = await r.api.replayFile(1, 'a.rpy', (p) => seen.push(p));
    assert.deepEqual(got, file);
    assert.equal(seen.length, 5);
    assert.ok(seen.every((p) => p <= 1));
    assert.equal(seen.at(-1), 1);
  });

  for (const [name, length] of [['no length', undefined], ['a length that is not a number', 'lots'], ['a zero length', 0]]) {
    test(`${name}: no progress, the whole body`, async () => {
      const file = bytes(3 * 1048576 + 17);
      const seen = [];
      const r = rig({ res: answer(split(file, 65536), { length }) });
      const got = await r.api.replayFile(1, 'a.rpy', (p) => seen.push(p));
      assert.deepEqual(seen, []);
      assert.equal(got.length, file.length);
      assert.deepEqual(got, file);
    });
  }

  test('a download that ends short gives the bytes received', async () => {
    const file = bytes(800);
    const r = rig({ res: answer(split(file, 200).slice(0, 3), { length: 800 }) });
    const got = await r.api.replayFile(1, 'a.rpy');
    assert.deepEqual(got, file.subarray(0, 600));
  });

  test('a connection that breaks fails the download, whatever had arrived', async () => {
    const file = bytes(800);
    const broken = new TypeError('Load failed');
    for (const sent of [2, 0]) {
      const r = rig({ res: answer(split(file, 200).slice(0, sent), { length: 800, error: broken }) });
      await assert.rejects(r.api.replayFile(1, 'a.rpy'), { message: BROKE_OFF });
    }
    const whole = { ok: true, status: 200, headers: new Headers(), body: null, arrayBuffer: async () => { throw broken; } };
    await assert.rejects(rig({ res: whole }).api.replayFile(1, 'a.rpy'), { message: BROKE_OFF });
  });

  test('a download given up by its caller fails, whatever arrived', async () => {
    const stop = new AbortController();
    const abort = new DOMException('The operation was aborted.', 'AbortError');
    const res = answer([bytes(10)], { length: 100, error: abort });
    stop.abort();
    await assert.rejects(readReplayBody(res, { announced: 100, signal: stop.signal }), /aborted/);
  });

  test('more than the cap fails with a clear message, announced or not', async () => {
    const announced = answer([bytes(10)], { length: MAX_REPLAY_BYTES + 1 });
    await assert.rejects(rig({ res: announced }).api.replayFile(1, 'a.rpy'), { message: TOO_BIG });
    const unannounced = answer(split(bytes(5000), 1000));
    await assert.rejects(readReplayBody(unannounced, { max: 4096 }), { message: TOO_BIG });
    const growing = answer(split(bytes(5000), 1000), { length: 2000 });
    await assert.rejects(readReplayBody(growing, { announced: 2000, max: 4096 }), { message: TOO_BIG });
    assert.match(TOO_BIG, /more than 1024 MB/);
  });

  test('a body that cannot be read as a stream is taken whole', async () => {
    const file = bytes(300);
    const res = { ok: true, status: 200, headers: new Headers({ 'Content-Length': '300' }), body: null, arrayBuffer: async () => file.buffer };
    const seen = [];
    assert.deepEqual(await rig({ res }).api.replayFile(1, 'a.rpy', (p) => seen.push(p)), file);
    assert.deepEqual(seen, []);
  });

  test('the buffer grows past its first room and ends at the exact length', () => {
    const b = growingBuffer(4, 1 << 20);
    const all = bytes(3000);
    for (const c of split(all, 7)) b.push(c);
    assert.equal(b.length, 3000);
    assert.deepEqual(b.bytes(), all);
    assert.equal(b.bytes().buffer.byteLength, 3000);
  });
});

describe('list, fetch and results', () => {
  test('list answers the job; fetch sends name, size and modified', async () => {
    const job = { id: 3, action: 'replay_list', status: 'pending' };
    const r = rig({ apiAnswers: { '/admin/replays/7/list': { job }, '/admin/replays/7/fetch': { ready: true } } });
    assert.deepEqual(await r.api.replayList(7), job);
    assert.equal(r.calls[0].options.method, 'POST');
    assert.deepEqual(await r.api.replayFetch(7, { name: 'a.rpy', size: 10, modified: 99, track: 'x' }), { ready: true });
    assert.equal(r.calls[1].options.method, 'POST');
    assert.deepEqual(JSON.parse(r.calls[1].options.body), { name: 'a.rpy', size: 10, modified: 99 });
  });

  test('results: the page, or null on none, a failure or the time limit', async () => {
    const page = { rows: [{ finish: 1, car: '07' }] };
    const ok = rig({ apiAnswers: { '/admin/replays/7/results': { results: page } } });
    assert.deepEqual(await ok.api.replayResults(7, 'a b.rpy'), page);
    assert.equal(ok.calls[0].path, '/admin/replays/7/results?name=a%20b.rpy');
    assert.equal(await rig({ apiAnswers: { '/admin/replays/7/results': { results: null } } }).api.replayResults(7, 'a'), null);
    const failing = rig({ apiAnswers: { '/admin/replays/7/results': () => Promise.reject(new Error('Server said 500')) } });
    assert.equal(await failing.api.replayResults(7, 'a'), null);

    let aborted = false;
    const hung = rig({
      resultsLimitMs: 30,
      apiAnswers: {
        '/admin/replays/7/results': (options) => new Promise((resolve, reject) => {
          options.signal.addEventListener('abort', () => {
            aborted = true;
            reject(new DOMException('aborted', 'AbortError'));
          });
        }),
      },
    });
    assert.equal(await hung.api.replayResults(7, 'a'), null);
    assert.ok(aborted, 'the hung request is given up');
  });
});
