// My Garage in the real application against the fake league service: the list, a new car whose
// file is picked through the native file dialog and whose photo is generated from a game folder
// made here, the background swatches, an edit without a new file, the size limits at the limit
// and one byte over, a refused upload, a photo dropped when the dialog closes, and delete.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { buildHosts, ROOT } from '../support/app.js';
import { startRaceDay, makeGameDir, signIn, saveGameDir, chooseTab, waitUntil, click, textOf, toastSays, BUILD } from '../views/support.js';
import { addMyCar, garage } from '../../fake-league/routes/garage.js';
import { carWith, photoSeries } from './gamefiles.js';
import { waitFor, settled } from '../support/wait.js';

const MB = 1048576;
const PNG = fs.readFileSync(path.join(ROOT, 'src/img/vetrix-emblem.png'));
const { site: SITE_HOST } = buildHosts(BUILD);
const LOGO = `https://${SITE_HOST}/wp-content/uploads/thunder-logo.png`;

// The league website: serves the league logo for the photo's backdrop. `seen` lists what was
// asked, with whether the web view asked it: the page shows the logo behind the views as well,
// and that picture loads whenever the web view gets to it.
async function startSite() {
  const pki = path.join(BUILD, 'test-pki');
  const tls = { cert: fs.readFileSync(path.join(pki, 'server.pem')), key: fs.readFileSync(path.join(pki, 'server.key')) };
  const seen = [];
  const server = https.createServer(tls, (req, res) => {
    seen.push({ url: req.url, webView: /AppleWebKit/.test(req.headers['user-agent'] || '') });
    if (req.url === '/wp-content/uploads/thunder-logo.png') {
      res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': PNG.length });
      res.end(PNG);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  const [host, port] = SITE_HOST.split(':');
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(Number(port), host === 'localhost' ? '127.0.0.1' : host, resolve);
  });
  return { seen, stop: () => new Promise((r) => server.close(r)) };
}

// The id of the visible native file dialog, or ''.
function fileDialogId(env) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Choose the car file$'], { env, encoding: 'utf8' }).trim().split('\n')[0];
  } catch {
    return '';
  }
}

// Answers the native file dialog that pick_car_file opened: types the path into its location
// field and accepts it. The chooser checks the typed path in the background and ignores Return
// until it has, so Return is pressed again until the dialog is gone.
async function answerFileDialog(app, file) {
  const env = app.env;
  const id = await waitFor(() => fileDialogId(env), { interval: 50, message: 'the native file dialog to open' });
  execFileSync('xdotool', ['windowfocus', '--sync', id], { env });
  execFileSync('xdotool', ['key', '--window', id, 'ctrl+l'], { env });
  execFileSync('xdotool', ['type', '--window', id, '--delay', '2', file], { env });
  let checks = 0;
  await waitFor(() => {
    if (fileDialogId(env) !== id) return true;
    if (checks++ % 20 === 0) execFileSync('xdotool', ['key', '--window', id, 'Return'], { env });
    return false;
  }, { interval: 50, message: 'the native file dialog to take the path' });
}

const DIALOG = `const $ = (id) => document.getElementById(id);
  const shown = (id) => !$(id).hidden;
  return {
    open: $('car-dialog').open, title: $('car-title').textContent, save: $('car-save').textContent,
    saveDisabled: $('car-save').disabled,
    league: $('car-league').value, series: $('car-series-pick').value,
    seriesChoices: [...$('car-series-pick').options].map((o) => o.textContent),
    mod: $('car-mod').textContent, fileLabel: $('car-file-label').textContent, file: $('car-file-name').textContent,
    meta: shown('car-meta') ? $('car-meta').textContent : null,
    name: $('car-name').value, number: $('car-number').value,
    gen: $('car-photo-gen').textContent, genDisabled: $('car-photo-gen').disabled, genTitle: $('car-photo-gen').title,
    status: shown('car-photo-status') ? $('car-photo-status').textContent : null,
    preview: shown('car-photo-preview') ? $('car-photo-preview').src : null,
    error: shown('car-error') ? $('car-error').textContent : null,
    chosen: [...document.querySelectorAll('#photo-bg .chosen')].map((b) => b.dataset.bg || b.value),
    leagueChip: { disabled: document.querySelector('[data-bg="league"]').disabled, title: document.querySelector('[data-bg="league"]').title },
  };`;

