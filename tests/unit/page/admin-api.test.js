// The admin console's league web API wrappers: the paths, methods and bodies they send and what
// they take from the answers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createClient } from '../../../src/api/client.js';
import { jobsApi } from '../../../src/api/jobs.js';
import { serverAdminApi } from '../../../src/api/server-admin.js';
import { fakeFetch, fakeBridge, jsonAnswer } from './fakes.js';

const HOST = '127.0.0.1:47443';
const BASE = `https://${HOST}/api/v1`;

function rig(answer) {
  const f = fakeFetch((url) => answer(url.slice(BASE.length)));
  const { apiRequest } = createClient({ fetch: f.fetch, bridge: fakeBridge().bridge, apiHost: HOST });
  const sent = () => f.calls.map((c) => [c.options.method ?? 'GET', c.url.slice(BASE.length), c.options.body ? JSON.parse(c.options.body) : null]);
  return { ...jobsApi({ apiRequest }), ...serverAdminApi({ apiRequest }), sent };
}

test('the requests: paths, methods and bodies', async () => {
  const r = rig(() => jsonAnswer(200, { job: { id: 3 }, installed: { mods: [] } }));
  await r.adminServer(10);
  await r.serverFolder(10, 'Server 2 & co/?');
  await r.saveServer(10, { server_name: 'x' }, true);
  await r.saveServer(10, { server_name: 'y' });
  await r.rebootServer(10);
  await r.serverJob(77);
  assert.deepEqual(r.sent(), [
    ['GET', '/admin/servers/10', null],
    ['GET', '/admin/servers/10/folder?dir=Server%202%20%26%20co%2F%3F', null],
    ['POST', '/admin/servers/10', { settings: { server_name: 'x' }, reboot: true }],
    ['POST', '/admin/servers/10', { settings: { server_name: 'y' }, reboot: false }],
    ['POST', '/admin/servers/10/reboot', null],
    ['GET', '/admin/jobs/77', null],
  ]);
});

test('what the wrappers take from the answers', async () => {
  const answers = [{ job: { id: 5, status: 'sent' }, installed: { mods: ['cup'] } }, {}, { installed: null }];
  for (const [i, want] of [[0, [{ id: 5, status: 'sent' }, { mods: ['cup'] }]], [1, [undefined, null]], [2, [undefined, null]]]) {
    const r = rig(() => jsonAnswer(200, answers[i]));
    assert.deepEqual([await r.serverJob(5), await r.serverFolder(1, 'd')], want);
  }
  const refused = rig(() => jsonAnswer(404, { error: 'No such job.' }));
  await assert.rejects(refused.serverJob(9), { name: 'ApiError', status: 404, message: 'No such job.' });
});
