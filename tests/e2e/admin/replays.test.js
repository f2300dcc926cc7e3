// The Replays tab in the real application against the fake league service serving generated
// replays: the list through its job, a Watch through the transfer job with download progress,
// the viewer overlay with the results, downloads without a length, compressed and cut short,
// error answers, a results page that never comes, one Watch at a time, and sign-out or another
// league closing the overlay.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { generateRace } from '../../fixtures/replay/race.js';
import { addReplay, keepReplays } from '../../fake-league/routes/replays.js';
import { planJob, moveJob, latestJob, jobPolls } from '../../fake-league/routes/jobs.js';
import { startRaceDay, signIn, chooseTab, waitUntil, click, textOf } from '../views/support.js';
import { waitFor, settled } from '../support/wait.js';

const LIST = '/api/v1/admin/replays/10/list';
const FETCH = '/api/v1/admin/replays/10/fetch';
const RESULTS = '/api/v1/admin/replays/10/results';
const FILE = '/api/v1/admin/replays/10/file';

const ROWS = `return [...document.querySelectorAll('#rpl-list tr')].map((tr) => [...tr.cells].slice(0, 6)
  .map((td) => (td.children.length ? [...td.children].map((c) => c.textContent).join(' / ') : td.textContent)));`;
const STATUS_OF = `((j) => (j.hidden ? '' : j.className + ': ' + j.textContent))(document.getElementById('rpl-job'))`;
const STATUS = `return ${STATUS_OF};`;
const VIEWER_OPEN = `const v = document.getElementById('replay-view');
  return !v.hidden && v.querySelectorAll('.rv').length === 1;`;
const OVERLAY_CLOSED = `const v = document.getElementById('replay-view');
  return v.hidden && v.childElementCount === 0 && !document.getElementById('view-app').inert;`;

// A gate the fake's delivery waits on; `open()` lets the rest of the file go.
function gate() {
  let open;
  const wait = new Promise((resolve) => { open = resolve; });
  return { wait, open };
}

function watchButton(name) {
  return `[...document.querySelectorAll('#rpl-list tr')].find((tr) => tr.cells[1].textContent.includes(${JSON.stringify(name)})).querySelector('button')`;
}

