// The race-server job request against the fake league service's job store over real HTTPS: the
// states a test scripts reach the page as the league web API sends them.
import { test, describe, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startFakeLeague } from '../../fake-league/server.js';
import { httpsFetch } from '../../fake-league/https-fetch.js';
import { ensurePki } from '../../fake-league/pki.js';
import { createJob, planJob, moveJob, addJob, latestJob, jobPolls } from '../../fake-league/routes/jobs.js';
import { createClient } from '../../../src/api/client.js';
import { jobsApi } from '../../../src/api/jobs.js';
import { fakeBridge } from './fakes.js';

let fake;
let pki;
let fetch;

before(async () => {
  pki = ensurePki();
  fake = await startFakeLeague({ pkiDir: pki.dir });
  fetch = httpsFetch(pki.ca);
});
after(async () => {
  await fake.stop();
  fs.rmSync(pki.dir, { recursive: true, force: true });
});
beforeEach(() => fake.reset());

async function signedIn(login) {
  const client = createClient({ fetch, bridge: fakeBridge().bridge, apiHost: `127.0.0.1:${fake.port}` });
  await client.login(login, 'pw', false);
  return jobsApi({ apiRequest: client.apiRequest });
}

function seed() {
  const s = fake.state;
  const ana = s.addUser({ login: 'ana', password: 'pw', name: 'Ana' });
  const bob = s.addUser({ login: 'bob', password: 'pw', name: 'Bob' });
  s.addUser({ login: 'sue', password: 'pw', name: 'Sue', super: true });
  const cup = s.addLeague({ id: 10, name: 'Cup' });
  s.join(ana, cup, { admin: true });
  s.join(bob, cup);
  return { ana, cup };
}

describe('fake race-server jobs', () => {
  test('a planned job walks its steps, one per poll, and is stamped when it finishes', async () => {
    seed();
    planJob(fake.state, { action: 'reboot', message: 'never used for apply' });
    planJob(fake.state, { steps: [{ status: 'sent' }, { status: 'done', message: 'Applied' }] });
    const job = createJob(fake.state, { league: 10, action: 'apply', by: 'Ana' });
    assert.equal(job.status, 'pending');
    const api = await signedIn('ana');
    const seen = [];
    for (let i = 0; i < 3; i++) seen.push(await api.serverJob(job.id));
    assert.deepEqual(seen.map((j) => [j.status, j.message, j.by]), [['sent', '', 'Ana'], ['done', 'Applied', 'Ana'], ['done', 'Applied', 'Ana']]);
    assert.match(seen[2].done, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    assert.equal(seen[0].done, '');
    assert.deepEqual(Object.keys(seen[0]), ['id', 'action', 'status', 'message', 'by', 'done', 'data']);
    assert.equal(jobPolls(fake.state, job.id), 3);
    assert.equal(createJob(fake.state, { league: 10, action: 'reboot' }).message, 'never used for apply');
  });

  test('a test moves a job by hand; the latest job of a league is the last one made', async () => {
    seed();
    const api = await signedIn('ana');
    const first = addJob(fake.state, { league: 10, action: 'apply', status: 'done', done: '2026-12-01 10:00:00' });
    const job = createJob(fake.state, { league: 10, action: 'reboot' });
    assert.equal(latestJob(fake.state, 10), job);
    assert.equal((await api.serverJob(job.id)).status, 'pending');
    moveJob(fake.state, job.id, { status: 'failed', message: 'Server folder missing', data: { x: 1 } });
    const got = await api.serverJob(job.id);
    assert.deepEqual([got.status, got.message, got.data], ['failed', 'Server folder missing', { x: 1 }]);
    assert.equal((await api.serverJob(first.id)).done, '2026-12-01 10:00:00');
  });

  test('only the league admins and super administrators see a job', async () => {
    seed();
    const job = createJob(fake.state, { league: 10, action: 'apply' });
    await assert.rejects((await signedIn('bob')).serverJob(job.id), { status: 403 });
    assert.equal((await (await signedIn('sue')).serverJob(job.id)).id, job.id);
    await assert.rejects((await signedIn('ana')).serverJob(99999), { status: 404, message: 'No such job.' });
  });
});
