// The page bridge: commands answer JSON, raw bytes or an error text; progress channels deliver in
// order before the reply; unknown names and bad arguments get the bridge's texts. Uses the
// commands that only the test build registers, through the page's bridge module.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, buildHosts } from './support/app.js';

let app;
before(async () => {
  app = await launchApp();
});
after(async () => {
  await app?.stop();
});

// Calls a command through src/bridge.js in the page; answers { ok, value, type } with the
// rejection's own type for failures.
const call = (name, args) =>
  app.page(async (n, a) => {
    const { invoke } = await import('/bridge.js');
    try {
      const value = await invoke(n, a);
      if (value instanceof ArrayBuffer) return { ok: true, type: 'bytes', value: Array.from(new Uint8Array(value)) };
      return { ok: true, type: typeof value, value };
    } catch (e) {
      return { ok: false, type: typeof e, value: typeof e === 'string' ? e : String(e) };
    }
  }, name, args);

test('a command answers JSON', async () => {
  const text = 'Grüße "quoted" \\ ✓ 🏁';
  assert.deepEqual(await call('test_echo', { text }), { ok: true, type: 'string', value: text });
  assert.deepEqual(await call('test_echo', { text: '' }), { ok: true, type: 'string', value: '' });
  assert.deepEqual(await call('test_echo', { text: 'x', extra: [1, 2] }), { ok: true, type: 'string', value: 'x' });
});

test('a command answers raw bytes, zero bytes included', async () => {
  const empty = await call('test_bytes', { count: 0 });
  assert.deepEqual(empty, { ok: true, type: 'bytes', value: [] });
  const some = await call('test_bytes', { count: 1000 });
  assert.equal(some.type, 'bytes');
  assert.deepEqual(some.value, Array.from({ length: 1000 }, (_, i) => (i * 7 + 3) & 255));

  // A large reply arrives whole.
  const big = await app.page(async () => {
    const { invoke } = await import('/bridge.js');
    const bytes = new Uint8Array(await invoke('test_bytes', { count: 8 * 1024 * 1024 }));
    let bad = 0;
    for (let i = 0; i < bytes.length; i += 4099) if (bytes[i] !== ((i * 7 + 3) & 255)) bad++;
    return { length: bytes.length, bad, last: bytes[bytes.length - 1] };
  });
  assert.deepEqual(big, { length: 8 * 1024 * 1024, bad: 0, last: ((8 * 1024 * 1024 - 1) * 7 + 3) & 255 });
});

test('a failure rejects with the error text itself', async () => {
  const text = 'That car file is too big (max 50 MB).';
  assert.deepEqual(await call('test_fail', { text }), { ok: false, type: 'string', value: text });
  // A body that throws still answers, from its task.
  assert.deepEqual(await call('test_throw', {}), { ok: false, type: 'string', value: 'Internal error in test_throw: test fault' });
});

test('unknown names and unreadable arguments get the bridge texts', async () => {
  const cases = [
    ['no_such_command', {}, 'Command no_such_command not found'],
    ['Test_echo', { text: 'a' }, 'Command Test_echo not found'],
    ['test_echo ', { text: 'a' }, 'Command test_echo  not found'],
    ['test_echo', {}, 'Command test_echo: argument text is missing'],
    ['test_echo', { text: null }, 'Command test_echo: argument text must be a string, but got null'],
    ['test_bytes', { count: 2.5 }, 'Command test_bytes: argument count must be an integer from 0 to 4294967295, but got the number 2.5'],
    ['test_slow', { steps: 1, delayMs: 1, progress: 5 }, 'Command test_slow: argument progress'],
    ['test_slow', { steps: 1, delayMs: 1, progress: '5' }, 'Command test_slow: argument progress'],
  ];
  for (const [name, args, text] of cases) {
    const r = await call(name, args);
    assert.equal(r.ok, false, name);
    assert.equal(r.type, 'string', name);
    assert.ok(r.value.startsWith(text), `${name}: ${r.value}`);
  }
  const raw = await app.page(async () => {
    try {
      await window.__TURNPOST__.invoke('test_echo', new Uint8Array([1, 2, 3]));
      return 'answered';
    } catch (e) {
      return e;
    }
  });
  assert.equal(raw, 'Command test_echo: argument text can\'t be read: the call carried raw bytes instead of a JSON object');
});

test('progress messages arrive in order, each before the reply', async () => {
  const events = await app.page(async () => {
    const { invoke, channel } = await import('/bridge.js');
    const log = [];
    const a = channel((m) => log.push(['a', m.done, m.total]));
    const b = channel((m) => log.push(['b', m.done, m.total]));
    const serialised = JSON.stringify({ progress: a });
    const replies = await Promise.all([
      invoke('test_slow', { steps: 6, delayMs: 15, progress: a }).then((v) => log.push(['a-reply', v])),
      invoke('test_slow', { steps: 3, delayMs: 25, progress: b }).then((v) => log.push(['b-reply', v])),
    ]);
    return { log, serialised, ids: [a.id, b.id], replies: replies.length };
  });
  assert.equal(events.serialised, JSON.stringify({ progress: `__turnpost_channel__:${events.ids[0]}` }));
  const of = (who) => events.log.filter((e) => e[0] === who || e[0] === `${who}-reply`);
  assert.deepEqual(of('a'), [...[1, 2, 3, 4, 5, 6].map((i) => ['a', i, 6]), ['a-reply', 6]]);
  assert.deepEqual(of('b'), [...[1, 2, 3].map((i) => ['b', i, 3]), ['b-reply', 3]]);
});

test('the shell answers the running version', async () => {
  const versions = await app.page(async () => {
    const { runningVersion, hosts } = await import('/bridge.js');
    return { shell: await window.__TURNPOST__.version(), module: await runningVersion(), hosts: hosts() };
  });
  assert.deepEqual(versions, { shell: '0.2.28', module: '0.2.28', hosts: buildHosts(app.build) });
});

test('the page interface cannot be replaced by the page', async () => {
  const kept = await app.page(() => {
    const before = window.__TURNPOST__;
    try {
      window.__TURNPOST__ = { invoke: () => 'fake' };
    } catch {
      // strict code throws; either way it stays
    }
    return window.__TURNPOST__ === before && Object.isFrozen(before);
  });
  assert.equal(kept, true);
});
