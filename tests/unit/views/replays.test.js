import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  niceTrack, savedText, countText, sizeText, noteText, notAdmin, listOf, downloadText, viewerTitle, watchSteps,
  NO_REPLAYS, DOWNLOADING, READING,
} from '../../../src/rules/replays.js';
import { when } from '../../../src/rules/text.js';

describe('list cells', () => {
  const tracks = [
    ['bristol', 'Bristol'],
    ['bristol_night', 'Bristol Night'],
    ['daytona_2003_road', 'Daytona 2003 Road'],
    ['1st_turn', '1st Turn'],
    ['lime-rock', 'Lime-Rock'],
    ['été__oval', 'Été  Oval'],
    ['', '?'],
    [undefined, '?'],
    ['_', '?'],
  ];
  for (const [raw, want] of tracks) test(`track ${JSON.stringify(raw)}`, () => assert.equal(niceTrack(raw), want));

  test('cars and laps: a number, or a dash for 0 and missing', () => {
    assert.deepEqual([43, 0, undefined, null, '12', 'x'].map(countText), ['43', '—', '—', '—', '12', '—']);
  });

  test('size in MB with one decimal', () => {
    assert.equal(sizeText(95334768), '90.9 MB');
    assert.equal(sizeText(0), '0.0 MB');
  });

  test('saved this year: month, day and time; earlier: the date with its year', () => {
    const now = new Date(2026, 11, 19, 9, 0);
    const thisYear = new Date(2026, 2, 7, 21, 5).getTime() / 1000;
    const lastYear = new Date(2025, 11, 31, 23, 59).getTime() / 1000;
    assert.equal(savedText(thisYear, { now, locale: 'en-US' }), 'Mar 7, 09:05 PM');
    assert.equal(savedText(thisYear, { now, locale: 'en-US' }), when(thisYear, 'en-US'));
    assert.equal(savedText(lastYear, { now, locale: 'en-US' }), 'Dec 31, 2025');
    assert.equal(savedText(lastYear, { now, locale: 'en-GB' }), '31 Dec 2025');
  });

  test('the note speaks of keepDays, or 60 days without it', () => {
    assert.match(noteText(14), /deleted after 14 days\.$/);
    for (const k of [undefined, 0, null, 'x']) assert.match(noteText(k), /deleted after 60 days\.$/);
    assert.ok(noteText(7).startsWith('Watch opens the replay here: a map of the track with every car'));
  });

  test('texts with names', () => {
    assert.equal(notAdmin('Thursday Cup'), "Only Thursday Cup's admins can watch its server's replays.");
    assert.equal(viewerTitle('Cup', new Date(2026, 0, 2, 3, 4).getTime() / 1000, 'en-GB'), 'Cup · 2 Jan, 03:04');
    assert.ok(NO_REPLAYS.startsWith("This server hasn't saved any replays."));
  });

  test('download progress is a rounded percentage, never over 100', () => {
    assert.deepEqual([0, 0.004, 0.5, 0.996, 1, 1.7].map(downloadText),
      ['0%', '0%', '50%', '100%', '100%', '100%'].map((p) => `Downloading the replay… ${p}`));
  });

  test('a list job without files is an empty list', () => {
    assert.deepEqual(listOf({ status: 'done', data: { keepDays: 30 } }), { files: [], keepDays: 30 });
    assert.deepEqual(listOf({ status: 'done' }), { files: [], keepDays: undefined });
    assert.deepEqual(listOf({ data: { files: [{ name: 'a' }] } }).files, [{ name: 'a' }]);
  });
});

// A scripted Watch: each step records itself; `over` names steps after which the Watch stops
// counting (another league picked, signed out).
function rig({ fetchAnswer = { ready: true }, results = { rows: [] }, bytes = new Uint8Array([1, 2]), progress = [], failAt, over } = {}) {
  const log = [];
  let alive = true;
  const step = (name, fn) => async (...args) => {
    log.push(name);
    if (failAt === name) throw new Error(`${name} failed`);
    const v = await fn(...args);
    if (over === name) alive = false;
    return v;
  };
  const steps = {
    fetch: step('fetch', () => fetchAnswer),
    waitJob: step('waitJob', (job) => ({ ...job, status: 'done' })),
    results: () => {
      log.push('results');
      return Promise.resolve(results);
    },
    file: step('file', (onProgress) => {
      for (const p of progress) onProgress(p);
      return bytes;
    }),
    parse: (b) => {
      log.push('parse');
      if (failAt === 'parse') throw new Error('Not an NR2003 replay (.rpy) file');
      return { parsed: b.length };
    },
    status: (t) => log.push(`status ${t}`),
    sleep: step('sleep', () => {}),
    live: () => alive,
  };
  return { steps, log };
}

describe('a Watch', () => {
  const file = { name: 'race 1.rpy' };

  test('a replay the service holds goes straight to the download, results alongside', async () => {
    const r = rig({ progress: [0.5, 1] });
    const got = await watchSteps(file, r.steps);
    assert.deepEqual(got, { replay: { parsed: 2 }, results: { rows: [] } });
    assert.deepEqual(r.log, [
      'status Getting race 1.rpy from the race server…', 'fetch', `status ${DOWNLOADING}`, 'results', 'file',
      'status Downloading the replay… 50%', 'status Downloading the replay… 100%', `status ${READING}`, 'sleep', 'parse',
    ]);
  });

  test('a transfer job is waited for before the download', async () => {
    const r = rig({ fetchAnswer: { ready: false, job: { id: 5, status: 'pending' } }, results: null });
    const got = await watchSteps(file, r.steps);
    assert.equal(got.results, null);
    assert.deepEqual(r.log.slice(1, 4), ['fetch', 'waitJob', `status ${DOWNLOADING}`]);
  });

  test('each failure rejects with its own error', async () => {
    for (const at of ['fetch', 'file', 'parse']) {
      const r = rig({ failAt: at });
      await assert.rejects(watchSteps(file, r.steps), at === 'parse' ? /Not an NR2003 replay/ : new RegExp(`${at} failed`));
    }
    const job = rig({ fetchAnswer: { job: { id: 1 } }, failAt: 'waitJob' });
    await assert.rejects(watchSteps(file, job.steps), /waitJob failed/);
    assert.ok(!job.log.includes('file'));
  });

  test('a Watch that stops counting stops where it is, with nothing to show', async () => {
    for (const at of ['fetch', 'waitJob', 'file', 'sleep']) {
      const r = rig({ fetchAnswer: { job: { id: 1 } }, over: at });
      assert.equal(await watchSteps(file, r.steps), null);
      assert.ok(!r.log.includes('parse'), `parsed after ${at}`);
    }
  });
});
