// Expert .ini mode in the real application against the fake league service, opened from the
// Race Server form: reading core.ini through a job, the acknowledgement before Save, switching
// files with unsaved edits, saving with drivers on the server, restoring a backup, Escape with
// and without unsaved edits, a failed read, and a read that ends after another league was picked.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Key } from 'selenium-webdriver';
import { moveJob, latestJob, planJob, jobPolls } from '../../fake-league/routes/jobs.js';
import { servers } from '../../fake-league/routes/servers.js';
import { setServer } from '../../fake-league/routes/server-admin.js';
import { setIni, iniOf, iniHash } from '../../fake-league/routes/ini.js';
import {
  startRaceDay, signIn, chooseTab, waitUntil, click, toastSays, answerQuestions, questions, pickLeague, requestsSeen, SHOWN,
} from './support.js';
import { settled } from '../support/wait.js';

const CUP = 50;
const CLUB = 51;
const CORE = '[Server]\nname=Cup League\nmaxPlayers=43\n';
const OLD_CORE = '[Server]\nname=Cup League (old)\nmaxPlayers=30\n';
const PLAYER = '[Dedicated Server]\nPracticeTime=30\n';

const DIALOG = `const $ = (id) => document.getElementById(id);
  return {
    open: $('ini-dialog').open, status: $('ini-status').textContent, text: $('ini-text').value, textOff: $('ini-text').disabled,
    error: $('ini-error').hidden ? null : $('ini-error').textContent,
    files: [...$('ini-files').children].map((b) => b.textContent + (b.classList.contains('on') ? '*' : '')),
    versions: [...$('ini-backup').options].map((o) => o.value + '=' + o.textContent), version: $('ini-backup').value,
    versionsOff: $('ini-backup').disabled, ack: $('ini-ack').checked, save: $('ini-save').disabled ? 'off' : 'on',
  };`;

// A Unix time as the page shows it (the page's locale and time zone).
const WHEN = "return new Date(arguments[0] * 1000).toLocaleString(undefined, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' });";

