import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  createJobs, jobLook, jobTarget, restartQuestion, SRV_JOB, TRK_JOB, MOD_JOB, JOB_TEXT,
  WAIT_TIMEOUT, WAIT_FAILED, APPLY_FAILED,
} from '../../../src/rules/jobs.js';

const job = (over = {}) => ({ id: 7, action: 'apply', status: 'pending', message: '', by: '', done: '', data: {}, ...over });

describe('job texts', () => {
  const cases = [
    ['pending save', job(), false, { look: 'wait', text: 'Saving to the race server… waiting for the race server to pick it up' }],
    ['sent save', job({ status: 'sent' }), false, { look: 'wait', text: 'Saving to the race server…' }],
    ['sent restart', job({ action: 'reboot', status: 'sent' }), true, { look: 'wait', text: 'Restarting the server…' }],
    ['an action without a text of its own', job({ action: 'replay_list', status: 'sent' }), false,
      { look: 'wait', text: 'The race server is working on it…' }],
    ['an inherited name is no action text', job({ action: 'toString', status: 'sent' }), false,
      { look: 'wait', text: 'The race server is working on it…' }],
    ['done with a message', job({ status: 'done', message: 'Applied 3 settings' }), false, { look: 'ok', text: '✓ Applied 3 settings' }],
    ['done without one', job({ status: 'done' }), false, { look: 'ok', text: '✓ Done.' }],
    ['failed without a message', job({ status: 'error' }), false, { look: 'bad', text: '✕ Failed.' }],
    ['any other status fails', job({ status: 'lost', message: 'Server folder missing' }), false, { look: 'bad', text: '✕ Server folder missing' }],
    ['quiet: who and when', job({ status: 'done', message: 'OK', by: 'Ana', done: '2026-12-19 08:31:45' }), true,
      { look: 'ok', text: '✓ OK (Ana, 12-19 08:31)' }],
    ['quiet without who', job({ status: 'failed', done: '2026-01-02 03:04:05' }), true, { look: 'bad', text: '✕ Failed. (01-02 03:04)' }],
    ['quiet without when: nothing added', job({ status: 'done', by: 'Ana' }), true, { look: 'ok', text: '✓ Done.' }],
    ['announced: nothing added', job({ status: 'done', by: 'Ana', done: '2026-12-19 08:31:45' }), false, { look: 'ok', text: '✓ Done.' }],
  ];
  for (const [name, j, quiet, want] of cases) test(name, () => assert.deepEqual(jobLook(j, quiet), { hidden: false, ...want }));
  test('no job and a replaced job hide the line', () => {
    for (const j of [null, undefined, 'x', job({ status: 'replaced' })]) assert.deepEqual(jobLook(j, false), { hidden: true });
  });
  test('every action has a text', () => {
    assert.deepEqual(Object.keys(JOB_TEXT), ['apply', 'apply_reboot', 'reboot', 'track_add', 'track_remove', 'track_switch',
      'mod_add', 'mod_remove', 'mod_ai', 'ini_read', 'ini_write']);
    assert.equal(JOB_TEXT.ini_write, 'Saving the .ini file and restarting the server…');
  });
  test('targets', () => {
    assert.deepEqual([SRV_JOB, TRK_JOB, MOD_JOB].map((t) => [t.line, t.foot, t.tab, t.success]), [
      ['srv-job', 'srv-job-foot', 'tab-server', 'Race server updated.'],
      ['trk-job', null, 'tab-tracks', 'Tracks updated.'],
      ['mod-job', null, 'tab-mods', 'Mods updated.'],
    ]);
  });
});

