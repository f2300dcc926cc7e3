// The Race Server tab in the real application against the fake league service: the settings form
// filled from the admin answer and the folder's inventory, a save checked field by field at the
// fake, the job that carries it out from pending to done, saving and restarting with drivers on
// the server, league switches while answers are on their way, a super administrator's folder pick,
// and the drivers who administer nothing.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { until, Key } from 'selenium-webdriver';
import { TIMEOUT, waitFor, settled } from '../support/wait.js';
import { servers } from '../../fake-league/routes/servers.js';
import { moveJob, latestJob, addJob, planJob } from '../../fake-league/routes/jobs.js';
import { setServer, serverSettings, addFolder, setTimeouts } from '../../fake-league/routes/server-admin.js';
import { startRaceDay, signIn, chooseTab, waitUntil, click, type, textOf, toastSays } from '../views/support.js';

const TNC = 10;
const SUNDAY = 11;
const CLUB = 12;

const INVENTORY = {
  session: {
    PracticeTime: 30, WarmupTime: 5, raceLength: 50, Temperature: 75, WindSpeed: 4, DamageModel: 2, PitstopFrequency: 0,
    YellowFlags: 1, RealisticWeather: 0, WeatherConditions: 1, WindDirection: 3,
  },
  mods: ['cup_2003', 'trucks'],
  tracks: ['daytona', 'martinsville', 'bristol'],
  rosters: { cup_2003: ['field.lst', 'short.lst'], trucks: ['trucks.lst'] },
  carFiles: { cup_2003: ['01_ana.car', '99_pace.car'], trucks: ['t1.car'] },
  serverCars: { cup_2003: '99_pace.car' },
  setups: { 'fast.sim': 3, 'safe.sim': 1, 'odd.sim': 0 },
  activeMod: 'cup_2003',
};

// A second folder whose inventory has other mods and tracks and runs realistic weather.
const OTHER_INVENTORY = {
  session: { PracticeTime: 15, RealisticWeather: 1, DamageModel: 0 },
  mods: ['trucks', 'gn_2003'],
  tracks: ['talladega'],
  rosters: {},
  carFiles: {},
  serverCars: {},
  setups: {},
  activeMod: 'gn_2003',
};

const TNC_SETTINGS = {
  server_name: 'TNC Official', passwordserver: 'joinme', admin_password: '/boss', servertyper: 'cup_2003',
  looptracks: ['daytona', 'talladega', 'martinsville'], NumAI: 4, StrengthAI: 95, RosterFile: 'old.lst', ServerCar: '',
  fixedSetupEnabled: true, FixedSetupFile: 'safe.sim', auto_leave_timeout: 7, adminreserve: 12,
  PracticeTime: 45, WarmupTime: null, raceLength: 100, Temperature: null, WindSpeed: 10,
  DamageModel: 3, PitstopFrequency: null, YellowFlags: 0, RealisticWeather: null, WeatherConditions: 2, WindDirection: null,
  hbr: true, hideadmins: false, hidebosses: true,
  serverdir: 'tnc1', serverIP: '10.0.0.5', serverPort: 32000, rcPort: 32100,
};

// What the form shows, read in the page.
const FORM = `const v = (id) => document.getElementById(id);
const opts = (id) => [...v(id).options].map((o) => (o.selected ? '*' : '') + o.value + '=' + o.textContent);
const shows = (id) => !v(id).closest('[hidden]');
return {
  sub: v('srv-sub').textContent, none: shows('srv-none') ? v('srv-none').textContent : null, form: shows('srv-form'),
  reboot: shows('srv-reboot'), name: v('srv-name').value, pass: v('srv-pass').value, passType: v('srv-pass').type,
  apass: v('srv-apass').value, mod: opts('srv-mod'), car: opts('srv-car'), roster: opts('srv-roster'),
  rotation: [...v('srv-tracks').children].map((li) => li.textContent + (li.classList.contains('missing') ? ' [' + li.title + ']' : '')),
  trackList: [...v('srv-track-list').options].map((o) => o.value),
  numbers: ['srv-practice', 'srv-warmup', 'srv-racelen', 'srv-temp', 'srv-wind'].map((id) => v(id).value + '|' + v(id).placeholder),
  damage: opts('srv-damage'), pitfreq: opts('srv-pitfreq'), yellows: opts('srv-yellows'), wx: opts('srv-wx'),
  sky: opts('srv-sky'), winddir: opts('srv-winddir'), wxSet: shows('srv-wx-set'),
  ai: v('srv-ai').value, strength: v('srv-ai-strength').value, fixed: v('srv-fixed').checked, fixedRow: shows('srv-fixed-row'),
  setups: opts('srv-fixed-file'), leave: opts('srv-leave'), reserve: v('srv-reserve').value,
  checks: ['srv-hbr', 'srv-hideadmins', 'srv-hidebosses'].map((id) => v(id).checked),
  hosting: shows('srv-super'), dir: opts('srv-dir'), ip: v('srv-ip').value, port: v('srv-port').value, rcport: v('srv-rcport').value,
  note: shows('srv-dir-note') ? v('srv-dir-note').textContent : null,
  error: shows('srv-error') ? v('srv-error').textContent : null,
};`;

