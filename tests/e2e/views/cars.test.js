// The Car Files view in the real application: the league roster against the real car folders of
// a game folder made here, a download run through the real download_car (one league copy does
// not match its file), the series filter, a reload during a run, and a league switch during a load.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { addCar } from '../../fake-league/routes/cars.js';
import { startRaceDay, makeGameDir, sha256, signIn, saveGameDir, chooseTab, waitUntil, click, textOf } from './support.js';
import { waitFor, pageTimersPass } from '../support/wait.js';

const ROWS = `return [...document.querySelectorAll('#cars-body tr')].map((r) => ({
  number: r.cells[1].textContent, name: r.cells[2].textContent, driver: r.cells[3].textContent,
  file: r.cells[4].firstChild.textContent, folder: r.cells[4].lastChild.textContent, size: r.cells[5].textContent,
  status: r.cells[6].textContent, title: r.cells[6].title }));`;

const VIEW = `return {
  sub: document.getElementById('cars-sub').textContent,
  counters: ['cars-roster', 'cars-ok', 'cars-fetch', 'cars-download'].map((id) => document.getElementById(id).textContent),
  button: document.getElementById('sync-cars').textContent, disabled: document.getElementById('sync-cars').disabled,
  series: [...document.getElementById('car-series').options].map((o) => [o.value, o.textContent]),
  picked: document.getElementById('car-series').value };`;

const statuses = (rows) => Object.fromEntries(rows.map((r) => [r.file, r.status]));

