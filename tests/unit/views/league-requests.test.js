// The League Finder and Account requests: the path, method and body each sends, and what each
// resolves with.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { finderApi } from '../../../src/api/finder.js';
import { accountApi } from '../../../src/api/account.js';

function recorder(answer) {
  const sent = [];
  const apiRequest = async (path, options = {}) => {
    sent.push({ path, method: options.method ?? 'GET', body: options.body === undefined ? undefined : JSON.parse(options.body) });
    return answer;
  };
  return { sent, api: { ...finderApi({ apiRequest }), ...accountApi({ apiRequest }) } };
}

const BETA = { link: 'https://x/latest', testers: [] };
const cases = [
  ['finder', (a) => a.finder(), { leagues: [{ id: 1 }] }, { path: '/finder', method: 'GET' }, [{ id: 1 }]],
  ['finder without leagues', (a) => a.finder(), {}, { path: '/finder', method: 'GET' }, []],
  ['applyLeague', (a) => a.applyLeague(7, ''), { ok: true }, { path: '/leagues/7/apply', method: 'POST', body: { note: '' } }, undefined],
  ['updateMe', (a) => a.updateMe({ display_name: 'A', driver_name: 'B' }), { user: { name: 'A' } },
    { path: '/me', method: 'PATCH', body: { display_name: 'A', driver_name: 'B' } }, { name: 'A' }],
  ['changeEmail', (a) => a.changeEmail('a@x', 'pw'), { message: 'Check your mail.' },
    { path: '/me/email', method: 'POST', body: { email: 'a@x', password: 'pw' } }, 'Check your mail.'],
  ['changePassword', (a) => a.changePassword('old', 'newer-pass'), {},
    { path: '/me/password', method: 'POST', body: { current: 'old', new: 'newer-pass' } }, undefined],
  ['mySupport', (a) => a.mySupport(), { donations: [{ amount: 1 }] }, { path: '/me/support', method: 'GET' }, [{ amount: 1 }]],
  ['betaTesters', (a) => a.betaTesters(), BETA, { path: '/admin/beta', method: 'GET' }, BETA],
  ['addBetaTester with an empty name', (a) => a.addBetaTester(''), BETA, { path: '/admin/beta', method: 'POST', body: { who: '' } }, BETA],
  ['removeBetaTester', (a) => a.removeBetaTester(12), BETA, { path: '/admin/beta/12', method: 'DELETE' }, BETA],
];

for (const [name, call, answer, request, want] of cases) {
  test(name, async () => {
    const r = recorder(answer);
    assert.deepEqual(await call(r.api), want);
    assert.deepEqual(r.sent, [{ body: undefined, ...request }]);
  });
}
