// The Mods tab in the real application against the fake league service: the installed mods with
// their tags, removal with the not-in-library paragraph, adding from the library with its filter,
// the mod request's checks, and an AI car upload in chunks into the chosen mod.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { moveJob, latestJob } from '../../fake-league/routes/jobs.js';
import { setMods, modsOf } from '../../fake-league/routes/mods.js';
import { uploadsOf } from '../../fake-league/routes/uploads.js';
import {
  startRaceDay, signIn, chooseTab, waitUntil, click, type, toastSays, makeZip, answerQuestions, questions, pickFile,
  writeFile, requestsSeen, SHOWN,
} from './support.js';
import { settled } from '../support/wait.js';

const VIEW = `const $ = (id) => document.getElementById(id);
  return {
    sub: $('mod-sub').textContent, title: $('mod-title').textContent,
    rows: [...$('mod-list').querySelectorAll('.item')].map((r) => [r.querySelector('.name').textContent,
      r.querySelector('input').disabled, ...[...r.querySelectorAll('.tag')].map((t) => t.textContent + (t.title ? ' [' + t.title + ']' : ''))]),
    remove: [$('mod-remove').textContent, $('mod-remove').disabled],
    library: [...$('mod-lib').options].map((o) => o.value), add: $('mod-add').disabled,
    forMod: [[...$('mod-ai-mod').options].map((o) => o.value), $('mod-ai-mod').value],
  };`;

const tick = (driver, name) => driver.executeScript(
  "[...document.querySelectorAll('#mod-list input')].find((i) => i.value === arguments[0]).click();", name);