// A page of plain objects, a clock whose timers run when the test moves it, and a job request
// whose answers the test hands out one by one.
function rig({ visible = true, servers = [], leagueId = 10, answer = 'yes' } = {}) {
  let clock = 0;
  let timers = [];
  let nextHandle = 1;
  const log = [];
  const pending = [];
  const elements = new Map();
  const page = {
    visible,
    element(id) {
      if (!elements.has(id)) elements.set(id, { id, className: '', textContent: '', hidden: true });
      return elements.get(id);
    },
  };
  const deps = {
    element: page.element,
    tabShows: (id) => { log.push(['tabShows', id]); return page.visible; },
    toast: (t) => log.push(['toast', t]),
    confirm: (t) => { log.push(['confirm', t]); return answer === 'yes'; },
    liveServers: () => servers,
    league: () => (leagueId === null ? null : { id: leagueId }),
    serverJob: (id) => {
      log.push(['poll', id, clock]);
      return new Promise((resolve, reject) => pending.push({ resolve, reject }));
    },
    setTimeout: (fn, ms) => { const h = nextHandle++; timers.push({ h, at: clock + ms, fn }); return h; },
    clearTimeout: (h) => { timers = timers.filter((t) => t.h !== h); },
    now: () => clock,
    sleep: (ms) => new Promise((resolve) => deps.setTimeout(resolve, ms)),
  };
  const flush = () => new Promise((r) => setImmediate(r));
  return {
    ...createJobs(deps),
    page,
    log,
    line: (id) => page.element(id),
    polls: () => log.filter((e) => e[0] === 'poll'),
    toasts: () => log.filter((e) => e[0] === 'toast').map((e) => e[1]),
    timers: () => timers.length,
    async advance(ms) {
      const end = clock + ms;
      for (;;) {
        timers.sort((a, b) => a.at - b.at);
        const t = timers[0];
        if (!t || t.at > end) break;
        timers.shift();
        clock = t.at;
        t.fn();
        await flush();
      }
      clock = end;
      await flush();
    },
    async reply(value) {
      pending.shift().resolve(value);
      await flush();
    },
    async refuse(err = new Error('Server said 502')) {
      pending.shift().reject(err);
      await flush();
    },
    pendingPolls: () => pending.length,
  };
}

const shown = (el) => (el.hidden ? null : `${el.className}|${el.textContent}`);

