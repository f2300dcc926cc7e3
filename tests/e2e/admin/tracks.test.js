// The Tracks tab in the real application against the fake league service: the sets with the
// race rotation, the filter, removing tracks and making a day set live through jobs, a chunked
// upload of several parts with a lost answer (a 409 resume) and a 503 on the way, checked byte
// for byte at the fake, a cancel leading to the delete, the local checks, and the league switch.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { moveJob, latestJob } from '../../fake-league/routes/jobs.js';
import { setTracks, tracksOf } from '../../fake-league/routes/tracks.js';
import { planUploadFaults, uploadsOf } from '../../fake-league/routes/uploads.js';
import {
  startRaceDay, signIn, chooseTab, waitUntil, click, type, toastSays, makeZip, answerQuestions, questions, pickFile,
  writeFile, pickLeague, requestsSeen, SHOWN,
} from './support.js';
import { settled } from '../support/wait.js';

const KB = 1024;
const VIEW = `const $ = (id) => document.getElementById(id);
  return {
    sub: $('trk-sub').textContent,
    sets: [...$('trk-sets').children].map((b) => [b.firstChild.textContent, b.lastChild.textContent, b.className]),
    title: $('trk-set-title').textContent, note: $('trk-set-note').textContent,
    warn: $('trk-rot-warn').hidden ? null : $('trk-rot-warn').textContent,
    live: $('trk-make-live').hidden ? null : $('trk-make-live').textContent,
    rows: [...$('trk-list').querySelectorAll('.item')].map((r) => [r.querySelector('.name').textContent,
      r.querySelector('input').disabled, r.querySelector('.tag') ? r.querySelector('.tag').textContent : '']),
    empty: $('trk-list').querySelector('.empty') ? $('trk-list').querySelector('.empty').textContent : null,
    remove: [$('trk-remove').textContent, $('trk-remove').disabled],
    addTo: [...$('trk-upload-set').options].map((o) => o.value + '=' + o.textContent), picked: $('trk-upload-set').value,
  };`;

const tick = (driver, name) => driver.executeScript(
  "const b = [...document.querySelectorAll('#trk-list input')].find((i) => i.value === arguments[0]); b.click();", name);