describe('car files', () => {
  let rd;
  let driver;
  let gameDir;
  let carsDir;
  let slowCar;

  before(async () => {
    rd = await startRaceDay();
    driver = rd.app.driver;
    const st = rd.fake.state;
    const carl = st.addUser({ login: 'carl', password: 'pw', name: 'Carl' });
    const cup = st.addLeague({ id: 20, name: 'Cup League' });
    const other = st.addLeague({ id: 21, name: 'Other League' });
    st.join(carl, cup);
    st.join(carl, other);
    const MB = 1048576;
    const o = rd.fake.origin;
    // Roster order puts the car without an installed mod first, so filtering moves every row.
    addCar(st, o, 20, { series: 'Trucks', seriesMod: 'Truck Series', number: '1', driver: 'Tess', file: 't1.car', bytes: 'truck' });
    addCar(st, o, 20, { seriesMod: 'Classic_Cup', number: '12', name: 'Blue Bird', driver: 'Carl', owner: 'carl', file: 'Car12.car', bytes: 'car twelve' });
    slowCar = addCar(st, o, 20, { seriesMod: 'Classic_Cup', number: '7', driver: 'Seven', file: 'car7.car', bytes: Buffer.alloc(MB, 7) });
    addCar(st, o, 20, { seriesMod: 'Classic_Cup', number: '9', driver: 'Nine', file: 'car9.car', bytes: Buffer.alloc(MB / 2, 9), sha256: sha256('the league lost this one') });
    addCar(st, o, 20, { seriesMod: 'Classic_Cup', number: '5', driver: 'Five', file: 'car5.car', bytes: 'car five, new paint' });
    addCar(st, o, 21, { seriesMod: 'Classic_Cup', number: '44', driver: 'Other', file: 'other44.car', bytes: 'other' });
    gameDir = makeGameDir(rd.root, {
      series: ['classic cup', 'CLASSIC-CUP'],
      cars: { 'classic cup': { 'car12.car': 'car twelve', 'car5.car': 'car five, old paint' } },
    });
    carsDir = path.join(gameDir, 'series', 'classic cup', 'cars');
    await signIn(driver, 'carl', 'pw');
    await saveGameDir(driver, gameDir);
    await chooseTab(driver, 'cars');
  });

  after(async () => {
    if (rd) await rd.stop();
  });

  test('the roster against the car folders', async () => {
    await waitUntil(driver, "return document.querySelectorAll('#cars-body tr').length === 5 && document.getElementById('cars-ok').textContent === '1';",
      { message: 'five rows, one up to date' });
    const rows = await driver.executeScript(ROWS);
    assert.deepEqual(rows.map((r) => [r.number, r.name, r.driver, r.file, r.folder, r.status]), [
      ['1', 'Tess', 'driver1', 't1.car', 'series\\Truck Series', 'Mod not installed'],
      ['12', 'Blue Bird', 'carl', 'Car12.car', 'series\\classic cup', 'Up to date'],
      ['7', 'Seven', 'driver3', 'car7.car', 'series\\classic cup', 'Missing'],
      ['9', 'Nine', 'driver4', 'car9.car', 'series\\classic cup', 'Missing'],
      ['5', 'Five', 'driver5', 'car5.car', 'series\\classic cup', 'Changed on server'],
    ]);
    assert.equal(rows[0].title, "Install the Truck Series mod in NR2003's series folder");
    assert.equal(rows[2].size, '1.0 MB');
    const view = await driver.executeScript(VIEW);
    assert.deepEqual(view, {
      sub: "Cup League · each car goes to its series' mod folder · mod not installed: Truck Series",
      counters: ['5', '1', '3', '1.5 MB'],
      button: 'Download 3 missing',
      disabled: false,
      series: [['', 'All series (5 cars)'], ['Cup', 'Cup (4)'], ['Trucks', 'Trucks (1)']],
      picked: '',
    });
  });

  test('a download run: good files land in the matched folder, a mismatch is deleted and offered again', async () => {
    await click(driver, '#sync-cars');
    await waitUntil(driver, "return document.getElementById('sync-cars').textContent === 'Download 1 missing';",
      { message: 'run ended' });
    const rows = await driver.executeScript(ROWS);
    assert.deepEqual(statuses(rows), {
      't1.car': 'Mod not installed', 'Car12.car': 'Up to date', 'car7.car': 'Up to date',
      'car9.car': 'Failed, will retry', 'car5.car': 'Up to date',
    });
    assert.deepEqual(fs.readFileSync(path.join(carsDir, 'car7.car')), Buffer.alloc(1048576, 7));
    assert.equal(fs.readFileSync(path.join(carsDir, 'car5.car'), 'utf8'), 'car five, new paint');
    assert.deepEqual(fs.readdirSync(carsDir).sort(), ['car12.car', 'car5.car', 'car7.car']);
    assert.deepEqual(fs.readdirSync(path.join(gameDir, 'series', 'CLASSIC-CUP', 'cars')), []);
    const view = await driver.executeScript(VIEW);
    assert.deepEqual(view.counters, ['5', '3', '1', '0.5 MB']);
    assert.equal(view.disabled, false);
    assert.notEqual(await textOf(driver, '#toast'), 'Car files are up to date.');
    const downloads = rd.fake.requests('GET').filter((r) => r.path.startsWith('/api/v1/files/cars/'));
    assert.equal(downloads.length, 3);
    assert.ok(downloads.every((r) => /^Bearer .+/.test(r.headers.authorization)), 'each download carries the bearer token');
    await rd.app.screenshot('car-files');
  });

  test('the series filter is remembered per league and reuses the roster', async () => {
    const rosterRequests = () => rd.fake.requests('GET', '/api/v1/leagues/20/cars').length;
    const before = rosterRequests();
    await driver.executeScript("const p = document.getElementById('car-series'); p.value = 'Trucks'; p.dispatchEvent(new Event('change'));");
    await waitUntil(driver, "return document.querySelectorAll('#cars-body tr').length === 1;", { message: 'one truck' });
    const view = await driver.executeScript(VIEW);
    assert.equal(view.sub, 'Cup League · series\\Truck Series\\cars · mod not installed: Truck Series');
    assert.deepEqual([view.button, view.disabled], ['All up to date', true]);
    assert.equal(view.picked, 'Trucks');
    assert.equal(rosterRequests(), before, 'no new roster request for a filter change');
    const stored = await driver.executeScript("return JSON.parse(localStorage.getItem('turnpost')).cars;");
    assert.deepEqual(stored, { 20: { series: 'Trucks' } });
  });

  test('switching leagues during a load ends with the selected league', async () => {
    // The other league's roster is held back at the fake; the driver goes back to the first
    // league while it is on its way, and only then does its answer come.
    let release;
    const gate = new Promise((r) => { release = r; });
    const slow = rd.fake.script({ method: 'GET', path: '/api/v1/leagues/21/cars', wait: gate, times: 1 });
    const pick = (id) => driver.executeScript(`const p = document.getElementById('league-pick');
      p.value = arguments[0]; p.dispatchEvent(new Event('change'));`, id);
    await pick('21');
    await waitFor(() => slow.hits === 1, { message: "the other league's roster asked for" });
    await pick('20');
    await waitUntil(driver, `return document.getElementById('league-pick').value === '20'
      && document.getElementById('cars-sub').textContent.startsWith('Cup League · ');`, { message: 'the first league again' });
    release();
    await waitFor(() => rd.fake.requests('GET', '/api/v1/leagues/21/cars').at(-1).status === 200, { message: 'the slow answer sent' });
    // The page asks for the same roster once more: its answer comes after the held one, so the
    // view has had the held answer when this one is in.
    await rd.app.page(async () => {
      await (await import('/api.js')).leagueCars(21);
    });
    await pageTimersPass(rd.app, 0);
    const rows = await driver.executeScript(ROWS);
    assert.deepEqual(rows.map((r) => r.file), ['t1.car'], 'the first league, with its remembered filter');
    assert.match(await textOf(driver, '#cars-sub'), /^Cup League · /);
  });

  test('a reload during a run: progress goes to the downloading car, never to a row that took its place', async () => {
    await driver.executeScript("const p = document.getElementById('car-series'); p.value = ''; p.dispatchEvent(new Event('change'));");
    await waitUntil(driver, "return document.querySelectorAll('#cars-body tr').length === 5;");
    fs.rmSync(path.join(carsDir, 'car7.car'));
    await driver.executeScript("const p = document.getElementById('car-series'); p.value = ''; p.dispatchEvent(new Event('change'));");
    await waitUntil(driver, "return document.getElementById('sync-cars').textContent === 'Download 2 missing';");
    // Record every progress cell drawn from now on, with the file of its row.
    await driver.executeScript(`window.__progress = [];
      new MutationObserver(() => {
        for (const r of document.querySelectorAll('#cars-body tr')) {
          if (r.cells[6].querySelector('.bar')) window.__progress.push(r.cells[4].firstChild.textContent);
        }
      }).observe(document.getElementById('cars-body'), { childList: true, subtree: true });`);
    // car7's file is held back at the fake until the view has reloaded.
    let release;
    const gate = new Promise((r) => { release = r; });
    rd.fake.script({ method: 'GET', path: new URL(slowCar.url).pathname, wait: gate, times: 1 });
    await click(driver, '#sync-cars');
    await waitUntil(driver, "return window.__progress.includes('car7.car');", { message: 'car7 downloading' });
    // The filter moves every row up by one while car7 is on its way.
    await driver.executeScript("const p = document.getElementById('car-series'); p.value = 'Cup'; p.dispatchEvent(new Event('change'));");
    await waitUntil(driver, "return document.querySelectorAll('#cars-body tr').length === 4;");
    release();
    await waitUntil(driver, "return document.getElementById('sync-cars').textContent === 'Download 1 missing' && !document.getElementById('sync-cars').disabled;",
      { message: 'run ended and the view reloaded' });
    // car9 was fetched after the reload: its entry has no row in the new table, so no bar shows.
    const seen = await driver.executeScript('return [...new Set(window.__progress)];');
    assert.deepEqual(seen, ['car7.car']);
    assert.deepEqual(statuses(await driver.executeScript(ROWS)), {
      'Car12.car': 'Up to date', 'car7.car': 'Up to date', 'car9.car': 'Missing', 'car5.car': 'Up to date',
    });
    assert.ok(fs.existsSync(path.join(carsDir, 'car7.car')));
  });
  test('Find it: a failed search is reported, a found folder is saved', async () => {
    await chooseTab(driver, 'settings');
    const saved = await driver.executeScript("return JSON.parse(localStorage.getItem('turnpost')).gameDir;");
    // The bridge call itself fails: the status line says so and the saved folder stays.
    await driver.executeScript(`const real = window.fetch; window.__realFetch = real;
      window.fetch = (url, options) => String(url).endsWith('/call/detect_game_dir') ? Promise.reject(new TypeError('Load failed')) : real(url, options);`);
    await click(driver, '#detect-dir');
    await waitUntil(driver, "return document.getElementById('dir-status').textContent === 'Could not look for NR2003: Load failed';",
      { message: 'failure shown' });
    assert.equal(await driver.executeScript("return JSON.parse(localStorage.getItem('turnpost')).gameDir;"), saved);
    await driver.executeScript('window.fetch = window.__realFetch;');

    // An installation on the prefix's C: drive.
    const drive = path.join(rd.root, 'drive-c');
    fs.mkdirSync(path.join(drive, 'Papyrus', 'NASCAR Racing 2003 Season'), { recursive: true });
    fs.writeFileSync(path.join(drive, 'Papyrus', 'NASCAR Racing 2003 Season', 'NR2003.exe'), 'MZ');
    fs.symlinkSync(drive, path.join(rd.root, 'wineprefix', 'dosdevices', 'c:'));
    await click(driver, '#detect-dir');
    await waitUntil(driver, "return document.getElementById('dir-status').textContent === 'Found NR2003.';", { message: 'found' });
    const found = await driver.executeScript("return [document.getElementById('nr2003-dir').value, JSON.parse(localStorage.getItem('turnpost')).gameDir];");
    assert.equal(found[0], found[1]);
    assert.match(found[0], /Papyrus.NASCAR Racing 2003 Season$/);
  });
});
