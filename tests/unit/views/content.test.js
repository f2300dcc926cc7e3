import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  jobStep, jobText, installText, fetchItems, keyedQueue, contentKey, JOB_DEADLINE_MS, TOO_LONG,
} from '../../../src/rules/content.js';

describe('job polls', () => {
  const cases = [
    ['sent, total unknown', { status: 'sent', total: 0 }, { state: 'waiting', text: 'Packing…' }],
    ['pending, total unknown', { status: 'pending' }, { state: 'waiting', text: 'Waiting…' }],
    ['sending', { status: 'sent', sent: 50, total: 200 }, { state: 'waiting', text: 'Sending 25%' }],
    ['pending with a total', { status: 'pending', sent: 1, total: 3 }, { state: 'waiting', text: 'Sending 33%' }],
    ['done', { status: 'done', sha256: 'ab' }, { state: 'done' }],
    ['failed with a message', { status: 'error', message: 'Disk full' }, { state: 'failed', message: 'Disk full' }],
    ['failed without one', { status: 'lost', message: '' }, { state: 'failed', message: "The race server couldn't send the track." }],
  ];
  for (const [name, job, want] of cases) test(name, () => assert.deepEqual(jobStep(job, 'track', 0, 10), want));
  test('past the deadline', () => assert.deepEqual(jobStep({ status: 'pending' }, 'mod', 11, 10), { state: 'failed', message: TOO_LONG }));
  test('a finished job wins over the deadline', () => assert.deepEqual(jobStep({ status: 'done' }, 'mod', 11, 10), { state: 'done' }));
  test('job text rounds', () => assert.equal(jobText({ status: 'sent', sent: 2, total: 3 }), 'Sending 67%'));
  const inst = [[0, 'Downloading 0%'], [0.456, 'Downloading 46%'], [0.999, 'Downloading 100%'], [1, 'Installing…'], [1.2, 'Installing…']];
  for (const [p, want] of inst) test(`install progress ${p}`, () => assert.equal(installText(p), want));
});

// A scripted league service and core: each content request answers from `answers`, each job poll
// from `jobs[id]` in turn; the install fails for names in `failInstall`.
function rig({ answers, jobs = {}, failInstall = {}, startAt = 0 }) {
  const log = [];
  let clock = startAt;
  const deps = {
    setText: (t) => log.push(['text', t]),
    toast: (t) => log.push(['toast', t]),
    now: () => clock,
    sleep: async (ms) => { clock += ms; },
    contentRequest: async (server, kind, name) => {
      log.push(['request', server, kind, name]);
      const a = answers[`${kind}:${name}`];
      if (a instanceof Error) throw a;
      return a;
    },
    contentJob: async (id) => {
      const list = jobs[id];
      const j = list.length > 1 ? list.shift() : list[0];
      if (j instanceof Error) throw j;
      return j;
    },
    install: async (kind, name, sha, onProgress) => {
      log.push(['install', kind, name, sha]);
      onProgress(0.5);
      onProgress(1);
      if (failInstall[name]) throw failInstall[name];
    },
  };
  return { deps, log, clock: () => clock };
}

const MOD = { kind: 'mod', name: 'Classic_Cup' };
const TRACK = { kind: 'track', name: 'Martinsville' };