describe('showJob', () => {
  test('a pending job is polled every 2 s until it is done, then announced once', async () => {
    const r = rig();
    const busy = [];
    const done = [];
    const target = jobTarget({ line: 'l', foot: 'f', tab: 't', success: 'Updated.', busy: (b, j) => busy.push([b, j && j.status]), done: (j) => done.push(j.status) });
    r.showJob(job(), false, target);
    assert.equal(shown(r.line('l')), 'job wait|Saving to the race server… waiting for the race server to pick it up');
    assert.equal(shown(r.line('f')), shown(r.line('l')));
    await r.advance(1999);
    assert.equal(r.polls().length, 0);
    await r.advance(1);
    assert.deepEqual(r.polls(), [['poll', 7, 2000]]);
    await r.reply(job({ status: 'sent' }));
    assert.equal(shown(r.line('l')), 'job wait|Saving to the race server…');
    await r.advance(2000);
    assert.deepEqual(r.polls().map((p) => p[2]), [2000, 4000]);
    await r.reply(job({ status: 'done', message: 'Saved 21 settings', by: 'Ana', done: '2026-12-19 08:31:45' }));
    assert.equal(shown(r.line('l')), 'job ok|✓ Saved 21 settings');
    assert.equal(shown(r.line('f')), 'job ok|✓ Saved 21 settings', 'an announced result shows above the buttons too');
    assert.deepEqual(r.toasts(), ['Updated.']);
    assert.deepEqual(done, ['done']);
    assert.deepEqual(busy, [[true, 'pending'], [true, 'sent'], [false, 'done']]);
    await r.advance(10000);
    assert.equal(r.polls().length, 2, 'a finished job is not polled');
  });

  test('a failed poll shows the job again 3 s later, so the next request comes 5 s after the failed one', async () => {
    const r = rig();
    r.showJob(job({ status: 'sent' }));
    await r.advance(2000);
    await r.refuse();
    assert.equal(shown(r.line('srv-job')), 'job wait|Saving to the race server…', 'the last known state stays');
    await r.advance(4999);
    assert.deepEqual(r.polls().map((p) => p[2]), [2000]);
    await r.advance(1);
    assert.deepEqual(r.polls().map((p) => p[2]), [2000, 7000]);
    await r.reply(job({ status: 'failed' }));
    assert.equal(shown(r.line('srv-job')), 'job bad|✕ Failed.');
    assert.deepEqual(r.toasts(), [APPLY_FAILED]);
  });

  test("a newer showing drops the answer of the older one's poll and stops its timer", async () => {
    const r = rig();
    r.showJob(job({ id: 1 }), false, TRK_JOB);
    await r.advance(2000);
    assert.equal(r.pendingPolls(), 1);
    r.showJob(job({ id: 2, action: 'track_remove', status: 'sent' }), false, TRK_JOB);
    await r.reply(job({ id: 1, status: 'done' }));
    assert.equal(shown(r.line('trk-job')), 'job wait|Removing tracks…');
    assert.deepEqual(r.toasts(), []);
    await r.advance(2000);
    assert.deepEqual(r.polls().map((p) => p[1]), [1, 2]);
    // A failed poll of a job shown before is not retried either.
    r.showJob(null, true, TRK_JOB);
    await r.refuse();
    await r.advance(20000);
    assert.equal(r.polls().length, 2);
    assert.equal(r.timers(), 0);
  });

  test('targets follow their jobs on their own', async () => {
    const r = rig();
    r.showJob(job({ id: 1, action: 'track_add' }), false, TRK_JOB);
    r.showJob(job({ id: 2, action: 'mod_add' }), false, MOD_JOB);
    await r.advance(2000);
    assert.deepEqual(r.polls().map((p) => p[1]), [1, 2]);
    await r.reply(job({ id: 1, action: 'track_add', status: 'done' }));
    await r.reply(job({ id: 2, action: 'mod_add', status: 'sent' }));
    assert.deepEqual(r.toasts(), ['Tracks updated.']);
    assert.equal(shown(r.line('mod-job')), 'job wait|Copying the mod from the library…');
  });

  test('a hidden tab stops the polling at the next tick', async () => {
    const r = rig();
    r.showJob(job({ status: 'sent' }), false, MOD_JOB);
    r.page.visible = false;
    await r.advance(2000);
    assert.deepEqual(r.log.filter((e) => e[0] === 'tabShows'), [['tabShows', 'tab-mods']]);
    assert.equal(r.polls().length, 0);
    assert.equal(r.timers(), 0);
    r.page.visible = true;
    await r.advance(10000);
    assert.equal(r.polls().length, 0, 'following ended; opening the tab shows the latest job again');
  });

  test('a replaced job hides the line, announces nothing and ends the busy state', async () => {
    const r = rig();
    const calls = [];
    const target = jobTarget({ line: 'l', foot: 'f', tab: 't', success: 'x', busy: (b) => calls.push(['busy', b]), done: () => calls.push(['done']) });
    r.showJob(job(), false, target);
    await r.advance(2000);
    await r.reply(job({ status: 'replaced' }));
    assert.equal(r.line('l').hidden, true);
    assert.equal(r.line('f').hidden, true);
    assert.deepEqual(r.toasts(), []);
    assert.deepEqual(calls, [['busy', true], ['busy', false]]);
  });

  test('a poll answer without a job ends as a failed job', async () => {
    const r = rig();
    r.showJob(job({ status: 'sent' }));
    await r.advance(2000);
    await r.reply(undefined);
    assert.equal(shown(r.line('srv-job')), 'job bad|✕ Failed.');
    assert.deepEqual(r.toasts(), [APPLY_FAILED]);
    assert.equal(r.timers(), 0);
  });

  test('quiet: an earlier result shows only at the top, without a notice or the done hook', () => {
    const r = rig();
    const calls = [];
    SRV_JOB.busy = (b, j) => calls.push(['busy', b, j && j.id]);
    SRV_JOB.done = () => calls.push(['done']);
    try {
      r.line('srv-job-foot').hidden = false;
      r.showJob(job({ status: 'done', message: 'Saved', by: 'Ana', done: '2026-12-19 08:31:45' }), true);
      assert.equal(shown(r.line('srv-job')), 'job ok|✓ Saved (Ana, 12-19 08:31)');
      assert.equal(r.line('srv-job-foot').hidden, true);
      assert.deepEqual(r.toasts(), []);
      assert.equal(r.timers(), 0);
      // A busy job shown quietly shows in both lines and is followed.
      r.showJob(job({ id: 8, status: 'sent' }), true);
      assert.equal(shown(r.line('srv-job-foot')), 'job wait|Saving to the race server…');
      assert.equal(r.timers(), 1);
      // No job: both lines hidden, the busy state ends.
      r.showJob(null, true);
      assert.equal(r.line('srv-job').hidden, true);
      assert.equal(r.line('srv-job-foot').hidden, true);
      assert.equal(r.timers(), 0);
      assert.deepEqual(calls, [['busy', false, 7], ['busy', true, 8], ['busy', false, null]]);
    } finally {
      SRV_JOB.busy = null;
      SRV_JOB.done = null;
    }
  });

  test('an announced failure with a message', () => {
    const r = rig();
    r.showJob(job({ status: 'failed', message: 'Port 32000 is taken' }), false, TRK_JOB);
    assert.equal(shown(r.line('trk-job')), 'job bad|✕ Port 32000 is taken');
    assert.deepEqual(r.toasts(), [APPLY_FAILED]);
  });
});