describe('my garage', () => {
  let rd;
  let driver;
  let site;
  let gameDir;
  let carsDir;
  let ana;
  let st;

  const dialog = () => driver.executeScript(DIALOG);
  // Waits until cond(dialog state, arg) holds in the page; answers the state.
  const until = async (cond, message, arg = null) => {
    try {
      return await waitUntil(driver, `const s = (() => { ${DIALOG} })(); return (${cond})(s, arguments[0]) ? s : false;`,
        { message, args: [arg] });
    } catch (e) {
      e.message += ` (the dialog: ${JSON.stringify(await dialog())})`;
      throw e;
    }
  };
  const uploads = () => garage(rd.fake.state).uploads;

  async function pick(file) {
    await click(driver, '#car-file-pick');
    await answerFileDialog(rd.app, path.join(carsDir, file));
  }

  before(async () => {
    site = await startSite();
    rd = await startRaceDay();
    driver = rd.app.driver;
    st = rd.fake.state;
    ana = st.addUser({ login: 'ana', password: 'pw', name: 'Ana Lopes' });
    const thunder = st.addLeague({ id: 30, name: 'Thunder', logo: LOGO, series: [{ id: 11, name: 'Cup Series', mod: 'Cup' }, { id: 12, name: 'Truck Series', mod: 'Trucks' }] });
    const sunday = st.addLeague({ id: 31, name: 'Sunday', series: [{ id: 13, name: 'Late Models', mod: 'Late_Models' }, { id: 14, name: 'Sunday Trucks', mod: 'Trucks' }] });
    const empty = st.addLeague({ id: 32, name: 'No Series League' });
    st.join(ana, thunder);
    st.join(ana, sunday);
    st.join(ana, empty);
    st.join(st.addUser({ login: 'bo', password: 'pw', name: 'Bo' }), empty);
    addMyCar(st, rd.fake.origin, ana, {
      name: 'Old Blue', number: '9', league: 30, series: 11, seriesName: 'Cup Series', seriesMod: 'Cup',
      file: 'oldblue.car', size: 3 * MB, onServer: false, image: { bytes: PNG, type: 'image/png' },
    });
    gameDir = makeGameDir(rd.root, { series: ['Cup', 'Trucks', 'Broken', 'Empty', 'Bare'] });
    photoSeries(gameDir);
    carsDir = path.join(gameDir, 'series', 'Cup', 'cars');
    fs.writeFileSync(path.join(carsDir, 'ana.car'), carWith({ number: '07b', first: 'Ana', last: 'Lopes', sponsor: '' }));
    fs.writeFileSync(path.join(carsDir, 'sponsor.car'), carWith({ number: '123456', sponsor: 'S'.repeat(70) }));
    const limit = carWith({ number: '50' });
    fs.writeFileSync(path.join(carsDir, 'limit.car'), carWith({ number: '50', pad: 50 * MB - limit.length - 12 }));
    fs.writeFileSync(path.join(carsDir, 'over.car'), carWith({ number: '51', pad: 50 * MB - limit.length - 12 + 4 }));
    fs.truncateSync(path.join(carsDir, 'over.car'), 50 * MB + 1);
    assert.equal(fs.statSync(path.join(carsDir, 'limit.car')).size, 50 * MB);
    fs.writeFileSync(path.join(rd.root, 'limit.jpg'), crypto.randomBytes(5 * MB));
    fs.writeFileSync(path.join(rd.root, 'over.jpg'), crypto.randomBytes(5 * MB + 1));
    await signIn(driver, 'ana', 'pw');
    await saveGameDir(driver, gameDir);
    await chooseTab(driver, 'mycars');
  });

  after(async () => {
    await rd?.stop();
    await site?.stop();
  });

  test('the list shows the cars with their lines and a picture', async () => {
    await waitUntil(driver, "return document.querySelectorAll('#mycars-list .garage-card').length === 1;", { message: 'one card' });
    const card = await driver.executeScript(`const c = document.querySelector('.garage-card');
      return { text: c.querySelector('.garage-main').innerText, img: c.querySelector('img') ? c.querySelector('img').src : null };`);
    assert.match(card.text, /Old Blue #9/);
    assert.match(card.text, /Cup Series · Thunder · series\\Cup/);
    assert.match(card.text, /oldblue\.car · 3\.0 MB · uploaded 2026-03-01 · file missing on server, upload it again/);
    assert.ok(card.img.startsWith(rd.fake.origin));
    await waitUntil(driver, "const i = document.querySelector('.garage-card img'); return i.complete && i.naturalWidth > 0;", { message: 'picture loaded' });
    await settled(rd.app);
    await rd.app.screenshot('garage-list');
  });

  test('a new car: the native picker, the driver details, a generated photo and the upload', async () => {
    await click(driver, '#upload-car');
    let d = await dialog();
    assert.equal(d.open, true);
    assert.deepEqual([d.title, d.save, d.fileLabel, d.file, d.meta], ['Upload a car', 'Upload', 'Car file (.car)', 'No file chosen', null]);
    assert.deepEqual(d.seriesChoices, ['Cup Series', 'Truck Series']);
    assert.equal(d.mod, 'Drivers get this car in series\\Cup\\cars.');
    assert.deepEqual([d.genDisabled, d.genTitle], [true, 'Choose the car file first.']);
    assert.deepEqual(d.chosen, ['league']);
    assert.deepEqual(d.leagueChip, { disabled: false, title: 'Thunder logo' });

    await pick('ana.car');
    d = await until((s) => s.meta !== null, 'driver details');
    assert.equal(d.file, 'ana.car (0.0 MB)');
    assert.deepEqual([d.number, d.name], ['07', 'Ana Lopes']);
    assert.equal(d.meta, 'From the car file: #07 · Ana Lopes');
    assert.deepEqual([d.genDisabled, d.genTitle], [false, 'Render ana.car on the Cup car model']);

    // The photo's logo comes through the core; the web view's own picture of it is not counted.
    const logoFetches = () => site.seen.filter((r) => !r.webView && r.url === new URL(LOGO).pathname).length;
    const fetchedBefore = logoFetches();
    await click(driver, '#car-photo-gen');
    d = await until((s) => s.preview !== null, 'the photo');
    assert.equal(d.status, "Photo of ana.car on the Cup car model. It uploads as the car's picture.");
    assert.equal(d.gen, 'Generate again');
    assert.equal(logoFetches(), fetchedBefore + 1, 'the league logo was fetched for the backdrop');
    await settled(rd.app);
    await rd.app.screenshot('garage-car-dialog-logo');

    // Black: saved at once and rendered again on it; the logo is not asked for again later.
    const first = d.preview;
    await click(driver, '[data-bg="#0e0f12"]');
    d = await until((s, was) => s.preview !== null && s.preview !== was && !s.genDisabled, 'the photo on black', first);
    assert.deepEqual(d.chosen, ['#0e0f12']);
    const stored = await driver.executeScript("return JSON.parse(localStorage.getItem('turnpost')).photoBg;");
    assert.equal(stored, '#0e0f12');
    await click(driver, '[data-bg="league"]');
    await until((s) => s.chosen[0] === 'league' && s.preview !== null && !s.genDisabled, 'the photo on the logo again');
    assert.equal(logoFetches(), fetchedBefore + 1, 'the logo came from the cache');

    // A chosen picture drops the photo; a photo made after it clears the picture input.
    await driver.findElement(By.css('#car-image')).sendKeys(path.join(rd.root, 'limit.jpg'));
    d = await until((s) => s.preview === null, 'the photo dropped');
    assert.deepEqual([d.status, d.gen], [null, 'Generate photo']);
    await click(driver, '#car-photo-gen');
    d = await until((s) => s.preview !== null && !s.genDisabled, 'the photo again');
    assert.equal(await driver.executeScript("return document.getElementById('car-image').files.length;"), 0);
    await settled(rd.app);
    await rd.app.screenshot('garage-car-dialog-photo');

    await click(driver, '#car-save');
    await toastSays(driver, 'Car uploaded. League drivers will get it next time they sync.');
    d = await dialog();
    assert.equal(d.open, false);
    const up = uploads().at(-1);
    assert.equal(up.path, '/api/v1/me/cars');
    assert.deepEqual([up.parts.series, up.parts.name, up.parts.number], ['11', 'Ana Lopes', '07']);
    assert.equal(up.parts.car_file.filename, 'ana.car');
    assert.equal(up.parts.car_file.size, fs.statSync(path.join(carsDir, 'ana.car')).size);
    assert.deepEqual([up.parts.car_image.filename, up.parts.car_image.type], ['ana.jpg', 'image/jpeg']);
    await waitUntil(driver, "return document.querySelectorAll('#mycars-list .garage-card').length === 2;", { message: 'two cards' });
  });

  test('an edit without a new file sends no car file', async () => {
    const car = garage(st).cars.find((c) => c.name === 'Ana Lopes');
    await click(driver, `[data-edit="${car.id}"]`);
    let d = await dialog();
    assert.deepEqual([d.title, d.save, d.league, d.series], ['Edit Ana Lopes #07', 'Save', '30', '11']);
    assert.equal(d.fileLabel, 'Car file (.car), leave empty to keep ana.car');
    assert.deepEqual([d.name, d.number], ['Ana Lopes', '07']);
    await driver.executeScript("document.getElementById('car-name').value = 'Ana Again';");
    await click(driver, '#car-save');
    await toastSays(driver, 'Car saved.');
    const up = uploads().at(-1);
    assert.equal(up.path, `/api/v1/me/cars/${car.id}`);
    assert.equal(up.parts.car_file, undefined);
    assert.equal(up.parts.car_image, undefined);
    assert.equal(up.parts.name, 'Ana Again');
    d = await dialog();
    assert.equal(d.open, false);
  });

  test('size limits: at the limit goes, one byte over is refused', async () => {
    await click(driver, '#upload-car');
    await pick('over.car');
    await toastSays(driver, 'That car file is too big (max 50 MB).');
    let d = await dialog();
    assert.equal(d.file, 'No file chosen');

    await pick('limit.car');
    d = await until((s) => s.file.startsWith('limit.car'), 'the big file picked');
    assert.equal(d.file, 'limit.car (50.0 MB)');
    await driver.findElement(By.css('#car-image')).sendKeys(path.join(rd.root, 'over.jpg'));
    await click(driver, '#car-save');
    d = await until((s) => s.error !== null, 'the picture refused');
    assert.equal(d.error, 'That picture is too big (max 5 MB).');
    const before = uploads().length;
    await driver.findElement(By.css('#car-image')).sendKeys(path.join(rd.root, 'limit.jpg'));
    await click(driver, '#car-save');
    await toastSays(driver, 'Car uploaded. League drivers will get it next time they sync.', 120000);
    assert.equal(uploads().length, before + 1);
    const up = uploads().at(-1);
    assert.equal(up.parts.car_file.size, 50 * MB);
    assert.deepEqual([up.parts.car_image.filename, up.parts.car_image.size], ['limit.jpg', 5 * MB]);
    assert.equal(up.parts.number, '50');
  });

  test('a refused upload keeps the dialog filled in; the league and series pickers', async () => {
    await click(driver, '#upload-car');
    await driver.executeScript(`const l = document.getElementById('car-league'); l.value = '31'; l.dispatchEvent(new Event('change'));`);
    let d = await dialog();
    assert.deepEqual(d.seriesChoices, ['Late Models', 'Sunday Trucks']);
    assert.equal(d.mod, 'Drivers get this car in series\\Late_Models\\cars.');
    assert.deepEqual(d.leagueChip, { disabled: true, title: 'Sunday has no logo on its site' });
    assert.deepEqual(d.chosen, ['vetrix'], 'a saved league background shows the brand image for a league without a logo');
    await pick('sponsor.car');
    d = await until((s) => s.meta !== null, 'details');
    assert.deepEqual([d.number, d.name], ['1234', 'S'.repeat(60)]);
    assert.deepEqual([d.genDisabled, d.genTitle], [true, "The Late_Models series isn't installed in your NR2003 folder."]);
    const rule = rd.fake.script({ method: 'POST', path: '/api/v1/me/cars', status: 422, body: { error: 'Sunday does not take uploads today.', beta: false }, times: 1 });
    await click(driver, '#car-save');
    d = await until((s) => s.error !== null, 'the refusal');
    assert.equal(rule.hits, 1);
    assert.equal(d.error, 'Sunday does not take uploads today.');
    assert.deepEqual([d.open, d.saveDisabled, d.name, d.number, d.league], [true, false, 'S'.repeat(60), '1234', '31']);
    assert.ok(d.file.startsWith('sponsor.car'));
    await click(driver, '#car-cancel');
  });

  test('a league without a logo renders on the brand image', async () => {
    await click(driver, '#upload-car');
    await driver.executeScript(`const l = document.getElementById('car-league'); l.value = '31'; l.dispatchEvent(new Event('change'));
      const s = document.getElementById('car-series-pick'); s.value = '14'; s.dispatchEvent(new Event('change'));`);
    await pick('ana.car');
    let d = await until((s) => s.meta !== null && !s.genDisabled, 'ready');
    assert.equal(d.genTitle, 'Render ana.car on the Trucks car model');
    assert.deepEqual(d.chosen, ['vetrix']);
    await click(driver, '#car-photo-gen');
    d = await until((s) => s.preview !== null && !s.genDisabled, 'the photo');
    assert.equal(d.status, "Photo of ana.car on the Trucks car model. It uploads as the car's picture.");
    assert.doesNotMatch(String(await textOf(driver, '#toast')), /Could not load the background/);
    await settled(rd.app);
    await rd.app.screenshot('garage-car-dialog-brand');
    await click(driver, '#car-cancel');
  });

  test('a photo that ends after the dialog closed is dropped', async () => {
    await click(driver, '#upload-car');
    await pick('ana.car');
    await until((s) => !s.genDisabled, 'ready');
    const before = uploads().length;
    await driver.executeScript("document.getElementById('car-photo-gen').click(); document.getElementById('car-dialog').close();");
    await click(driver, '#upload-car');
    // The render still runs; once it ends the button is free again, and nothing of it showed.
    await pick('sponsor.car');
    const d = await until((s) => s.meta !== null && s.file.startsWith('sponsor.car') && !s.genDisabled, 'the old render ended');
    assert.deepEqual([d.preview, d.status, d.gen], [null, null, 'Generate photo']);
    await click(driver, '#car-cancel');
    assert.equal(uploads().length, before, 'closing sends nothing');
  });

  test('a list that cannot be loaded shows why', async () => {
    const rule = rd.fake.script({ method: 'GET', path: '/api/v1/me/cars', status: 503, body: { error: 'The garage is resting.' }, times: 1 });
    await chooseTab(driver, 'cars');
    await chooseTab(driver, 'mycars');
    await waitUntil(driver, "const e = document.querySelector('#mycars-list .error'); return !!e && e.textContent === 'The garage is resting.';", { message: 'the error' });
    assert.equal(rule.hits, 1);
    await chooseTab(driver, 'cars');
    await chooseTab(driver, 'mycars');
    await waitUntil(driver, "return document.querySelectorAll('#mycars-list .garage-card').length > 0;", { message: 'the list again' });
  });

  test('delete asks first, then the car is gone', async () => {
    const car = garage(st).cars.find((c) => c.name === 'Old Blue');
    await click(driver, `[data-delete="${car.id}"]`);
    const alert = await driver.switchTo().alert();
    assert.equal(await alert.getText(), 'Delete Old Blue #9? League drivers will no longer get this car.');
    await alert.accept();
    await toastSays(driver, 'Car deleted.');
    assert.equal(garage(st).cars.some((c) => c.id === car.id), false);
    await waitUntil(driver, `return !document.querySelector('[data-car="${car.id}"]');`, { message: 'card gone' });
    const text = await textOf(driver, '#mycars-list');
    assert.ok(!text.includes('Old Blue'));
  });

  test('after signing out, the next user sees nothing of the last; no league with a series', async () => {
    await click(driver, '#logout');
    await waitUntil(driver, "return !document.getElementById('view-login').hidden;", { message: 'signed out' });
    assert.equal(await textOf(driver, '#mycars-list'), 'Loading…');
    await signIn(driver, 'bo', 'pw');
    await chooseTab(driver, 'mycars');
    await waitUntil(driver, "return document.getElementById('mycars-list').textContent === \"You haven't uploaded any cars yet.\";", { message: 'empty garage' });
    await click(driver, '#upload-car');
    await toastSays(driver, 'None of your leagues has a series to upload to yet.');
    assert.equal(await driver.executeScript("return document.getElementById('car-dialog').open;"), false);
  });
});