describe('fetching items', () => {
  test('ready archive: no polling, asking then downloading', async () => {
    const r = rig({ answers: { 'mod:Classic_Cup': { ready: true, sha256: 'aa' } } });
    await fetchItems(7, [MOD], r.deps);
    assert.deepEqual(r.log, [
      ['text', 'Asking…'], ['request', 7, 'mod', 'Classic_Cup'], ['text', 'Downloading…'],
      ['install', 'mod', 'Classic_Cup', 'aa'], ['text', 'Downloading 50%'], ['text', 'Installing…'],
      ['toast', 'Installed the mod Classic_Cup.'],
    ]);
  });

  test('mod then track through the job states; the done job gives the digest', async () => {
    const r = rig({
      answers: { 'mod:Classic_Cup': { job: 1 }, 'track:Martinsville': { ready: true, sha256: 'tt' } },
      jobs: { 1: [{ status: 'pending' }, { status: 'sent', total: 0 }, { status: 'sent', sent: 50, total: 200 }, { status: 'done', sha256: 'mm' }] },
    });
    await fetchItems(7, [MOD, TRACK], r.deps);
    const texts = r.log.filter((e) => e[0] === 'text').map((e) => e[1]);
    assert.deepEqual(texts, ['Asking…', 'Waiting…', 'Packing…', 'Sending 25%', 'Downloading…', 'Downloading 50%', 'Installing…',
      'Asking…', 'Downloading…', 'Downloading 50%', 'Installing…']);
    assert.deepEqual(r.log.filter((e) => e[0] === 'install').map((e) => e[3]), ['mm', 'tt']);
    assert.deepEqual(r.log.filter((e) => e[0] === 'toast').map((e) => e[1]), ['Installed the mod Classic_Cup.', 'Installed the track Martinsville.']);
    assert.equal(r.clock(), 3 * 2000);
  });

  const failures = [
    ['a failed mod install leaves the track unfetched',
      { answers: { 'mod:Classic_Cup': { ready: true, sha256: 'aa' } }, failInstall: { Classic_Cup: 'The download was damaged. Try again.' } },
      "Couldn't get it: The download was damaged. Try again.", 1],
    ['a request refused by the league web API',
      { answers: { 'mod:Classic_Cup': Object.assign(new Error('No such server'), { status: 404 }) } },
      "Couldn't get it: No such server", 0],
    ['a job that fails without a message',
      { answers: { 'mod:Classic_Cup': { job: 4 } }, jobs: { 4: [{ status: 'sent' }, { status: 'failed' }] } },
      "Couldn't get it: The race server couldn't send the mod.", 0],
    ['a poll that fails', { answers: { 'mod:Classic_Cup': { job: 4 } }, jobs: { 4: [new TypeError('Load failed')] } },
      "Couldn't get it: Load failed", 0],
  ];
  for (const [name, setup, toast, installs] of failures) {
    test(name, async () => {
      const r = rig(setup);
      await fetchItems(7, [MOD, TRACK], r.deps);
      const toasts = r.log.filter((e) => e[0] === 'toast').map((e) => e[1]);
      assert.deepEqual(toasts, [toast]);
      assert.equal(r.log.filter((e) => e[0] === 'install').length, installs);
      assert.equal(r.log.filter((e) => e[0] === 'request' && e[2] === 'track').length, 0);
    });
  }

  test('a job pending for 35 minutes ends at the first poll past the deadline', async () => {
    const r = rig({ answers: { 'track:Martinsville': { job: 2 } }, jobs: { 2: [{ status: 'pending' }] }, startAt: 5 });
    await fetchItems(7, [TRACK], r.deps);
    assert.deepEqual(r.log.at(-1), ['toast', `Couldn't get it: ${TOO_LONG}`]);
    const polls = r.log.filter((e) => e[1] === 'Waiting…').length;
    assert.equal(polls, JOB_DEADLINE_MS / 2000 + 1);
  });
});

describe('keyed queue', () => {
  const gate = () => { let open; const p = new Promise((r) => { open = r; }); return { p, open }; };

  test('same key runs one after the other, other keys side by side', async () => {
    const run = keyedQueue();
    const order = [];
    const g1 = gate();
    const a = run(contentKey('mod', 'Cup'), async () => { order.push('a start'); await g1.p; order.push('a end'); });
    const b = run(contentKey('mod', 'CUP'), async () => { order.push('b start'); });
    const c = run(contentKey('track', 'Cup'), async () => { order.push('c start'); });
    await c;
    assert.deepEqual(order, ['a start', 'c start']);
    g1.open();
    await Promise.all([a, b]);
    assert.deepEqual(order, ['a start', 'c start', 'a end', 'b start']);
  });

  test('a failure passes to its caller and does not block the next', async () => {
    const run = keyedQueue();
    const k = contentKey('mod', 'x');
    await assert.rejects(run(k, async () => { throw new Error('bad zip'); }), /bad zip/);
    assert.equal(await run(k, async () => 5), 5);
  });
});