describe('expert .ini mode', () => {
  let rd;
  let driver;
  let st;
  const T0 = 1766131200;
  const T1 = 1766044800;

  const dialog = () => driver.executeScript(DIALOG);
  const loaded = (text) => waitUntil(driver, "const t = document.getElementById('ini-text'); return !t.disabled && t.value === arguments[0];",
    { args: [text], message: 'file shown' });
  const typeText = async (more) => {
    await driver.executeScript("const t = document.getElementById('ini-text'); t.focus(); t.setSelectionRange(t.value.length, t.value.length);");
    await driver.findElement({ id: 'ini-text' }).sendKeys(more);
  };
  const openDialog = async () => {
    await click(driver, '#srv-expert');
    await waitUntil(driver, "return document.getElementById('ini-dialog').open;", { message: 'dialog open' });
  };

  before(async () => {
    rd = await startRaceDay();
    driver = rd.app.driver;
    st = rd.fake.state;
    const cy = st.addUser({ login: 'cy', password: 'pw', name: 'Cy' });
    st.join(cy, st.addLeague({ id: CUP, name: 'Cup League' }), { admin: true });
    st.join(cy, st.addLeague({ id: CLUB, name: 'Club League' }), { admin: true });
    setServer(st, CUP, { server_name: 'Cup Server', serverdir: 'srv-cup' });
    setServer(st, CLUB, { server_name: 'Club Server', serverdir: 'srv-club' });
    setIni(st, CUP, {
      core: { text: CORE, modified: T0, backups: [{ name: 'core-a.ini', time: T1, text: OLD_CORE }] },
      player: { text: PLAYER, modified: T0 },
    });
    setIni(st, CLUB, { core: { text: '[Server]\nname=Club League\n', modified: T0 } });
    servers(st).push({ id: 7, league: CUP, name: 'Cup Server', live: true, session: 'Practice', track: 'bristol', mod: 'cup',
      drivers: 3, max: 43, ip: '10.0.0.9', port: 32000 });
    await signIn(driver, 'cy', 'pw');
    await waitUntil(driver, "return document.querySelectorAll('#server-list .server-card').length === 1;", { message: 'live list' });
    await answerQuestions(driver);
    await chooseTab(driver, 'server');
    await waitUntil(driver, "const f = document.getElementById('srv-form'); return !f.hidden && !document.getElementById('srv-expert').hidden;",
      { message: 'Race Server form with the .ini button' });
  });

  after(async () => {
    if (rd) await rd.stop();
  });

  test('opening reads core.ini through a job; Save waits for the acknowledgement', async () => {
    await openDialog();
    const [read] = await requestsSeen(rd.fake, 'POST', `/api/v1/admin/servers/${CUP}/ini/read`);
    assert.deepEqual(read.body, { file: 'core', backup: '' });
    await loaded(CORE);
    const d = await dialog();
    assert.equal(d.status, 'core.ini as it is on the race server now.');
    assert.deepEqual(d.files, ['core.ini*', 'player.ini']);
    assert.deepEqual(d.versions, [`=Current file (changed ${await driver.executeScript(WHEN, T0)})`,
      `core-a.ini=Backup from ${await driver.executeScript(WHEN, T1)}`]);
    assert.deepEqual([d.version, d.versionsOff, d.ack, d.save, d.error], ['', false, false, 'off', null]);
    const texts = await driver.executeScript(`const d = document.getElementById('ini-dialog');
      return [d.querySelector('h3').textContent, d.querySelector('.ini-warning b').textContent,
        ...[...d.querySelectorAll('.ini-warning li')].map((l) => l.textContent), d.querySelector('.check').textContent,
        ...[...d.querySelectorAll('.dialog-buttons button')].map((b) => b.textContent)];`);
    assert.deepEqual(texts, ['Expert .ini mode', "Careful: this edits your race server's game files directly.",
      'Saving stops and restarts the server. Anyone on it is disconnected.',
      'The old file is backed up first. The last 30 backups are listed below; open one and save it to restore it.',
      "Vetrix's own lines (ports, telemetry, the host player, account details) can't be changed.",
      'Settings on the Race Server page (server name, passwords, mod, AI, setup, track rotation, HBR, admin slots) are written again every time that page is saved.',
      "I've read the warning and I have a backup to go back to.", 'Close', 'Save and restart server']);
    await typeText('; a comment');
    assert.equal((await dialog()).save, 'off', 'an edit alone does not turn Save on');
    await click(driver, '#ini-ack');
    assert.equal((await dialog()).save, 'on');
    await settled(rd.app);
    await rd.app.screenshot('ini-dialog');
  });

  test('switching files with unsaved edits asks first; "no" keeps them', async () => {
    await answerQuestions(driver, [false]);
    await click(driver, '#ini-files button[data-file="player"]');
    assert.deepEqual(await questions(driver), ['Discard your changes to core.ini?']);
    const d = await dialog();
    assert.deepEqual([d.text, d.files, d.version, d.save], [`${CORE}; a comment`, ['core.ini*', 'player.ini'], '', 'on']);
    assert.equal(rd.fake.requests('POST', `/api/v1/admin/servers/${CUP}/ini/read`).length, 1);
  });

  test('saving names the drivers on the server, writes with the hash read, and follows the job', async () => {
    await answerQuestions(driver, [true]);
    await click(driver, '#ini-save');
    assert.deepEqual(await questions(driver),
      ['Save core.ini and restart the server? 3 drivers are on it now and will be disconnected. The current file is backed up first.']);
    const [write] = await requestsSeen(rd.fake, 'POST', `/api/v1/admin/servers/${CUP}/ini`);
    assert.deepEqual(write.body, { file: 'core', text: `${CORE}; a comment`, hash: iniHash(CORE) });
    await waitUntil(driver, "return !document.getElementById('ini-dialog').open;", { message: 'dialog closed' });
    await waitUntil(driver, "return document.getElementById('srv-job').textContent.startsWith('Saving the .ini file and restarting the server…');");
    moveJob(st, latestJob(st, CUP).id, { status: 'done', message: 'core.ini saved.' });
    await toastSays(driver, 'Race server updated.');
  });

  test('a backup opened and saved is put back without an edit', async () => {
    await openDialog();
    assert.equal((await dialog()).ack, false, 'each opening starts unticked');
    await loaded(`${CORE}; a comment`);
    await click(driver, '#ini-ack');
    assert.equal((await dialog()).save, 'off', 'nothing to save yet');
    const backups = iniOf(st, CUP).core.backups;
    assert.deepEqual(backups.map((b) => b.text), [CORE, OLD_CORE]);
    await driver.executeScript("const s = document.getElementById('ini-backup'); s.value = arguments[0]; s.dispatchEvent(new Event('change'));", backups[1].name);
    await loaded(OLD_CORE);
    const reads = rd.fake.requests('POST', `/api/v1/admin/servers/${CUP}/ini/read`);
    assert.deepEqual(reads.at(-1).body, { file: 'core', backup: backups[1].name });
    const d = await dialog();
    assert.equal(d.status, `Showing the backup from ${await driver.executeScript(WHEN, backups[1].time)}. Save to put it back on the server (the current file is backed up first).`);
    assert.deepEqual([d.version, d.save], [backups[1].name, 'on']);
    await click(driver, '#ini-save');
    await questions(driver);
    await waitUntil(driver, "return !document.getElementById('ini-dialog').open;", { message: 'dialog closed' });
    assert.equal(iniOf(st, CUP).core.text, OLD_CORE);
    assert.deepEqual(iniOf(st, CUP).writes.at(-1), { file: 'core', text: OLD_CORE, hash: iniHash(`${CORE}; a comment`) });
  });

  test('player.ini without backups; Escape asks only with unsaved edits', async () => {
    await openDialog();
    await loaded(OLD_CORE);
    await click(driver, '#ini-files button[data-file="player"]');
    await loaded(PLAYER);
    let d = await dialog();
    assert.deepEqual([d.files, d.versionsOff, d.versions.length, d.status],
      [['core.ini', 'player.ini*'], true, 1, 'player.ini as it is on the race server now.']);
    await typeText('x');
    await answerQuestions(driver, [false, true]);
    await driver.findElement({ id: 'ini-text' }).sendKeys(Key.ESCAPE);
    assert.deepEqual(await questions(driver), ['Close without saving your changes to player.ini?']);
    assert.equal((await dialog()).open, true);
    await driver.findElement({ id: 'ini-text' }).sendKeys(Key.ESCAPE);
    assert.deepEqual(await questions(driver), ['Close without saving your changes to player.ini?']);
    await waitUntil(driver, "return !document.getElementById('ini-dialog').open;");
    await openDialog();
    await loaded(OLD_CORE);
    await driver.findElement({ id: 'ini-text' }).sendKeys(Key.ESCAPE);
    await waitUntil(driver, "return !document.getElementById('ini-dialog').open;");
    assert.deepEqual(await questions(driver), []);
    d = await dialog();
    assert.equal(d.open, false);
  });

  test('a failed read shows its text, with Save off and the text box disabled', async () => {
    planJob(st, { action: 'ini_read', status: 'failed', message: 'core.ini is locked by the server.' });
    await openDialog();
    await waitUntil(driver, "return !document.getElementById('ini-error').hidden;", { message: 'error line' });
    const d = await dialog();
    assert.deepEqual([d.error, d.status, d.textOff, d.save], ['core.ini is locked by the server.', '', true, 'off']);
    await click(driver, '#ini-ack');
    assert.equal((await dialog()).save, 'off');
    await click(driver, '#ini-close');
    await waitUntil(driver, "return !document.getElementById('ini-dialog').open;");
  });

  test("a read that ends after another league was picked fills nothing; that league's file is read", async () => {
    planJob(st, { action: 'ini_read', steps: [{ status: 'sent' }] });
    await openDialog();
    await waitUntil(driver, "return document.getElementById('ini-status').textContent === 'Loading core.ini from the race server…';");
    const held = latestJob(st, CUP);
    assert.equal(held.action, 'ini_read');
    await click(driver, '#ini-close');
    await waitUntil(driver, "return !document.getElementById('ini-dialog').open;");
    await pickLeague(driver, CLUB);
    await waitUntil(driver, "return document.getElementById('srv-sub').textContent === 'Club League · srv-club' && !document.getElementById('srv-form').hidden;",
      { message: 'club tab' });
    await openDialog();
    await driver.executeScript(`window.__statuses = [];
      new MutationObserver(() => window.__statuses.push(document.getElementById('ini-status').textContent))
        .observe(document.getElementById('ini-status'), { childList: true, characterData: true, subtree: true });`);
    await requestsSeen(rd.fake, 'GET', `/api/v1/admin/jobs/${held.id}`);
    assert.ok(jobPolls(st, held.id) >= 1);
    moveJob(st, held.id, { status: 'done', data: { name: 'cup-core.ini', text: 'CUP LEAGUE TEXT', hash: 'h', backup: '', modified: T0, backups: [] } });
    const [clubRead] = await requestsSeen(rd.fake, 'POST', `/api/v1/admin/servers/${CLUB}/ini/read`);
    assert.deepEqual(clubRead.body, { file: 'core', backup: '' });
    await loaded('[Server]\nname=Club League\n');
    const statuses = await driver.executeScript('return window.__statuses;');
    assert.ok(!statuses.some((t) => t.includes('cup-core.ini')), `the other league's file never showed: ${JSON.stringify(statuses)}`);
    await click(driver, '#ini-ack');
    await typeText('a');
    await answerQuestions(driver, [true]);
    await click(driver, '#ini-save');
    const [write] = await requestsSeen(rd.fake, 'POST', `/api/v1/admin/servers/${CLUB}/ini`);
    assert.equal(write.body.text, '[Server]\nname=Club League\na');
    assert.equal(iniOf(st, CUP).writes.length, 2, 'nothing written to the other league');
  });
});