// The two job lines and the three buttons.
const JOB = `const v = (id) => document.getElementById(id);
const line = (id) => (v(id).closest('[hidden]') ? null : v(id).className + '|' + v(id).textContent);
return { top: line('srv-job'), foot: line('srv-job-foot'),
  buttons: ['srv-save', 'srv-save-reboot', 'srv-reboot'].map((id) => v(id).textContent + (v(id).disabled ? ' (off)' : '')) };`;

const IDLE_BUTTONS = ['Save', 'Save and restart server', 'Restart server'];

async function pickLeague(driver, id) {
  await driver.executeScript(`const p = document.getElementById('league-pick'); p.value = arguments[0];
    p.dispatchEvent(new Event('change'));`, String(id));
}

async function choose(driver, id, value) {
  await driver.executeScript(`const s = document.getElementById(arguments[0]); s.value = arguments[1];
    s.dispatchEvent(new Event('change', { bubbles: true }));`, id, value);
}

async function waitForm(driver, sub) {
  await waitUntil(driver, `const s = document.getElementById('srv-sub'); const f = document.getElementById('srv-form');
    return s.textContent === arguments[0] && !f.hidden;`, { args: [sub], message: `form of ${sub}` });
}

async function waitJobLine(driver, text) {
  await waitUntil(driver, "const j = document.getElementById('srv-job'); return !j.hidden && j.textContent === arguments[0];",
    { args: [text], message: `job line "${text}"` });
}

// Answers the web view's yes/no question, and gives its text.
async function answerQuestion(driver, yes) {
  await driver.wait(until.alertIsPresent(), TIMEOUT);
  const alert = await driver.switchTo().alert();
  const text = await alert.getText();
  if (yes) await alert.accept();
  else await alert.dismiss();
  return text;
}