describe('waitJob', () => {
  test('polls every 1.5 s and resolves with the finished job and its data', async () => {
    const r = rig();
    const p = r.waitJob(job({ action: 'ini_read', status: 'pending' }));
    await r.advance(1500);
    await r.reply(job({ action: 'ini_read', status: 'sent' }));
    await r.advance(1500);
    await r.reply(job({ action: 'ini_read', status: 'done', data: { text: '[Dedicated Server]' } }));
    const done = await p;
    assert.deepEqual(done.data, { text: '[Dedicated Server]' });
    assert.deepEqual(r.polls().map((e) => e[2]), [1500, 3000]);
    assert.deepEqual(r.toasts(), []);
    assert.equal(r.line('srv-job').hidden, true, 'nothing is shown');
  });

  test('a job that stays busy fails at the first check past 90 s', async () => {
    const r = rig();
    const p = r.waitJob(job());
    let outcome = null;
    p.catch((e) => { outcome = e; });
    for (let i = 0; i < 60; i++) {
      await r.advance(1500);
      await r.reply(job({ status: 'sent' }));
    }
    assert.equal(outcome, null, 'at 90 s the deadline has not passed');
    await r.advance(1500);
    await r.reply(job({ status: 'sent' }));
    assert.equal(outcome && outcome.message, WAIT_TIMEOUT);
    assert.equal(r.polls().length, 61);
  });

  // The outcome of a wait, caught at once so that a rejection is never left unhandled.
  const outcome = (p) => p.then(() => null, (e) => e);
  const failures = [
    ['failed with its message', job({ status: 'error', message: 'No such file' }), 'No such file'],
    ['failed without one', job({ status: 'error' }), WAIT_FAILED],
    ['replaced', job({ status: 'replaced', message: '' }), WAIT_FAILED],
    ['a poll answer without a job', null, WAIT_FAILED],
  ];
  for (const [name, last, text] of failures) {
    test(name, async () => {
      const r = rig();
      const end = outcome(r.waitJob(job()));
      await r.advance(1500);
      await r.reply(last);
      const e = await end;
      assert.ok(e instanceof Error);
      assert.equal(e.message, text);
    });
  }
  test('no job at all, and a job that failed already, fail without a request', async () => {
    const r = rig();
    await assert.rejects(r.waitJob(undefined), { message: WAIT_FAILED });
    await assert.rejects(r.waitJob(null), { message: WAIT_FAILED });
    await assert.rejects(r.waitJob(job({ status: 'lost', message: 'Gone' })), { message: 'Gone' });
    assert.equal(r.polls().length, 0);
  });
  test('a failed request ends the wait with its own error', async () => {
    const r = rig();
    const end = outcome(r.waitJob(job()));
    await r.advance(1500);
    const err = Object.assign(new Error('Your session has expired. Please sign in again.'), { status: 401 });
    await r.refuse(err);
    assert.equal(await end, err);
  });
});

describe('okToRestart', () => {
  const servers = [
    { league: 10, drivers: 1 }, { league: 11, drivers: 9 }, { league: 10, drivers: 0 }, { league: '10', drivers: 4 },
  ];
  test('drivers are counted on the selected league only', () => {
    assert.equal(rig({ servers }).driversOnServer(), 1);
    assert.equal(rig({ servers: [...servers, { league: 10, drivers: 3 }] }).driversOnServer(), 4);
    assert.equal(rig({ servers, leagueId: 12 }).driversOnServer(), 0);
    assert.equal(rig({ servers, leagueId: null }).driversOnServer(), 0);
    assert.equal(rig({ servers: [{ league: 10 }] }).driversOnServer(), 0);
  });
  test('nobody on the server: yes without a question', () => {
    const r = rig({ servers: [{ league: 11, drivers: 5 }], answer: 'no' });
    assert.equal(r.okToRestart(), true);
    assert.deepEqual(r.log, []);
  });
  const asks = [
    [1, 'yes', true, '1 driver is on the server right now. Restarting disconnects everyone. Restart anyway?'],
    [2, 'no', false, '2 drivers are on the server right now. Restarting disconnects everyone. Restart anyway?'],
  ];
  for (const [n, answer, want, text] of asks) {
    test(`${n} on the server, answered ${answer}`, () => {
      const r = rig({ servers: [{ league: 10, drivers: n }], answer });
      assert.equal(r.okToRestart(), want);
      assert.deepEqual(r.log, [['confirm', text]]);
      assert.equal(restartQuestion(n), text);
    });
  }
});