describe('tracks tab', () => {
  let rd;
  let driver;
  let st;
  let zip;

  before(async () => {
    rd = await startRaceDay();
    driver = rd.app.driver;
    st = rd.fake.state;
    const ada = st.addUser({ login: 'ada', password: 'pw', name: 'Ada' });
    const cup = st.addLeague({ id: 30, name: 'Cup League' });
    const club = st.addLeague({ id: 31, name: 'Club League' });
    const night = st.addLeague({ id: 32, name: 'Night League' });
    st.join(ada, cup, { admin: true });
    st.join(ada, club);
    st.join(ada, night, { admin: true });
    setTracks(st, 30, {
      serverdir: 'srv-cup',
      sets: [
        { key: 'tracks', label: 'Live', live: true, tracks: ['Martinsville', 'bristol', 'Dover', 'Pocono'] },
        { key: 'sat', label: 'Saturday', live: false, tracks: ['Richmond', 'Bristol'] },
      ],
      rotation: ['martinsville', 'Bristol', 'Talladega'],
      maxZipMb: 1,
      chunk: 64 * KB,
    });
    setTracks(st, 32, { serverdir: 'srv-night', known: false });
    // Random bytes so the zip keeps its size: four parts of 64 KiB, the last one short.
    zip = makeZip({
      'Thompson/track.ini': '[track]\nname=Thompson\n',
      'Thompson/thompson.trk': crypto.randomBytes(120 * KB),
      'Lime Rock/track.ini': '[track]\nname=Lime Rock\n',
      'Lime Rock/lime.trk': crypto.randomBytes(80 * KB),
    });
    await signIn(driver, 'ada', 'pw');
    await answerQuestions(driver);
    await chooseTab(driver, 'tracks');
  });

  after(async () => {
    if (rd) await rd.stop();
  });

  test('the live set against the race rotation, and the filter', async () => {
    await waitUntil(driver, "return !document.getElementById('trk-main').hidden;", { message: 'main area' });
    const v = await driver.executeScript(VIEW);
    assert.equal(v.sub, 'Cup League · srv-cup');
    assert.deepEqual(v.sets, [['Live', '4', 'set live on'], ['Saturday', '2', 'set']]);
    assert.equal(v.title, 'Live · 4 tracks');
    assert.equal(v.note, "What the server loads now. Tracks in the race rotation can't be removed.");
    assert.equal(v.warn, 'In the race rotation but not in the live tracks: Talladega. Fix the rotation in the Race Server tab.');
    assert.equal(v.live, null);
    assert.deepEqual(v.rows, [['Martinsville', true, 'in rotation'], ['bristol', true, 'in rotation'], ['Dover', false, ''], ['Pocono', false, '']]);
    assert.deepEqual(v.remove, ['Remove selected', true]);
    assert.deepEqual([v.addTo, v.picked], [['tracks=Live', 'sat=Saturday'], 'tracks']);
    await settled(rd.app);
    await rd.app.screenshot('tracks-tab');
    await type(driver, '#trk-filter', ' DO ');
    await waitUntil(driver, "return document.querySelectorAll('#trk-list .item').length === 1;");
    assert.deepEqual((await driver.executeScript(VIEW)).rows, [['Dover', false, '']]);
    await type(driver, '#trk-filter', 'zzz');
    await waitUntil(driver, "return document.querySelector('#trk-list .empty') !== null;");
    assert.equal((await driver.executeScript(VIEW)).empty, 'No tracks match.');
    await type(driver, '#trk-filter', ' ');
    await waitUntil(driver, "return document.querySelectorAll('#trk-list .item').length === 4;");
  });

  test('removing tracks asks first, then follows the job and reloads quietly', async () => {
    await tick(driver, 'Dover');
    assert.deepEqual((await driver.executeScript(VIEW)).remove, ['Remove 1 selected', false]);
    await tick(driver, 'Pocono');
    assert.deepEqual((await driver.executeScript(VIEW)).remove, ['Remove 2 selected', false]);
    await answerQuestions(driver, [false]);
    await click(driver, '#trk-remove');
    assert.deepEqual(await questions(driver), ['Remove 2 tracks from Live?\n\nRemoved tracks are kept on the race server for 14 days in case you need them back.']);
    assert.equal(rd.fake.requests('POST', '/api/v1/admin/tracks/30/remove').length, 0);
    await tick(driver, 'Pocono');
    await click(driver, '#trk-remove');
    assert.deepEqual(await questions(driver), ['Remove "Dover" from Live?\n\nRemoved tracks are kept on the race server for 14 days in case you need them back.']);
    const [req] = await requestsSeen(rd.fake, 'POST', '/api/v1/admin/tracks/30/remove');
    assert.deepEqual(req.body, { set: 'tracks', tracks: ['Dover'] });
    await waitUntil(driver, SHOWN, { args: ['trk-job'], message: 'job line' });
    assert.equal(await driver.executeScript(SHOWN, 'trk-job'), 'Removing tracks… waiting for the race server to pick it up');
    moveJob(st, latestJob(st, 30).id, { status: 'done', message: 'Removed 1 track.' });
    await toastSays(driver, 'Tracks updated.');
    await waitUntil(driver, "return document.getElementById('trk-set-title').textContent === 'Live · 3 tracks';", { message: 'reloaded' });
    assert.equal(await driver.executeScript(SHOWN, 'trk-job'), '✓ Removed 1 track.');
  });

  test('making a day set live names the rotation tracks it lacks', async () => {
    await click(driver, '#trk-sets button[data-key="sat"]');
    const v = await driver.executeScript(VIEW);
    assert.deepEqual([v.title, v.live, v.warn, v.picked], ['Saturday · 2 tracks', 'Make Saturday live', null, 'sat']);
    assert.equal(v.note, 'Not live. Make it live to race these tracks; the live set goes back to its own day.');
    assert.deepEqual(v.rows, [['Richmond', false, ''], ['Bristol', false, '']]);
    await click(driver, '#trk-make-live');
    assert.deepEqual(await questions(driver), ["Make the Saturday tracks live? The server restarts to load them.\n\nThese race rotation tracks aren't in the Saturday set: martinsville, Talladega. Update the rotation in the Race Server tab afterwards."]);
    const [req] = await requestsSeen(rd.fake, 'POST', '/api/v1/admin/tracks/30/switch');
    assert.deepEqual(req.body, { day: 'sat' });
    await waitUntil(driver, "return (document.getElementById('trk-job').textContent || '').startsWith('Switching the live tracks');");
    moveJob(st, latestJob(st, 30).id, { status: 'failed', message: '' });
    await toastSays(driver, 'The race server could not apply that.');
    await waitUntil(driver, SHOWN, { args: ['trk-job'] });
    assert.equal(await driver.executeScript(SHOWN, 'trk-job'), '✕ Failed.');
    await click(driver, '#trk-sets button[data-key="tracks"]');
  });

  test('an upload in parts survives a lost answer and a 503, and arrives byte for byte', async () => {
    const file = writeFile(rd.root, 'New Tracks.ZIP', zip);
    const before = tracksOf(st, 30).sets[1].tracks.length;
    planUploadFaults(st, { 2: 'lose', 4: { status: 503, body: { error: 'Busy' } } });
    await pickFile(driver, '#trk-file', file);
    await driver.executeScript("const p = document.getElementById('trk-upload-set'); p.value = 'sat'; document.getElementById('trk-replace').checked = true;");
    await click(driver, '#trk-upload');
    const [start] = await requestsSeen(rd.fake, 'POST', '/api/v1/admin/tracks/30/uploads');
    assert.deepEqual(start.body, { name: 'New Tracks.ZIP', size: zip.length, set: 'sat', replace: true });
    const up = uploadsOf(st).at(-1);
    await requestsSeen(rd.fake, 'POST', `/api/v1/admin/track-uploads/${up.id}/finish`);
    const parts = rd.fake.requests('POST', `/api/v1/admin/track-uploads/${up.id}/chunk`);
    assert.deepEqual(parts.map((p) => [Number(p.query.offset), p.status]), [
      [0, 200], [65536, 503], [65536, 409], [131072, 503], [131072, 200], [196608, 200]]);
    for (const p of parts) {
      assert.equal(p.headers['content-type'], 'application/octet-stream');
      assert.match(p.headers.authorization, /^Bearer .+/);
      assert.equal(p.headers['x-turnpost-version'], undefined);
    }
    assert.ok(up.finished && !up.deleted);
    assert.ok(up.bytes().equals(zip), 'the fake holds the zip byte for byte');
    await waitUntil(driver, "return (document.getElementById('trk-job').textContent || '').startsWith('Sending the tracks to the race server');");
    assert.equal(await driver.executeScript("return document.getElementById('trk-file').files.length;"), 0, 'the file box is cleared');
    assert.equal(await driver.executeScript(SHOWN, 'trk-progress'), null);
    assert.equal(await driver.executeScript(SHOWN, 'trk-up-error'), null);
    moveJob(st, latestJob(st, 30).id, { status: 'done', message: 'Unpacked 2 tracks.' });
    await toastSays(driver, 'Tracks updated.');
    const sat = tracksOf(st, 30).sets[1].tracks;
    assert.equal(sat.length, before + 2);
    assert.deepEqual(sat.slice(-2).sort(), ['Lime Rock', 'Thompson']);
    await waitUntil(driver, "return document.querySelector('#trk-sets button[data-key=\"sat\"] .count').textContent === arguments[0];",
      { args: [String(sat.length)], message: 'reloaded' });
  });

  test('cancel during the second part sends the delete, shows no error and keeps the file', async () => {
    const file = writeFile(rd.root, 'again.zip', zip);
    let release;
    planUploadFaults(st, { 2: { hold: new Promise((r) => { release = r; }) } });
    await pickFile(driver, '#trk-file', file);
    await click(driver, '#trk-upload');
    await waitUntil(driver, "return document.getElementById('trk-pct').textContent === 'Uploading… 31%';", { message: 'first part done' });
    const up = uploadsOf(st).at(-1);
    await waitUntil(driver, 'return !document.getElementById("trk-cancel").hidden && document.getElementById("trk-upload").disabled;');
    await settled(rd.app);
    await rd.app.screenshot('tracks-upload');
    await click(driver, '#trk-cancel');
    await requestsSeen(rd.fake, 'DELETE', `/api/v1/admin/track-uploads/${up.id}`);
    release();
    await waitUntil(driver, 'return !document.getElementById("trk-upload").disabled && document.getElementById("trk-cancel").hidden;');
    assert.equal(await driver.executeScript(SHOWN, 'trk-up-error'), null);
    assert.equal(await driver.executeScript("return document.getElementById('trk-file').files.length;"), 1);
    assert.ok(up.deleted && !up.finished);
    assert.equal(rd.fake.requests('POST', `/api/v1/admin/track-uploads/${up.id}/finish`).length, 0);
  });

  test('the local checks refuse before anything is sent', async () => {
    const starts = () => rd.fake.requests('POST', '/api/v1/admin/tracks/30/uploads').length;
    const before = starts();
    const error = () => driver.executeScript(SHOWN, 'trk-up-error');
    await pickFile(driver, '#trk-file', writeFile(rd.root, 'notes.txt', 'hi'));
    await click(driver, '#trk-upload');
    assert.equal(await error(), 'Pick a .zip file first.');
    await pickFile(driver, '#trk-file', writeFile(rd.root, 'BIG.ZIP', Buffer.alloc(1048577)));
    await click(driver, '#trk-upload');
    assert.equal(await error(), 'Track zips can be up to 1 MB.');
    await driver.executeScript("document.getElementById('trk-file').value = '';");
    await click(driver, '#trk-upload');
    assert.equal(await error(), 'Pick a .zip file first.');
    assert.equal(starts(), before);
  });

  test('an upload that ends after another league was picked shows nothing there', async () => {
    let release;
    planUploadFaults(st, { 1: { hold: new Promise((r) => { release = r; }) } });
    await pickFile(driver, '#trk-file', writeFile(rd.root, 'late.zip', zip));
    await click(driver, '#trk-upload');
    await waitUntil(driver, 'return document.getElementById("trk-upload").disabled;');
    const up = await (async () => {
      await requestsSeen(rd.fake, 'POST', '/api/v1/admin/tracks/30/uploads', 3);
      return uploadsOf(st).at(-1);
    })();
    await pickLeague(driver, 32);
    await waitUntil(driver, SHOWN, { args: ['trk-none'], message: 'night league loaded' });
    assert.equal(await driver.executeScript(SHOWN, 'trk-none'), "The race server hasn't sent its track list yet. Try Refresh in a minute.");
    assert.equal(await driver.executeScript(SHOWN, 'trk-sub'), 'Night League');
    release();
    await requestsSeen(rd.fake, 'POST', `/api/v1/admin/track-uploads/${up.id}/finish`);
    await waitUntil(driver, 'return !document.getElementById("trk-upload").disabled;');
    assert.equal(await driver.executeScript(SHOWN, 'trk-job'), null);
    assert.equal(await driver.executeScript("return document.getElementById('trk-up-error').hidden;"), true);
    await pickLeague(driver, 31);
    await waitUntil(driver, "return document.getElementById('trk-none').textContent === \"Only Club League's admins can manage its tracks.\";");
    assert.equal(await driver.executeScript(SHOWN, 'trk-main'), null);
    await pickLeague(driver, 30);
    await waitUntil(driver, SHOWN, { args: ['trk-main'] });
    // The league's latest job shows quietly, with who started it and when it finished.
    await waitUntil(driver, SHOWN, { args: ['trk-job'] });
    assert.match(await driver.executeScript(SHOWN, 'trk-job'), /^Sending the tracks to the race server and unpacking them… waiting for the race server to pick it up$/);
  });

  test('signing out cancels the upload under way, and the next sign-in starts on a blank tab', async () => {
    let release;
    planUploadFaults(st, { 1: { hold: new Promise((r) => { release = r; }) } });
    const starts = rd.fake.requests('POST', '/api/v1/admin/tracks/30/uploads').length;
    await pickFile(driver, '#trk-file', writeFile(rd.root, 'bye.zip', zip));
    await click(driver, '#trk-upload');
    await requestsSeen(rd.fake, 'POST', '/api/v1/admin/tracks/30/uploads', starts + 1);
    const up = uploadsOf(st).at(-1);
    await click(driver, '#logout');
    await waitUntil(driver, "return !document.getElementById('view-login').hidden;", { message: 'signed out' });
    await requestsSeen(rd.fake, 'DELETE', `/api/v1/admin/track-uploads/${up.id}`);
    release();
    // The sign-out has ended the session at the league web API before the views reset, so the
    // delete comes too late to be taken; the upload never finishes.
    assert.ok(!up.finished);
    const blank = await driver.executeScript(`const $ = (id) => document.getElementById(id);
      return [$('trk-sub').textContent, $('trk-main').hidden, $('trk-job').hidden, $('trk-sets').children.length,
        $('trk-file').files.length, $('trk-progress').hidden, $('trk-upload').disabled];`);
    assert.deepEqual(blank, ['', true, true, 0, 0, true, false]);
  });
});