describe('the Replays tab', () => {
  let rd;
  let driver;
  let fake;
  const race = generateRace({ seed: 3, cars: 10, laps: 4, truthFrames: false }).bytes;
  const thisYear = new Date();
  thisYear.setMonth(0, 2);
  thisYear.setHours(20, 5, 0, 0);
  const modified = Math.floor(thisYear.getTime() / 1000);
  const lastYear = Math.floor(new Date(thisYear.getFullYear() - 1, 10, 9, 14, 30).getTime() / 1000);
  const results = {
    rows: [
      { finish: 1, start: 2, car: '011', driver: 'Driver1 Béla1', laps: 3, led: 2, status: 'Running' },
      { finish: 2, start: 1, car: '12', driver: 'Driver2 Ng2', laps: 3, led: 1, status: 'running' },
      { finish: 8, start: 8, car: '19', driver: 'Driver9 Béla9', laps: 2, led: 0, status: 'Engine' },
    ],
    cautions: 1,
    leadChanges: 2,
    penalties: [],
  };
  const pause = gate();
  const unannounced = gate();
  let noLength;

  before(async () => {
    rd = await startRaceDay();
    driver = rd.app.driver;
    fake = rd.fake;
    const st = fake.state;
    const ana = st.addUser({ login: 'ana', password: 'pw', name: 'Ana' });
    const bob = st.addUser({ login: 'bob', password: 'pw', name: 'Bob' });
    const cup = st.addLeague({ id: 10, name: 'Thursday Night Cup' });
    const club = st.addLeague({ id: 11, name: 'Sunday Club' });
    const empty = st.addLeague({ id: 12, name: 'Quiet League' });
    st.join(ana, cup, { admin: true });
    st.join(ana, club);
    st.join(ana, empty, { admin: true });
    st.join(bob, cup);

    addReplay(st, 10, {
      name: 'race 1.rpy', bytes: race, modified, track: 'bristol_night', mod: 'Classic_CUP', cars: 10, laps: 4, results,
      delivery: { pauseAt: Math.floor(race.length / 2), pause: pause.wait },
    });
    addReplay(st, 10, { name: 'practice.rpy', bytes: race, modified: lastYear, track: 'lime_rock', mod: 'Trucks', cars: 0, held: true,
      delivery: { gzip: true } });
    noLength = addReplay(st, 10, { name: 'nolength.rpy', bytes: race, modified, track: '', held: true,
      delivery: { length: false, pauseAt: 300000, pause: unannounced.wait } });
    addReplay(st, 10, { name: 'short.rpy', bytes: race, modified, track: 'martinsville', held: true,
      delivery: { cutAt: Math.floor(race.length * 0.6) } });
    addReplay(st, 10, { name: 'truncated.rpy', bytes: race.subarray(0, Math.floor(race.length * 0.6)), size: race.length, modified,
      track: 'pocono', held: true });
    addReplay(st, 10, { name: 'slow.rpy', bytes: race, modified, track: 'dover', held: true, results });
    keepReplays(st, 10, 14);

    await signIn(driver, 'ana', 'pw');
    await waitUntil(driver, "return !document.getElementById('nav-replays').hidden;", { message: 'the Replays entry' });
  });

  // Walks the league's latest job, of `action`, from pending through sent to done, each state
  // seen by a poll of the page.
  async function walkJob(action) {
    const job = latestJob(fake.state, 10);
    assert.equal(job.action, action);
    await waitFor(() => jobPolls(fake.state, job.id) >= 1, { message: 'a poll while pending' });
    moveJob(fake.state, job.id, { status: 'sent' });
    const polls = jobPolls(fake.state, job.id);
    await waitFor(() => jobPolls(fake.state, job.id) > polls, { message: 'a poll while sent' });
    moveJob(fake.state, job.id, { status: 'done' });
  }

  after(async () => {
    if (rd) await rd.stop();
  });

  test('the list comes through its job and shows every replay', async () => {
    planJob(fake.state, { action: 'replay_list', steps: [{ status: 'pending' }] });
    await chooseTab(driver, 'replays');
    await waitUntil(driver, `return ${STATUS_OF} === 'job wait: Asking the race server for its replays…';`, { message: 'asking' });
    assert.equal(await textOf(driver, '#rpl-sub'), 'Thursday Night Cup');
    assert.equal(await driver.executeScript("return document.getElementById('rpl-reload').hidden"), true);
    await walkJob('replay_list');
    await waitUntil(driver, "return !document.getElementById('rpl-main').hidden;", { message: 'the table' });
    assert.equal(await driver.executeScript(STATUS), '');
    const rows = await driver.executeScript(ROWS);
    const saved = (t) => new Date(t * 1000).toLocaleString(undefined, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' });
    const mb = `${(race.length / 1048576).toFixed(1)} MB`;
    assert.deepEqual(rows[0], [saved(modified), 'Bristol Night / race 1.rpy', 'Classic_CUP', '10', '4', mb]);
    assert.deepEqual(rows[1].slice(1, 5), ['Lime Rock / practice.rpy', 'Trucks', '—', '—']);
    assert.match(rows[1][0], new RegExp(String(thisYear.getFullYear() - 1)));
    assert.equal(rows[2][1], '? / nolength.rpy');
    assert.equal(rows.length, 6);
    assert.match(await textOf(driver, '#rpl-note'), /deleted after 14 days\.$/);
    assert.equal(await driver.executeScript("return document.getElementById('rpl-reload').hidden"), false);
    assert.equal(fake.requests('POST', LIST).length, 1);
    await settled(rd.app);
    await rd.app.screenshot('replays-list');
  });

  test('another league: not an admin there asks nothing; an empty list says so', async () => {
    const before = fake.requests('POST', '/api/v1/admin/replays/11/list').length;
    await driver.executeScript("const p = document.getElementById('league-pick'); p.value = '11'; p.dispatchEvent(new Event('change'));");
    await waitUntil(driver, "return document.getElementById('rpl-none').textContent === \"Only Sunday Club's admins can watch its server's replays.\" && !document.getElementById('rpl-none').hidden;",
      { message: 'the non-admin line' });
    assert.equal(fake.requests('POST', '/api/v1/admin/replays/11/list').length, before);
    assert.equal(await driver.executeScript("return document.getElementById('rpl-main').hidden && document.getElementById('rpl-job').hidden"), true);

    planJob(fake.state, { action: 'replay_list', steps: [{ status: 'done', data: { keepDays: 30 } }] });
    await driver.executeScript("const p = document.getElementById('league-pick'); p.value = '12'; p.dispatchEvent(new Event('change'));");
    await waitUntil(driver, "return document.getElementById('rpl-none').textContent.startsWith(\"This server hasn't saved any replays.\");",
      { message: 'the no-replays line' });
    assert.equal(await textOf(driver, '#rpl-sub'), 'Quiet League');

    await driver.executeScript("const p = document.getElementById('league-pick'); p.value = '10'; p.dispatchEvent(new Event('change'));");
    await waitUntil(driver, "return document.querySelectorAll('#rpl-list tr').length === 6 && !document.getElementById('rpl-main').hidden;");
  });

  test('Watch: the transfer job, download progress, one Watch at a time, the overlay with the results', async () => {
    planJob(fake.state, { action: 'replay_fetch', steps: [{ status: 'pending' }] });
    const fetches = fake.requests('POST', FETCH).length;
    await driver.executeScript(`${watchButton('race 1.rpy')}.click();`);
    await waitUntil(driver, `return ${STATUS_OF} === 'job wait: Getting race 1.rpy from the race server…';`, { message: 'getting' });
    await waitFor(() => fake.requests('POST', FETCH).length === fetches + 1, { message: 'the fetch request' });
    assert.deepEqual(fake.requests('POST', FETCH).at(-1).body, { name: 'race 1.rpy', size: race.length, modified });
    assert.equal(await driver.executeScript("return [...document.querySelectorAll('#rpl-list button')].every((b) => b.disabled)"), true);
    await walkJob('replay_fetch');

    await waitUntil(driver, `return ${STATUS_OF} === 'job wait: Downloading the replay… 50%';`, { message: 'half the download' });
    await settled(rd.app);
    await rd.app.screenshot('replays-downloading');
    // The results are asked for alongside the download, on a connection of their own.
    await waitFor(() => fake.requests('GET', RESULTS).length > 0, { message: 'the results asked for' });
    assert.equal(fake.requests('GET', RESULTS).length, 1, 'the results are asked for once');
    // A second Watch while this one loads: even a button made clickable again starts nothing.
    await driver.executeScript(`const b = ${watchButton('practice.rpy')}; b.disabled = false; b.click(); b.disabled = true;`);
    assert.equal(fake.requests('POST', FETCH).length, fetches + 1);
    pause.open();

    await waitUntil(driver, VIEWER_OPEN, { message: 'the viewer' });
    assert.equal(fake.requests('GET', FILE).length, 1);
    assert.equal(await driver.executeScript(STATUS), '');
    const head = await textOf(driver, '#replay-view .rv-meta');
    assert.ok(head.endsWith(`Thursday Night Cup · ${new Date(modified * 1000).toLocaleString(undefined, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' })}`), head);
    const tabs = await driver.executeScript("return [...document.querySelectorAll('#replay-view .rv-tabs button')].map((b) => b.textContent)");
    assert.ok(tabs.includes('Results'), JSON.stringify(tabs));
    assert.equal(await driver.executeScript('return document.getElementById("view-app").inert'), true);

    // Play it and let it run a moment of replay time.
    await click(driver, '#replay-view .rv-foot button.rv-primary');
    const clock = await textOf(driver, '#replay-view .rv-clock');
    await waitUntil(driver, 'return document.querySelector("#replay-view .rv-clock").textContent !== arguments[0];', { args: [clock], message: 'playback' });
    // Two minutes on (Shift+Right is a minute), with the field racing, and look at it.
    for (let i = 0; i < 2; i++) {
      await driver.executeScript("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', shiftKey: true, bubbles: true }));");
    }
    await waitUntil(driver, 'return /^2:0\\d/.test(document.querySelector("#replay-view .rv-clock").textContent);', { message: 'two minutes on' });
    await settled(rd.app);
    const shot = await rd.app.screenshot('replays-overlay-playing');
    assert.ok(shot);

    await driver.executeScript("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));");
    await waitUntil(driver, OVERLAY_CLOSED, { message: 'the overlay closed' });
    assert.equal(await driver.executeScript("return [...document.querySelectorAll('#rpl-list button')].every((b) => !b.disabled)"), true);
    assert.equal(fake.requests('POST', FETCH).length, fetches + 1);
  });

  test('downloads sent compressed and without a length open; cut short, they fail clearly', async () => {
    await driver.executeScript(`${watchButton('practice.rpy')}.click();`);
    await waitUntil(driver, VIEWER_OPEN, { message: 'the compressed replay' });
    const asked = fake.requests('GET', FILE).at(-1);
    assert.equal(asked.query.name, 'practice.rpy');
    assert.match(asked.headers.authorization, /^Bearer /);
    assert.equal(asked.headers['x-turnpost-version'], undefined);
    assert.equal(asked.headers['content-type'], undefined);
    await click(driver, '#replay-view .rv-close');
    await waitUntil(driver, OVERLAY_CLOSED);

    await driver.executeScript(`${watchButton('nolength.rpy')}.click();`);
    await waitUntil(driver, `return ${STATUS_OF} === 'job wait: Downloading the replay…';`, { message: 'downloading' });
    await waitFor(() => noLength.delivery.paused === true, { message: 'the first part sent' });
    assert.equal(await driver.executeScript(STATUS), 'job wait: Downloading the replay…', 'no percentage without a length');
    unannounced.open();
    await waitUntil(driver, VIEWER_OPEN, { message: 'the replay without a length' });
    await click(driver, '#replay-view .rv-close');
    await waitUntil(driver, OVERLAY_CLOSED);

    // The connection drops before the announced length: the download fails.
    await driver.executeScript(`${watchButton('short.rpy')}.click();`);
    await waitUntil(driver, `return ${STATUS_OF}.startsWith('job bad: ✕ ');`, { message: 'the broken download' });
    assert.equal(await driver.executeScript(STATUS), 'job bad: ✕ The download broke off before the whole replay arrived. Try again.');
    // The transfer ends in good order with less than the replay: the reader says what is wrong.
    await driver.executeScript(`${watchButton('truncated.rpy')}.click();`);
    await waitUntil(driver, `return ${STATUS_OF}.startsWith('job bad: ✕ This replay');`, { message: 'the reader\'s error' });
    assert.match(await driver.executeScript(STATUS), /^job bad: ✕ This replay file is cut off: it ends inside /);
    assert.equal(await driver.executeScript('return document.getElementById("replay-view").hidden'), true);
    assert.equal(await driver.executeScript("return [...document.querySelectorAll('#rpl-list button')].every((b) => !b.disabled)"), true);
  });

  test('error answers and a failed transfer job reach the status line', async () => {
    const cases = [
      [{ path: FILE, status: 403, body: { error: "You're not an admin of this league.", beta: false } }, "✕ You're not an admin of this league."],
      [{ path: FILE, status: 502, text: '<html>Bad gateway</html>' }, '✕ Server said 502'],
      [{ path: FETCH, status: 500, body: { error: 'The race server is offline.' } }, '✕ The race server is offline.'],
    ];
    for (const [rule, want] of cases) {
      fake.script({ ...rule, times: 1 });
      await driver.executeScript(`${watchButton('practice.rpy')}.click();`);
      await waitUntil(driver, `return ${STATUS_OF} === 'job bad: ' + arguments[0];`, { args: [want], message: want });
      assert.equal(await driver.executeScript('return document.getElementById("replay-view").hidden'), true);
    }
    planJob(fake.state, { action: 'replay_fetch', steps: [{ status: 'failed', message: 'That replay is gone from the server.' }] });
    await driver.executeScript(`${watchButton('race 1.rpy')}.click();`);
    await waitUntil(driver, `return ${STATUS_OF} === 'job bad: ✕ That replay is gone from the server.';`, { message: 'the failed job' });
    assert.equal(await driver.executeScript("return [...document.querySelectorAll('#rpl-list button')].every((b) => !b.disabled)"), true);
  });

  test('a results page that never comes: the viewer opens without it', async () => {
    const hung = new Promise(() => {});
    const rule = fake.script({ path: RESULTS, wait: hung, times: 1 });
    await driver.executeScript(`${watchButton('slow.rpy')}.click();`);
    await waitUntil(driver, VIEWER_OPEN, { message: 'the viewer without results' });
    assert.equal(rule.hits, 1);
    const tabs = await driver.executeScript("return [...document.querySelectorAll('#replay-view .rv-tabs button')].map((b) => b.textContent)");
    assert.ok(!tabs.includes('Results'), JSON.stringify(tabs));
  });

  test('another league closes the overlay; signing out with it open closes it too', async () => {
    await driver.executeScript("const p = document.getElementById('league-pick'); p.value = '12'; p.dispatchEvent(new Event('change'));");
    await waitUntil(driver, OVERLAY_CLOSED, { message: 'closed by the league change' });
    await driver.executeScript("const p = document.getElementById('league-pick'); p.value = '10'; p.dispatchEvent(new Event('change'));");
    await waitUntil(driver, "return document.querySelectorAll('#rpl-list tr').length === 6 && !document.getElementById('rpl-main').hidden;");

    await driver.executeScript(`${watchButton('practice.rpy')}.click();`);
    await waitUntil(driver, VIEWER_OPEN, { message: 'the viewer' });
    await driver.executeScript("document.getElementById('logout').click();");
    await waitUntil(driver, "return !document.getElementById('view-login').hidden;", { message: 'the sign-in view' });
    assert.equal(await driver.executeScript(OVERLAY_CLOSED), true);

    await signIn(driver, 'bob', 'pw');
    assert.equal(await driver.executeScript("return document.getElementById('nav-replays').hidden"), true);
    assert.equal(await driver.executeScript("return document.querySelectorAll('#rpl-list tr').length"), 0);
  });
});