describe('race server settings', () => {
  let rd;
  let driver;
  let st;

  before(async () => {
    rd = await startRaceDay();
    driver = rd.app.driver;
    st = rd.fake.state;
    const ana = st.addUser({ login: 'ana', password: 'pw', name: 'Ana' });
    const dan = st.addUser({ login: 'dan', password: 'pw', name: 'Dan' });
    const sue = st.addUser({ login: 'sue', password: 'pw', name: 'Sue', super: true });
    const tnc = st.addLeague({ id: TNC, name: 'Thursday Night Cup' });
    const sunday = st.addLeague({ id: SUNDAY, name: 'Sunday Series' });
    const club = st.addLeague({ id: CLUB, name: 'Club Races' });
    st.join(ana, tnc, { admin: true });
    st.join(ana, sunday, { admin: true });
    st.join(ana, club);
    st.join(dan, club);
    st.join(sue, tnc, { admin: true });
    setTimeouts(st, [1, 5, 10, 30]);
    addFolder(st, { dir: 'tnc1', ip: '10.0.0.5', gamePort: 32000, tvPort: 32100, running: true, usedBy: ['Thursday Night Cup'] }, INVENTORY);
    addFolder(st, { dir: 'shared2', ip: '10.0.0.6', gamePort: 32010, tvPort: 32110, running: false, usedBy: ['Sunday Series', 'Club Races'] }, OTHER_INVENTORY);
    addFolder(st, { dir: 'spare', ip: '10.0.0.7', gamePort: 32020, tvPort: 32120, usedBy: [] }, null);
    setServer(st, TNC, TNC_SETTINGS);
    setServer(st, SUNDAY, { server_name: 'Sunday Server', servertyper: 'trucks', serverdir: '' });
    // The last job of the Thursday league finished before the tab opened.
    addJob(st, { league: TNC, action: 'apply', status: 'done', message: 'Settings applied', by: 'Sue', done: '2026-12-18 21:05:44' });
    // Two drivers race on the Thursday league's server now.
    servers(st).push({ id: 1, league: TNC, name: 'TNC Official', live: true, session: 'Practice', locked: true, track: 'daytona',
      mod: 'cup_2003', drivers: 2, max: 43, ip: '10.0.0.5', port: 32000 });
    await signIn(driver, 'ana', 'pw');
    await waitUntil(driver, "return document.querySelectorAll('#server-list .server-card').length === 1;", { message: 'live list' });
  });

  after(async () => {
    if (rd) await rd.stop();
  });

  // Picks a league and waits until its admin answer, asked for now, has filled the form.
  async function reloadTab(id, sub) {
    const path = `/api/v1/admin/servers/${id}`;
    const n = rd.fake.requests('GET', path).length;
    await pickLeague(driver, id);
    await waitFor(() => rd.fake.requests('GET', path).length > n && rd.fake.requests('GET', path).at(-1).status !== null, { message: `${path} answered` });
    await waitForm(driver, sub);
  }

  test('the form is filled from the settings and the inventory', async () => {
    await pickLeague(driver, TNC);
    await chooseTab(driver, 'server');
    await waitForm(driver, 'Thursday Night Cup · tnc1');
    const f = await driver.executeScript(FORM);
    assert.deepEqual([f.none, f.reboot, f.name, f.pass, f.passType, f.apass], [null, true, 'TNC Official', 'joinme', 'password', '/boss']);
    assert.deepEqual(f.mod, ['*cup_2003=cup_2003', 'trucks=trucks']);
    assert.deepEqual(f.car, ['*=Leave as is (now: 99_pace.car)', '01_ana.car=01_ana.car', '99_pace.car=99_pace.car']);
    assert.deepEqual(f.roster, ['=None', '*old.lst=old.lst (not on the server)', 'field.lst=field.lst', 'short.lst=short.lst']);
    assert.deepEqual(f.rotation, ['1.daytona✕', '2.talladega↑✕ [Not installed on this server]', '3.martinsville↑✕']);
    assert.deepEqual(f.trackList, ['daytona', 'martinsville', 'bristol']);
    assert.deepEqual(f.numbers, ['45|now 30', '|now 5', '100|now 50', '|now 75', '10|now 4']);
    assert.deepEqual(f.damage, ['=Keep (now: Moderate)', '0=None', '2=Moderate', '*3=Realistic']);
    assert.deepEqual(f.pitfreq, ['*=Keep (now: 1x (normal))', '0=1x (normal)', '1=2x', '2=3x', '3=4x']);
    assert.deepEqual(f.yellows, ['=Keep (now: On)', '1=On', '*0=Off']);
    assert.deepEqual(f.wx, ['*=Keep (now: Set)', '1=Realistic', '0=Set']);
    assert.deepEqual(f.sky, ['=Keep (now: Partly cloudy)', '0=Clear', '1=Partly cloudy', '*2=Mostly cloudy', '3=Overcast']);
    assert.equal(f.winddir[0], '*=Keep (now: SE)');
    assert.equal(f.wxSet, true, 'Keep on a server whose weather is set shows sky, temperature and wind');
    assert.deepEqual([f.ai, f.strength, f.fixed, f.fixedRow], ['4', '95', true, true]);
    assert.deepEqual(f.setups, ['=Pick a setup file', 'fast.sim=fast.sim (3 of 3 tracks)', '*safe.sim=safe.sim (1 of 3 tracks)', 'odd.sim=odd.sim']);
    assert.deepEqual(f.leave, ['1=1 minute', '*5=5 minutes', '10=10 minutes', '30=30 minutes'], 'a time not offered selects 5');
    assert.equal(f.reserve, '10');
    assert.deepEqual(f.checks, [true, false, true]);
    assert.equal(f.hosting, false, 'hosting is for super administrators');
    assert.deepEqual(await driver.executeScript(JOB), {
      top: 'job ok|✓ Settings applied (Sue, 12-18 21:05)', foot: null, buttons: IDLE_BUTTONS,
    });
    await settled(rd.app);
    await rd.app.screenshot('race-server-form');
    await driver.executeScript("document.getElementById('srv-wx-set').scrollIntoView({ block: 'center' });");
    await settled(rd.app);
    await rd.app.screenshot('race-server-options');

    // Realistic weather hides the row; Set shows it again.
    await choose(driver, 'srv-wx', '1');
    assert.equal((await driver.executeScript(FORM)).wxSet, false);
    await choose(driver, 'srv-wx', '0');
    assert.equal((await driver.executeScript(FORM)).wxSet, true);
    // The password boxes show and hide.
    await click(driver, '#srv-pass + .srv-show');
    assert.deepEqual(await driver.executeScript("return [document.getElementById('srv-pass').type, document.querySelector('#srv-pass + .srv-show').textContent];"), ['text', 'Hide']);
  });

  test("no access, and a busy job of one league does not hold another league's buttons", async () => {
    const held = addJob(st, { league: TNC, action: 'apply', status: 'pending', by: 'Sue' });
    await chooseTab(driver, 'server');
    await waitJobLine(driver, 'Saving to the race server… waiting for the race server to pick it up');
    assert.deepEqual((await driver.executeScript(JOB)).buttons, ['Saving… (off)', 'Save and restart server (off)', 'Restart server (off)']);

    // The Sunday league has no job yet: its answer hides the line and the buttons come back.
    await pickLeague(driver, SUNDAY);
    await waitForm(driver, 'Sunday Series · no server set up yet');
    assert.deepEqual(await driver.executeScript(JOB), { top: null, foot: null, buttons: IDLE_BUTTONS });
    const f = await driver.executeScript(FORM);
    assert.equal(f.reboot, false, 'no server folder: no restart');
    assert.deepEqual(f.mod, ['*trucks=trucks'], 'without an inventory only the saved mod, unmarked');
    assert.deepEqual([f.car, f.roster, f.rotation], [['*=Leave as is'], ['*=None'], ['No rotation set']]);

    await pickLeague(driver, CLUB);
    await waitUntil(driver, "return !document.getElementById('srv-none').hidden;", { message: 'no access' });
    const none = await driver.executeScript(FORM);
    assert.deepEqual([none.sub, none.none, none.form, none.reboot], ['Club Races', "Only Club Races's admins can manage its race server.", false, false]);
    assert.equal((await driver.executeScript(JOB)).top, null);
    assert.equal(rd.fake.requests('GET', `/api/v1/admin/servers/${CLUB}`).length, 0, 'nothing is asked for a league she does not run');
    moveJob(st, held.id, { status: 'replaced' });
  });

  test('a save is checked field by field at the fake, then followed from pending to done', async () => {
    await pickLeague(driver, TNC);
    await waitForm(driver, 'Thursday Night Cup · tnc1');
    assert.equal((await driver.executeScript(JOB)).top, null, 'a replaced job shows nothing');
    const posts = () => rd.fake.requests('POST', `/api/v1/admin/servers/${TNC}`);

    await type(driver, '#srv-name', '  TNC Night  ');
    await driver.executeScript("document.getElementById('srv-pass').value = '';");
    await choose(driver, 'srv-mod', 'trucks');
    const refilled = await driver.executeScript(FORM);
    assert.deepEqual(refilled.roster, ['*=None', 'trucks.lst=trucks.lst']);
    assert.deepEqual(refilled.car, ['*=Leave as is', 't1.car=t1.car']);
    await choose(driver, 'srv-roster', 'trucks.lst');
    // The rotation: remove talladega, move martinsville up, add bristol with Enter; a track the
    // server lacks is refused.
    await click(driver, '#srv-tracks li[data-i="1"] .srv-rm');
    await click(driver, '#srv-tracks li[data-i="1"] .srv-up');
    await type(driver, '#srv-track-add', 'talladega2');
    await click(driver, '#srv-track-add-btn');
    await toastSays(driver, '"talladega2" isn\'t installed on this server.');
    await type(driver, '#srv-track-add', ` bristol ${Key.ENTER}`);
    assert.deepEqual((await driver.executeScript(FORM)).rotation, ['1.martinsville✕', '2.daytona↑✕', '3.bristol↑✕']);
    assert.equal(posts().length, 0, 'Enter in the rotation box does not submit');
    await driver.executeScript(`for (const [id, v] of arguments[0]) document.getElementById(id).value = v;`,
      [['srv-practice', ''], ['srv-warmup', '10'], ['srv-ai', '']]);
    await choose(driver, 'srv-damage', '');
    await choose(driver, 'srv-wx', '1');
    await choose(driver, 'srv-leave', '10');
    await click(driver, '#srv-fixed');
    assert.equal((await driver.executeScript(FORM)).fixedRow, false);
    await click(driver, '#srv-hbr');

    // Out of range and not whole: the web view refuses before anything is sent.
    for (const bad of ['43', '4.5']) {
      await driver.executeScript("document.getElementById('srv-ai').value = arguments[0];", bad);
      await click(driver, '#srv-save');
      assert.equal(await driver.executeScript("return document.getElementById('srv-ai').validity.valid;"), false);
    }
    await driver.executeScript("document.getElementById('srv-ai').value = '';");
    await click(driver, '#srv-save');
    await waitJobLine(driver, 'Saving to the race server… waiting for the race server to pick it up');
    assert.equal(posts().length, 1, 'only the valid form was sent');
    const sent = posts()[0].body;
    assert.equal(sent.reboot, false);
    const want = {
      server_name: 'TNC Night', passwordserver: '', admin_password: '/boss', servertyper: 'trucks',
      looptracks: ['martinsville', 'daytona', 'bristol'], NumAI: 0, StrengthAI: 95, RosterFile: 'trucks.lst', ServerCar: '',
      fixedSetupEnabled: false, FixedSetupFile: 'safe.sim', auto_leave_timeout: 10, adminreserve: 10,
      PracticeTime: null, WarmupTime: 10, raceLength: 100, Temperature: null, WindSpeed: 10,
      DamageModel: null, PitstopFrequency: null, YellowFlags: 0, RealisticWeather: 1, WeatherConditions: 2, WindDirection: null,
      hbr: false, hideadmins: false, hidebosses: true,
    };
    assert.deepEqual(Object.keys(sent.settings), Object.keys(want), 'every key, in order, and no super-only key');
    for (const [k, v] of Object.entries(want)) assert.deepEqual(sent.settings[k], v, k);

    const job = await driver.executeScript(JOB);
    assert.deepEqual(job, {
      top: 'job wait|Saving to the race server… waiting for the race server to pick it up',
      foot: 'job wait|Saving to the race server… waiting for the race server to pick it up',
      buttons: ['Saving… (off)', 'Save and restart server (off)', 'Restart server (off)'],
    });
    // The form was loaded again from the league web API.
    const after = await driver.executeScript(FORM);
    assert.deepEqual([after.name, after.mod, after.reserve], ['TNC Night', ['cup_2003=cup_2003', '*trucks=trucks'], '10']);
    await driver.executeScript("document.getElementById('srv-job-foot').scrollIntoView({ block: 'center' });");
    await settled(rd.app);
    await rd.app.screenshot('race-server-saving');

    const id = latestJob(st, TNC).id;
    moveJob(st, id, { status: 'sent' });
    await waitJobLine(driver, 'Saving to the race server…');
    moveJob(st, id, { status: 'done', message: 'Applied on tnc1' });
    await toastSays(driver, 'Race server updated.');
    assert.deepEqual(await driver.executeScript(JOB), { top: 'job ok|✓ Applied on tnc1', foot: 'job ok|✓ Applied on tnc1', buttons: IDLE_BUTTONS });
    assert.equal(serverSettings(st, TNC).serverdir, 'tnc1', 'the hosting keys stay as they were');
  });

  test('save and restart asks while drivers are on the server; a restart with nobody on asks nothing', async () => {
    const posts = () => rd.fake.requests('POST', `/api/v1/admin/servers/${TNC}`);
    const before = posts().length;
    await click(driver, '#srv-save-reboot');
    assert.equal(await answerQuestion(driver, false), '2 drivers are on the server right now. Restarting disconnects everyone. Restart anyway?');
    await click(driver, '#srv-reboot');
    assert.equal(await answerQuestion(driver, false), '2 drivers are on the server right now. Restarting disconnects everyone. Restart anyway?');
    assert.equal(posts().length, before, 'no means nothing is sent');
    assert.equal(rd.fake.requests('POST', `/api/v1/admin/servers/${TNC}/reboot`).length, 0);

    planJob(st, { action: 'apply_reboot', steps: [{ status: 'sent' }, { status: 'failed', message: '' }] });
    await click(driver, '#srv-save-reboot');
    assert.match(await answerQuestion(driver, true), /^2 drivers are on the server right now/);
    await waitFor(() => posts().length === before + 1, { message: 'the save with a restart at the fake' });
    assert.equal(posts().at(-1).body.reboot, true);
    assert.deepEqual((await driver.executeScript(JOB)).buttons, ['Save (off)', 'Restarting… (off)', 'Restarting… (off)']);
    await toastSays(driver, 'The race server could not apply that.');
    assert.deepEqual(await driver.executeScript(JOB), { top: 'job bad|✕ Failed.', foot: 'job bad|✕ Failed.', buttons: IDLE_BUTTONS });

    // The Sunday league gets a folder; nobody races on it, so its restart asks nothing.
    setServer(st, SUNDAY, { ...serverSettings(st, SUNDAY), serverdir: 'shared2' });
    await pickLeague(driver, SUNDAY);
    await waitForm(driver, 'Sunday Series · shared2');
    planJob(st, { action: 'reboot', steps: [{ status: 'sent' }, { status: 'done', message: 'Restarted' }] });
    await click(driver, '#srv-reboot');
    await toastSays(driver, 'Race server updated.');
    assert.equal((await driver.executeScript(JOB)).top, 'job ok|✓ Restarted');
    assert.equal(rd.fake.requests('POST', `/api/v1/admin/servers/${SUNDAY}/reboot`).length, 1);

    // A restart answer that names no job, and a refused one: a notice, and the buttons come back.
    rd.fake.script({ method: 'POST', path: `/api/v1/admin/servers/${SUNDAY}/reboot`, body: { ok: true }, times: 1 });
    await click(driver, '#srv-reboot');
    await toastSays(driver, 'The race server could not apply that.');
    assert.deepEqual((await driver.executeScript(JOB)).buttons, IDLE_BUTTONS);
    rd.fake.script({ method: 'POST', path: `/api/v1/admin/servers/${SUNDAY}/reboot`, status: 409, body: { error: 'The collector is offline.' }, times: 1 });
    await click(driver, '#srv-reboot');
    await toastSays(driver, 'The collector is offline.');
    assert.deepEqual((await driver.executeScript(JOB)).buttons, IDLE_BUTTONS);
  });

  test('a failed save puts its text in the error line; a save without a job says Saved.', async () => {
    rd.fake.script({ method: 'POST', path: `/api/v1/admin/servers/${SUNDAY}`, status: 422, body: { error: 'Server name is taken.' }, times: 1 });
    await click(driver, '#srv-save');
    await waitUntil(driver, "return !document.getElementById('srv-error').hidden;", { message: 'error line' });
    assert.equal((await driver.executeScript(FORM)).error, 'Server name is taken.');
    assert.deepEqual((await driver.executeScript(JOB)).buttons, IDLE_BUTTONS);
    rd.fake.script({ method: 'POST', path: `/api/v1/admin/servers/${SUNDAY}`, body: { job: null }, times: 1 });
    await click(driver, '#srv-save');
    await toastSays(driver, 'Saved.');
    assert.equal((await driver.executeScript(FORM)).error, null);
    assert.deepEqual((await driver.executeScript(JOB)).buttons, IDLE_BUTTONS);
  });

  test('a job that finishes while the tab is hidden shows quietly when the tab opens again', async () => {
    await click(driver, '#srv-reboot');
    await waitJobLine(driver, 'Restarting the server… waiting for the race server to pick it up');
    const id = latestJob(st, SUNDAY).id;
    const polls = () => rd.fake.requests('GET', `/api/v1/admin/jobs/${id}`).filter((r) => r.status !== null).length;
    // Leave right after a poll was answered, long before the next one is due.
    await waitFor(() => polls() >= 1, { message: 'a poll of the restart' });
    await chooseTab(driver, 'servers');
    moveJob(st, id, { status: 'done', message: 'Restarted at last' });
    await chooseTab(driver, 'server');
    await waitUntil(driver, "const j = document.getElementById('srv-job'); return !j.hidden && j.textContent.startsWith('✓ Restarted at last (');",
      { message: 'the finished job' });
    const job = await driver.executeScript(JOB);
    assert.match(job.top, /^job ok\|✓ Restarted at last \(Ana, \d\d-\d\d \d\d:\d\d\)$/);
    assert.deepEqual([job.foot, job.buttons], [null, IDLE_BUTTONS]);
    assert.notEqual(await textOf(driver, '#toast'), 'Race server updated.', 'no announcement');
  });

  test('answers for a league the user has left meanwhile change nothing', async () => {
    // Records anything of `league` that lands in the tab: its sub line or a save job's text.
    const watch = (prefix) => driver.executeScript(`window.__leaked = [];
      if (window.__watch) window.__watch.disconnect();
      window.__watch = new MutationObserver(() => {
        const sub = document.getElementById('srv-sub').textContent;
        const job = document.getElementById('srv-job');
        if (sub.startsWith(arguments[0]) && !sub.endsWith('loading…')) window.__leaked.push(sub);
        if (!job.hidden && job.textContent.startsWith('Saving')) window.__leaked.push(job.textContent);
      });
      window.__watch.observe(document.getElementById('tab-server'), { childList: true, subtree: true, characterData: true, attributes: true });`, prefix);
    const leaked = () => driver.executeScript('return window.__leaked;');

    // The Thursday answer is held while the user moves on to the Sunday league.
    let release;
    const slow = rd.fake.script({ method: 'GET', path: `/api/v1/admin/servers/${TNC}`, wait: new Promise((r) => { release = r; }), times: 1 });
    await pickLeague(driver, TNC);
    await waitFor(() => slow.hits === 1, { message: 'the Thursday load at the fake' });
    assert.equal(await textOf(driver, '#srv-sub'), 'Thursday Night Cup · loading…');
    await watch('Thursday');
    await pickLeague(driver, SUNDAY);
    await waitForm(driver, 'Sunday Series · shared2');
    release();
    await waitFor(() => rd.fake.requests('GET', `/api/v1/admin/servers/${TNC}`).at(-1).status !== null, { message: 'the Thursday answer sent' });
    // A load sent after that answer reached the page: by its end the late answer has been handled.
    await reloadTab(SUNDAY, 'Sunday Series · shared2');
    assert.deepEqual(await leaked(), []);
    assert.equal((await driver.executeScript(FORM)).name, 'Sunday Server');

    // A Sunday save answered once the Thursday league shows.
    let releaseSave;
    const slowSave = rd.fake.script({ method: 'POST', path: `/api/v1/admin/servers/${SUNDAY}`, wait: new Promise((r) => { releaseSave = r; }), times: 1 });
    const sundayLoads = rd.fake.requests('GET', `/api/v1/admin/servers/${SUNDAY}`).length;
    await click(driver, '#srv-save');
    await waitFor(() => slowSave.hits === 1, { message: 'the Sunday save at the fake' });
    await pickLeague(driver, TNC);
    await waitForm(driver, 'Thursday Night Cup · tnc1');
    await watch('Sunday');
    releaseSave();
    await waitFor(() => rd.fake.requests('POST', `/api/v1/admin/servers/${SUNDAY}`).at(-1).status !== null, { message: 'the save answered' });
    await reloadTab(TNC, 'Thursday Night Cup · tnc1');
    assert.deepEqual(await leaked(), []);
    const job = await driver.executeScript(JOB);
    assert.match(job.top, /^job bad\|✕ Failed\. \(Ana, \d\d-\d\d \d\d:\d\d\)$/, "the Thursday league's own last job, shown quietly");
    assert.deepEqual([job.foot, job.buttons], [null, IDLE_BUTTONS]);
    assert.equal(rd.fake.requests('GET', `/api/v1/admin/servers/${SUNDAY}`).length, sundayLoads, 'the late save asks for no reload');
  });

  test("a super administrator picks the server folder, with and without an inventory", async () => {
    await click(driver, '#logout');
    await waitUntil(driver, "return !document.getElementById('view-login').hidden;");
    await signIn(driver, 'sue', 'pw');
    await chooseTab(driver, 'server');
    await waitForm(driver, 'Thursday Night Cup · tnc1');
    let f = await driver.executeScript(FORM);
    assert.equal(f.hosting, true);
    assert.deepEqual(f.dir, ['=None (no race server)', '*tnc1=tnc1 · running · used by Thursday Night Cup',
      'shared2=shared2 · stopped · used by Sunday Series, Club Races', 'spare=spare · free']);
    assert.deepEqual([f.ip, f.port, f.rcport, f.note], ['10.0.0.5', '32000', '32100', null]);
    assert.equal(f.pass, '', 'the open server saved before');

    // A shared folder with an inventory of its own, which lacks the mod picked now.
    await choose(driver, 'srv-mod', 'cup_2003');
    await choose(driver, 'srv-dir', 'shared2');
    await waitUntil(driver, "return [...document.getElementById('srv-mod').options].some((o) => o.value === 'gn_2003');", { message: 'new inventory' });
    f = await driver.executeScript(FORM);
    assert.deepEqual([f.ip, f.port, f.rcport], ['10.0.0.6', '32010', '32110']);
    assert.equal(f.note, 'Heads up: shared2 is already used by Sunday Series, Club Races. Two leagues on one folder share the same server.');
    assert.deepEqual(f.mod, ['trucks=trucks', '*gn_2003=gn_2003'], "the saved mod is not there: the folder's active mod is picked");
    assert.deepEqual(f.roster, ['*=None']);
    assert.deepEqual(f.car, ['*=Leave as is']);
    assert.deepEqual(f.rotation, ['1.martinsville✕ [Not installed on this server]', '2.daytona↑✕ [Not installed on this server]',
      '3.bristol↑✕ [Not installed on this server]']);
    assert.deepEqual(f.trackList, ['talladega']);
    assert.deepEqual(f.numbers, ['|now 15', '10|', '100|', '|', '10|'], 'values stay, the hints follow the folder');
    assert.deepEqual(f.damage, ['*=Keep (now: None)', '0=None', '2=Moderate', '3=Realistic'], "the user's choice stays");
    assert.deepEqual(f.wx, ['=Keep (now: Realistic)', '*1=Realistic', '0=Set']);
    assert.equal(f.wxSet, false);
    await driver.executeScript("document.getElementById('srv-super').scrollIntoView({ block: 'center' });");
    await settled(rd.app);
    await rd.app.screenshot('race-server-hosting');

    // A folder the collector has sent nothing for yet.
    await choose(driver, 'srv-dir', 'spare');
    await toastSays(driver, "No list of what's installed in spare yet. The race server sends one every few minutes.");
    f = await driver.executeScript(FORM);
    assert.deepEqual([f.ip, f.port, f.rcport, f.note], ['10.0.0.7', '32020', '32120', null]);
    assert.deepEqual(f.mod, ['*gn_2003=gn_2003'], 'without an inventory the mod stays, unmarked');
    assert.deepEqual(f.rotation, ['1.martinsville✕', '2.daytona↑✕', '3.bristol↑✕']);
    assert.deepEqual(f.numbers, ['|', '10|', '100|', '|', '10|']);

    // (The notice sits at the window's bottom right: the button is brought to the middle first.)
    await driver.executeScript("document.getElementById('srv-save').scrollIntoView({ block: 'center' });");
    await click(driver, '#srv-save');
    await waitFor(() => serverSettings(st, TNC).serverdir === 'spare', { message: 'the save at the fake' });
    const sent = rd.fake.requests('POST', `/api/v1/admin/servers/${TNC}`).at(-1).body.settings;
    assert.deepEqual(Object.keys(sent).slice(-4), ['serverdir', 'serverIP', 'serverPort', 'rcPort']);
    assert.deepEqual([sent.serverdir, sent.serverIP, sent.serverPort, sent.rcPort, sent.servertyper], ['spare', '10.0.0.7', 32020, 32120, 'gn_2003']);
    assert.deepEqual(rd.fake.requests('GET', `/api/v1/admin/servers/${TNC}/folder`).map((r) => r.query.dir), ['shared2', 'spare']);
    await waitForm(driver, 'Thursday Night Cup · spare');
  });

  test('a driver who administers no league sees no admin entries', async () => {
    await click(driver, '#logout');
    await waitUntil(driver, "return !document.getElementById('view-login').hidden;");
    assert.equal(await driver.executeScript("return document.getElementById('srv-form').hidden && document.getElementById('srv-name').value;"), '',
      'sign-out empties the form');
    await signIn(driver, 'dan', 'pw');
    assert.deepEqual(await driver.executeScript("return [...document.querySelectorAll('button.nav[data-admin]')].map((b) => b.hidden);"),
      [true, true, true, true]);
    assert.equal(rd.fake.requests('GET', `/api/v1/admin/servers/${CLUB}`).length, 0);
  });
});