describe('mods tab', () => {
  let rd;
  let driver;
  let st;

  before(async () => {
    rd = await startRaceDay();
    driver = rd.app.driver;
    st = rd.fake.state;
    const bo = st.addUser({ login: 'bo', password: 'pw', name: 'Bo' });
    const cup = st.addLeague({ id: 40, name: 'Cup League' });
    st.join(bo, cup, { admin: true });
    setMods(st, 40, {
      serverdir: 'srv-cup',
      active: 'Cup2024',
      mods: [
        { name: 'Cup2024', aiCars: 1, rosters: ['cup.lst'] },
        { name: 'Trucks', aiCars: 12, rosters: ['a.lst', 'b.lst'], inLibrary: false },
        { name: 'Legends' },
        { name: 'Old Modified', inLibrary: false },
      ],
      library: ['Cup2024', 'Legends', 'Late Models', 'ARCA 2019', 'Modified Tour'],
      maxZipMb: 5,
      chunk: 4096,
    });
    await signIn(driver, 'bo', 'pw');
    await answerQuestions(driver);
    await chooseTab(driver, 'mods');
    await waitUntil(driver, "return !document.getElementById('mod-main').hidden;", { message: 'main area' });
  });

  after(async () => {
    if (rd) await rd.stop();
  });

  test('the installed mods with their tags, the library and the AI mod choice', async () => {
    const v = await driver.executeScript(VIEW);
    assert.equal(v.sub, 'Cup League · srv-cup');
    assert.equal(v.title, 'Mods on this server · 4');
    const tip = 'Not in the mod library: once removed, it can only come back within 14 days';
    assert.deepEqual(v.rows, [
      ['Cup2024', true, 'Races now', '1 AI car', '1 roster [cup.lst]'],
      ['Trucks', false, '12 AI cars', '2 rosters [a.lst, b.lst]', `Not in library [${tip}]`],
      ['Legends', false],
      ['Old Modified', false, `Not in library [${tip}]`],
    ]);
    assert.deepEqual(v.remove, ['Remove selected', true]);
    assert.deepEqual([v.library, v.add], [['Cup2024', 'Legends', 'Late Models', 'ARCA 2019', 'Modified Tour'], true]);
    assert.deepEqual(v.forMod, [['Cup2024', 'Trucks', 'Legends', 'Old Modified'], 'Cup2024']);
    await settled(rd.app);
    await rd.app.screenshot('mods-tab');
  });

  test('removal names the mods the library cannot give back', async () => {
    await tick(driver, 'Trucks');
    await tick(driver, 'Legends');
    assert.deepEqual((await driver.executeScript(VIEW)).remove, ['Remove 2 selected', false]);
    await answerQuestions(driver, [false]);
    await click(driver, '#mod-remove');
    assert.deepEqual(await questions(driver), ["Remove 2 mods from the race server?\n\nRemoved mods are kept for 14 days in case you need them back.\n\nNot in the mod library, so they can't be added back after that: Trucks."]);
    await tick(driver, 'Trucks');
    await click(driver, '#mod-remove');
    assert.deepEqual(await questions(driver), ['Remove "Legends" from the race server?\n\nRemoved mods are kept for 14 days in case you need them back.']);
    const [req] = await requestsSeen(rd.fake, 'POST', '/api/v1/admin/mods/40/remove');
    assert.deepEqual(req.body, { mods: ['Legends'] });
    await waitUntil(driver, "return document.getElementById('mod-job').textContent === 'Removing mods… waiting for the race server to pick it up';");
    moveJob(st, latestJob(st, 40).id, { status: 'done', message: '' });
    await toastSays(driver, 'Mods updated.');
    await waitUntil(driver, "return document.getElementById('mod-title').textContent === 'Mods on this server · 3';", { message: 'reloaded' });
    assert.equal(await driver.executeScript(SHOWN, 'mod-job'), '✓ Done.');
  });

  test('adding a mod from the filtered library', async () => {
    await type(driver, '#mod-lib-filter', '  TOUR ');
    await waitUntil(driver, "return document.getElementById('mod-lib').options.length === 1;");
    assert.deepEqual((await driver.executeScript(VIEW)).library, ['Modified Tour']);
    await type(driver, '#mod-lib-filter', 'l');
    await waitUntil(driver, "return document.getElementById('mod-lib').options.length === 2;");
    assert.deepEqual((await driver.executeScript(VIEW)).library, ['Legends', 'Late Models']);
    await driver.executeScript("const s = document.getElementById('mod-lib'); s.value = 'Late Models'; s.dispatchEvent(new Event('change'));");
    assert.equal((await driver.executeScript(VIEW)).add, false);
    await click(driver, '#mod-add');
    const [req] = await requestsSeen(rd.fake, 'POST', '/api/v1/admin/mods/40/add');
    assert.deepEqual(req.body, { mod: 'Late Models' });
    await waitUntil(driver, "return document.getElementById('mod-job').textContent.startsWith('Copying the mod from the library…');");
    assert.equal((await driver.executeScript(VIEW)).add, true, '"Add mod" stays off after the request');
    moveJob(st, latestJob(st, 40).id, { status: 'done', message: 'Copied Late Models.' });
    await toastSays(driver, 'Mods updated.');
    await waitUntil(driver, "return document.getElementById('mod-title').textContent === 'Mods on this server · 4';", { message: 'reloaded' });
  });

  test('the mod request checks the name and the link, then thanks', async () => {
    const send = async (name, url) => {
      await type(driver, '#mod-req-name', name);
      await type(driver, '#mod-req-url', url);
      await click(driver, '#mod-req-send');
    };
    const lines = () => driver.executeScript(`return [${"'mod-req-error', 'mod-req-ok'"}].map((id) => { const e = document.getElementById(id); return e.hidden ? null : e.textContent; });`);
    await send('   ', 'https://example.test/mod.zip');
    assert.deepEqual(await lines(), ["Enter the mod's name.", null]);
    for (const bad of ['ftp://example.test/mod.zip', 'https://exa mple.test/mod.zip', 'https://', 'example.test/mod.zip']) {
      await send('Cup 2025', bad);
      assert.deepEqual(await lines(), ['Enter a public download link that starts with https://', null], bad);
    }
    assert.equal(modsOf(st, 40).requests.length, 0);
    assert.deepEqual(await driver.executeScript("return [document.getElementById('mod-req-name').maxLength, document.getElementById('mod-req-url').maxLength];"), [80, 500]);
    await send('  Cup 2025 ', ' HTTP://x ');
    await waitUntil(driver, "return !document.getElementById('mod-req-ok').hidden;", { message: 'thanks' });
    assert.deepEqual(await lines(), [null, 'Thanks! Your request for "Cup 2025" was sent to Vetrix support. We\'ll email you when it\'s in the library.']);
    assert.deepEqual(modsOf(st, 40).requests, [{ name: 'Cup 2025', url: 'HTTP://x' }]);
    assert.deepEqual(await driver.executeScript("return [document.getElementById('mod-req-name').value, document.getElementById('mod-req-url').value];"), ['', '']);
  });

  test('an AI car upload goes in chunks into the chosen mod', async () => {
    const zip = makeZip({
      'cars/ai01.car': 'x'.repeat(5000),
      'cars/ai02.car': 'y'.repeat(3000),
      'league.lst': 'ai01\nai02\n',
      'readme.txt': 'ignored',
    });
    const choose = (mod) => driver.executeScript("const s = document.getElementById('mod-ai-mod'); s.value = arguments[0]; s.dispatchEvent(new Event('change'));", mod);
    await click(driver, '#mod-upload');
    assert.equal(await driver.executeScript(SHOWN, 'mod-up-error'), 'Pick a .zip file first.');
    await pickFile(driver, '#mod-file', writeFile(rd.root, 'too-big.zip', Buffer.alloc(5 * 1048576 + 1)));
    await click(driver, '#mod-upload');
    assert.equal(await driver.executeScript(SHOWN, 'mod-up-error'), 'AI car zips can be up to 5 MB.');
    await pickFile(driver, '#mod-file', writeFile(rd.root, 'ai.zip', zip));
    await choose('');
    await click(driver, '#mod-upload');
    assert.equal(await driver.executeScript(SHOWN, 'mod-up-error'), 'Pick the mod the AI cars are for.');
    assert.equal(rd.fake.requests('POST', '/api/v1/admin/mods/40/ai-uploads').length, 0);
    await choose('Old Modified');
    await click(driver, '#mod-upload');
    const [start] = await requestsSeen(rd.fake, 'POST', '/api/v1/admin/mods/40/ai-uploads');
    assert.deepEqual(start.body, { name: 'ai.zip', size: zip.length, mod: 'Old Modified' });
    const up = uploadsOf(st).at(-1);
    await requestsSeen(rd.fake, 'POST', `/api/v1/admin/track-uploads/${up.id}/finish`);
    const parts = rd.fake.requests('POST', `/api/v1/admin/track-uploads/${up.id}/chunk`);
    assert.equal(parts.length, Math.ceil(zip.length / 4096));
    assert.ok(up.bytes().equals(zip));
    await waitUntil(driver, "return document.getElementById('mod-job').textContent.startsWith('Sending the AI cars to the race server…');");
    assert.equal(await driver.executeScript(SHOWN, 'mod-up-error'), null);
    moveJob(st, latestJob(st, 40).id, { status: 'done', message: '2 AI cars, 1 roster.' });
    await toastSays(driver, 'Mods updated.');
    await waitUntil(driver, `return [...document.querySelectorAll('#mod-list .item')].some((r) =>
      r.querySelector('.name').textContent === 'Old Modified' && r.textContent.includes('2 AI cars') && r.textContent.includes('1 roster'));`, { message: 'reloaded' });
    assert.deepEqual((await driver.executeScript(VIEW)).forMod[1], 'Old Modified', 'the choice survives the reload');
    // Once the chosen mod is gone, the choice falls back to the mod the server races.
    modsOf(st, 40).mods = modsOf(st, 40).mods.filter((m) => m.name !== 'Old Modified');
    await click(driver, '#mod-reload');
    await waitUntil(driver, "return document.getElementById('mod-title').textContent === 'Mods on this server · 3';");
    assert.deepEqual((await driver.executeScript(VIEW)).forMod, [['Cup2024', 'Trucks', 'Late Models'], 'Cup2024']);
  });
});
