// The main road in the real application: sign in, see the live servers with the marks for the
// installed mods and tracks, open a leaderboard, join a server (NR2003 started through the fake
// wine, its command line checked) and get a missing mod and track into the real game folder.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { addArchive, jobs } from '../../fake-league/routes/content.js';
import { servers, boards } from '../../fake-league/routes/servers.js';
import { addCar } from '../../fake-league/routes/cars.js';
import { BOARD_MS } from '../../../src/rules/board.js';
import { waitFor, pageTimersPass } from '../support/wait.js';
import {
  startRaceDay, makeGameDir, makeZip, sha256, signIn, saveGameDir, chooseTab, waitUntil, click, textOf, toastSays,
} from './support.js';

const CARDS = `return [...document.querySelectorAll('#server-list .server-card')].map((c) => ({
  id: c.dataset.id,
  name: c.querySelector('.server-name').textContent,
  detail: c.querySelector('.server-detail').textContent,
  marks: [...c.querySelectorAll('.mark')].map((m) => m.textContent + ' ' + m.title),
  button: c.querySelector('button[data-action]').textContent,
  disabled: c.querySelector('button[data-action]').disabled,
  classes: c.className,
}));`;

const HBR = ' -ko"0:Communications:net_mdm_client_send_every:1" -ko"0:Communications:net_mdm_server_send_every:1"' +
  ' -ko"0:Communications:net_lan_server_send_every:1" -ko"0:Communications:net_lan_client_send_every:1"' +
  ' -ko"0:Communications:net_use_mdm_bandwidth_for_tcp_ip:0"';

describe('live servers, joining and getting content', () => {
  let rd;
  let driver;
  let gameDir;

  before(async () => {
    rd = await startRaceDay();
    driver = rd.app.driver;
    const st = rd.fake.state;
    const ana = st.addUser({ login: 'ana', password: 'pw', name: 'Ana', driver_name: 'Ana Driver' });
    const rivals = st.addUser({ login: 'bob', password: 'pw' });
    const home = st.addLeague({ id: 10, name: 'Thursday Night Cup' });
    const mine = st.addLeague({ id: 11, name: 'Admins Club' });
    const other = st.addLeague({ id: 12, name: 'Elsewhere League' });
    st.join(ana, home);
    st.join(ana, mine, { admin: true });
    st.join(rivals, other);
    gameDir = makeGameDir(rd.root, { series: ['Classic_CUP', 'Trucks'], tracks: ['martinsville'], players: ['Ana Driver'] });

    servers(st).push(
      { id: 1, league: 12, name: 'Elsewhere Open', live: true, session: 'Practice', locked: true, track: 'Bristol', mod: 'Trucks',
        drivers: 3, max: 20, ip: '10.0.0.9', port: 32001 },
      { id: 2, league: 10, name: 'Thursday Cup', live: true, session: 'Race', locked: true, joinPassword: 'tnc pass',
        adminPassword: '/tnc-admin', track: 'Martinsville', mod: 'classic_cup', drivers: 12, max: 43, laps: 200,
        status: 'racing', options: 'abs=off', ip: '10.0.0.5', port: 32000, sierra: 1234, hbr: true },
      { id: 3, league: 11, name: 'Admins Garage', live: false, session: '', locked: false, track: '', mod: 'Trucks',
        drivers: 0, max: 43, ip: '10.0.0.7', port: 32002 },
      { id: 4, league: 12, name: 'Sprint Night', live: true, session: '', locked: false, track: 'Eldora', mod: 'Sprint Cars',
        drivers: 3, max: 24, ip: '10.0.0.8', port: 32003 },
    );
    boards(st).set(2, {
      session: true, name: 'Race', race: true, lap: 52, laps: 200, clock: '01:02:03', cautions: 1, cautionLaps: 4,
      fastest: '20.100', fastestBy: 'Ana Driver', trackLength: 847.3, flag: 'yellow', updated: Math.floor(Date.now() / 1000),
      rows: [
        { pos: 1, num: '24', name: 'Lead Foot', status: 'running', laps: 52, time: '', last: '20.4', pits: 1, led: 40 },
        { pos: 2, num: '7', name: 'Ana Driver', status: 'running', laps: 52, time: '1.25', last: '20.1', pits: 1, led: 12 },
        { pos: 3, num: '88', name: 'Slow Poke', status: 'pitting', laps: 50, down: 2, time: '', last: '', pits: 2 },
      ],
    });
    const bristol = makeZip({ 'bristol.trk': 'track data', 'skins/wall.mip': 'texture' });
    addArchive(st, { kind: 'track', name: 'Bristol', bytes: bristol, steps: [
      { status: 'pending' }, { status: 'sent', sent: 0, total: 0 }, { status: 'sent', sent: 10, total: 20 }, { status: 'done' },
    ] });
    // The league's copy of this mod is announced with a digest that the archive does not have.
    addArchive(st, { kind: 'mod', name: 'Sprint Cars', bytes: makeZip({ 'series.def': 'x' }), ready: true, sha256: sha256('other') });
    addArchive(st, { kind: 'track', name: 'Eldora', bytes: makeZip({ 'eldora.trk': 'x' }), ready: true });

    await signIn(driver, 'ana', 'pw');
  });

  after(async () => {
    if (rd) await rd.stop();
  });

  test('without a game folder: no marks, join buttons follow the live and admin rules', async () => {
    await waitUntil(driver, "return document.querySelectorAll('#server-list .server-card').length === 4;", { message: 'four cards' });
    const cards = await driver.executeScript(CARDS);
    assert.deepEqual(cards.map((c) => c.name), ['Thursday Cup', 'Elsewhere Open', 'Sprint Night', 'Admins Garage']);
    assert.deepEqual(cards.flatMap((c) => c.marks), []);
    assert.deepEqual(cards.map((c) => [c.button, c.disabled]), [['Join', false], ['Join', false], ['Join', false], ['Admin join', false]]);
    // The folder search at sign-in ends on its own time.
    await waitUntil(driver, "return /NR2003 not found\\. Paste its folder above\\./.test(document.getElementById('dir-status').textContent);",
      { message: 'the folder search found nothing' });

    await click(driver, '.server-card[data-id="2"] button[data-action="join"]');
    await waitUntil(driver, "return document.getElementById('join-dialog').open;");
    await click(driver, '#join-launch');
    await toastSays(driver, 'Set your NR2003 folder in Settings first.');
    assert.deepEqual(rd.wine.starts(), []);
  });

  test('with the game folder: marks, get buttons, my leagues only', async () => {
    await saveGameDir(driver, gameDir);
    await chooseTab(driver, 'servers');
    await waitUntil(driver, "return document.querySelectorAll('#server-list .mark').length > 0;", { message: 'marks' });
    const cards = await driver.executeScript(CARDS);
    const byName = Object.fromEntries(cards.map((c) => [c.name, c]));
    assert.deepEqual(byName['Thursday Cup'].marks, ['✓ You have it', '✓ You have it']);
    assert.equal(byName['Thursday Cup'].button, 'Join');
    assert.match(byName['Thursday Cup'].classes, /\bmine\b/);
    assert.deepEqual(byName['Elsewhere Open'].marks, ["✗ You don't have it", '✓ You have it']);
    assert.equal(byName['Elsewhere Open'].button, 'Get track');
    assert.equal(byName['Sprint Night'].button, 'Get mod & track');
    assert.deepEqual(byName['Admins Garage'].marks, ['✓ You have it'], 'an idle server has no track mark');
    assert.match(await textOf(driver, '#servers-updated'), /^Updated .+ · refreshes every 15 seconds$/);
    await rd.app.screenshot('live-servers');

    await click(driver, '#only-mine');
    const mine = await driver.executeScript(CARDS);
    assert.deepEqual(mine.map((c) => c.name), ['Thursday Cup', 'Admins Garage']);
    await click(driver, '#only-mine');
  });

  test('a live card opens its leaderboard; a second click closes it', async () => {
    boards(rd.fake.state).get(2).updated = Math.floor(Date.now() / 1000);
    await click(driver, '.server-card[data-id="2"] .server-name');
    await waitUntil(driver, "return !!document.querySelector('#board .board-table');", { message: 'board table' });
    const board = await driver.executeScript(`return {
      head: document.querySelector('#board .board-head').textContent,
      cols: [...document.querySelectorAll('#board th')].map((t) => t.textContent),
      rows: [...document.querySelectorAll('#board tbody tr')].map((r) => [...r.cells].map((c) => c.textContent)),
      own: [...document.querySelectorAll('#board tbody tr')].map((r) => r.classList.contains('own')),
      foot: document.querySelector('#board .board-foot').textContent };`);
    assert.equal(board.head, 'yellowRace·Lap 52 of 200·01:02:03·1 caution (4 laps)·Fastest lap 20.100 · Ana Driver · 94.3 mph');
    assert.deepEqual(board.cols, ['Pos', '#', 'Driver', 'Gap', 'Last', 'Pits', 'Led']);
    assert.deepEqual(board.rows, [
      ['1', '24', 'Lead Foot', 'Leader', '20.4', '1', '40'],
      ['2', '7', 'Ana Driver', '+1.250', '20.1', '1', '12'],
      ['3', '88', 'Slow Poke pitting', '2 laps down', '–', '2', '0'],
    ]);
    assert.deepEqual(board.own, [false, true, false]);
    assert.equal(board.foot, 'From the race server just now · refreshes every 5 seconds');
    await rd.app.screenshot('leaderboard');

    // The open board keeps refreshing while the view shows.
    const before = rd.fake.requests('GET', '/api/v1/servers/2/leaderboard').length;
    await waitFor(() => rd.fake.requests('GET', '/api/v1/servers/2/leaderboard').length > before, { message: 'the 5-second refresh' });

    await click(driver, '.server-card[data-id="2"] .server-name');
    await waitUntil(driver, "return !document.getElementById('board');", { message: 'board closed' });
  });

  test('a second board opened while the first one loads drops the first answer', async () => {
    let release;
    const gate = new Promise((r) => { release = r; });
    const slow = rd.fake.script({ method: 'GET', path: '/api/v1/servers/2/leaderboard', wait: gate, times: 1 });
    await driver.executeScript(`window.__tables = 0;
      new MutationObserver(() => {
        if (document.querySelector('.server-card[data-id="4"] .board-table')) window.__tables += 1;
      }).observe(document.getElementById('server-list'), { childList: true, subtree: true });`);
    await click(driver, '.server-card[data-id="2"] .server-name');
    await waitFor(() => slow.hits > 0, { message: 'the first board request in flight' });
    assert.equal(slow.hits, 1, 'the first board request is in flight');
    await click(driver, '.server-card[data-id="4"] .server-name');
    const boardText = "const b = document.querySelector('.server-card[data-id=\"4\"] #board'); return b ? b.textContent : null;";
    assert.equal(await driver.executeScript(boardText), 'Loading the leaderboard…');
    // Ticks come and go while the first request is still open (by the page's clock, a tick is
    // due within the refresh time): no second request starts.
    await pageTimersPass(rd.app, BOARD_MS + 1000);
    assert.equal(await driver.executeScript(boardText), 'Loading the leaderboard…');
    assert.equal(rd.fake.requests('GET', '/api/v1/servers/4/leaderboard').length, 0);
    release();
    await waitUntil(driver, `return (() => { ${boardText} })() === 'No session is running on this server right now.';`,
      { message: 'the second board loads at a later tick' });
    assert.equal(await driver.executeScript('return window.__tables;'), 0, "the first board's answer never showed");
    assert.equal(await driver.executeScript("return document.querySelectorAll('.server-card.open').length;"), 1);
    await click(driver, '.server-card[data-id="4"] .server-name');
    await waitUntil(driver, "return !document.getElementById('board');", { message: 'board closed' });
  });

  test('a board whose server goes idle closes at the next poll', async () => {
    const row = servers(rd.fake.state).find((r) => r.id === 2);
    boards(rd.fake.state).get(2).updated = Math.floor(Date.now() / 1000);
    await click(driver, '.server-card[data-id="2"] .server-name');
    await waitUntil(driver, "return !!document.querySelector('.server-card[data-id=\"2\"] #board .board-table');", { message: 'board open' });
    row.live = false;
    try {
      await waitUntil(driver, `const c = document.querySelector('.server-card[data-id="2"]');
        return !!c && !c.classList.contains('clickable') && !document.getElementById('board') && !document.querySelector('.server-card.open');`,
      { message: 'board closed by the poll' });
    } finally {
      row.live = true;
    }
    await waitUntil(driver, "return document.querySelector('.server-card[data-id=\"2\"]').classList.contains('clickable');",
      { message: 'live again' });
    assert.equal(await driver.executeScript("return !!document.getElementById('board');"), false, 'a board that closed stays closed');
  });

  test('joining a member server starts NR2003 with its values and the given password', async () => {
    await driver.executeScript("document.getElementById('nr2003-player').value = 'Ana Driver'; document.getElementById('nr2003-player').dispatchEvent(new Event('change'));");
    await click(driver, '.server-card[data-id="2"] button[data-action="join"]');
    await waitUntil(driver, "return document.getElementById('join-dialog').open;");
    const dialog = await driver.executeScript(`return {
      title: document.getElementById('join-title').textContent, sub: document.getElementById('join-sub').textContent,
      passShown: !document.getElementById('join-pass-wrap').hidden, as: document.getElementById('join-as').textContent };`);
    assert.deepEqual(dialog, {
      title: 'Join Thursday Cup', sub: 'Martinsville · classic_cup · 12/43 drivers', passShown: false,
      as: "You're a member of this league. No password needed.",
    });
    await click(driver, '#join-launch');
    await toastSays(driver, 'NR2003 is starting…');
    const starts = rd.wine.starts();
    assert.equal(starts.length, 1);
    assert.equal(starts[0].mode, 'create');
    assert.equal(starts[0].program, path.join(gameDir, 'NR2003.exe'));
    assert.equal(starts[0].folder, gameDir);
    assert.equal(starts[0].arguments,
      '-ko"0:CLIENT:via_ip:10.0.0.5" -ko"10:player:Ana Driver" -ko"20:Personal Information:series:classic_cup"' +
      ' -ko"0:CLIENT:to_ip:10.0.0.5" -ko"0:Communications:net_server_port:32000" -ko"0:CLIENT:to_sierra:1234"' +
      ' -ko"20:CLIENT:password:tnc pass"' + HBR);
  });

  test('a locked server of another league asks for the password and sends what was typed', async () => {
    // The server lacks its track until the league web API reports one the driver has.
    const st = rd.fake.state;
    servers(st)[0].track = 'martinsville';
    await waitUntil(driver, `return [...document.querySelectorAll('.server-card[data-id="1"] button[data-action]')].some((b) => b.textContent === 'Join');`,
      { message: 'join button after the next poll' });
    await click(driver, '.server-card[data-id="1"] .server-name');
    await waitUntil(driver, "return !!document.getElementById('board');", { message: 'board of server 1' });
    await click(driver, '.server-card[data-id="1"] button[data-action="join"]');
    await waitUntil(driver, "return document.getElementById('join-dialog').open;");
    assert.equal(await driver.executeScript("return !document.getElementById('join-pass-wrap').hidden;"), true);
    assert.equal(await driver.executeScript("return !!document.getElementById('board');"), true, 'the join button leaves the board alone');
    await click(driver, '#join-launch');
    assert.equal(await driver.executeScript("return document.getElementById('join-dialog').open;"), true, 'an empty password blocks the launch');
    // Enter in the password field launches, as "Launch NR2003" does.
    await driver.findElement({ css: '#join-pass' }).sendKeys('open sesame', '\uE007');
    await toastSays(driver, 'NR2003 is starting…');
    const last = rd.wine.starts().at(-1);
    assert.match(last.arguments, / -ko"20:CLIENT:password:open sesame"$/);
    assert.match(last.arguments, /-ko"0:CLIENT:to_sierra:0"/);
    servers(st)[0].track = 'Bristol';
  });

  test('an administrator joins with the administrator password; a port sent as text is refused by the bridge', async () => {
    const st = rd.fake.state;
    servers(st).push(
      { id: 7, league: 11, name: 'Club Night', live: true, session: 'Qualifying', locked: true, joinPassword: 'club',
        adminPassword: '/club admin', track: 'martinsville', mod: 'Trucks', drivers: 2, max: 43, ip: '10.0.0.11', port: 32020 },
      { id: 8, league: 10, name: 'Text Port', live: true, session: 'Practice', locked: false, track: 'martinsville', mod: 'Trucks',
        drivers: 1, max: 10, ip: '10.0.0.12', port: '32021' },
    );
    await waitUntil(driver, "return !!document.querySelector('.server-card[data-id=\"8\"] button[data-action=\"join\"]');",
      { message: 'the new servers after a poll' });
    await click(driver, '.server-card[data-id="7"] button[data-action="join"]');
    await waitUntil(driver, "return document.getElementById('join-dialog').open;");
    const dialog = await driver.executeScript(`return { passShown: !document.getElementById('join-pass-wrap').hidden,
      as: document.getElementById('join-as').textContent, asShown: !document.getElementById('join-as').hidden };`);
    assert.deepEqual(dialog, {
      passShown: false, asShown: true, as: 'You join as server admin, so you can set up the session. No password needed.',
    });
    const startsBefore = rd.wine.starts().length;
    await click(driver, '#join-launch');
    await toastSays(driver, 'NR2003 is starting…');
    const starts = rd.wine.starts();
    assert.equal(starts.length, startsBefore + 1);
    assert.match(starts.at(-1).arguments, /^-ko"0:CLIENT:via_ip:10\.0\.0\.11" .* -ko"20:CLIENT:password:\/club admin"$/);

    await click(driver, '.server-card[data-id="8"] button[data-action="join"]');
    await waitUntil(driver, "return document.getElementById('join-dialog').open;");
    await click(driver, '#join-launch');
    await toastSays(driver, 'Could not start NR2003: Command launch_nr2003: argument port must be an integer from 0 to 65535, but got a string');
    assert.equal(rd.wine.starts().length, startsBefore + 1, 'nothing started');
  });

  test('the join dialog warns of missing car files of the selected league and of NR2003 run as administrator', async () => {
    const st = rd.fake.state;
    for (const n of ['3', '4']) addCar(st, rd.fake.origin, 10, { seriesMod: 'Classic_Cup', number: n, file: `tnc${n}.car`, bytes: `car ${n}` });
    await saveGameDir(driver, gameDir);
    await waitUntil(driver, "return document.getElementById('cars-fetch').textContent === '2';", { message: 'car files loaded' });
    await chooseTab(driver, 'servers');
    // Windows marks NR2003.exe to run as administrator: the core's answer, held back until the
    // test lets it through.
    await driver.executeScript(`const real = window.fetch; window.__realFetch = real; window.__adminArgs = [];
      window.__adminHeld = [];
      window.__adminRelease = () => { for (const go of window.__adminHeld.splice(0)) go(); };
      window.fetch = (url, options) => {
        if (!String(url).endsWith('/call/nr2003_needs_admin')) return real(url, options);
        window.__adminArgs.push(JSON.parse(options.body));
        return new Promise((r) => window.__adminHeld.push(r)).then(() => new Response('true', { headers: { 'Content-Type': 'application/json' } }));
      };`);
    const answerAdmin = async () => {
      await waitUntil(driver, 'return window.__adminHeld.length > 0;', { message: 'the administrator question asked' });
      await driver.executeScript('window.__adminRelease();');
    };
    const dialog = `const w = document.getElementById('join-admin-warn'), c = document.getElementById('join-cars-warn');
      return { admin: w.hidden ? null : w.textContent, bold: [...w.querySelectorAll('b')].map((b) => b.textContent),
        cars: c.hidden ? null : c.textContent };`;
    try {
      await click(driver, '.server-card[data-id="2"] button[data-action="join"]');
      await waitUntil(driver, "return document.getElementById('join-dialog').open;");
      assert.equal((await driver.executeScript(dialog)).admin, null, 'the dialog opens before the answer');
      await answerAdmin();
      await waitUntil(driver, "return !document.getElementById('join-admin-warn').hidden;", { message: 'administrator warning' });
      assert.deepEqual(await driver.executeScript(dialog), {
        admin: 'Your NR2003 is set to Run as administrator, so Windows will ask for permission each time you join: click Yes. ' +
          'To stop the question, right-click NR2003.exe → Properties → Compatibility and untick Run this program as an administrator. ' +
          'NR2003 runs fine without it.',
        bold: ['Run as administrator', 'Yes', 'NR2003.exe', 'Properties', 'Compatibility', 'Run this program as an administrator'],
        cars: "You're missing 2 car files for this league. Other drivers may show as the default car.",
      });
      assert.deepEqual(await driver.executeScript('return window.__adminArgs;'), [{ gameDir }]);
      await click(driver, '#join-dialog button[value="cancel"]');
      await waitUntil(driver, "return !document.getElementById('join-dialog').open;");

      // A server of another league than the selected one: no car warning.
      await click(driver, '.server-card[data-id="7"] button[data-action="join"]');
      await answerAdmin();
      await waitUntil(driver, "return document.getElementById('join-dialog').open && !document.getElementById('join-admin-warn').hidden;",
        { message: 'second dialog' });
      assert.equal((await driver.executeScript(dialog)).cars, null);
      await click(driver, '#join-dialog button[value="cancel"]');
      await waitUntil(driver, "return !document.getElementById('join-dialog').open;");
    } finally {
      await driver.executeScript('window.__adminRelease(); window.fetch = window.__realFetch;');
    }
  });

  test('get track: the job runs through its states and the archive lands in the game folder', async () => {
    await waitUntil(driver, `return [...document.querySelectorAll('.server-card[data-id="1"] button[data-action]')].some((b) => b.textContent === 'Get track');`,
      { message: 'get button back' });
    await driver.executeScript(`window.__texts = [];
      new MutationObserver(() => {
        const b = document.querySelector('.server-card[data-id="1"] button[data-action]');
        if (b && b.disabled && window.__texts.at(-1) !== b.textContent) window.__texts.push(b.textContent);
      }).observe(document.getElementById('server-list'), { childList: true, subtree: true, characterData: true });`);
    await click(driver, '.server-card[data-id="1"] button[data-action="get"]');
    await toastSays(driver, 'Installed the track Bristol.');
    const texts = await driver.executeScript('return window.__texts;');
    assert.deepEqual(texts.slice(0, 5), ['Asking…', 'Waiting…', 'Packing…', 'Sending 50%', 'Downloading…']);
    assert.equal(texts.at(-1), 'Installing…');
    assert.equal(fs.readFileSync(path.join(gameDir, 'tracks', 'Bristol', 'bristol.trk'), 'utf8'), 'track data');
    assert.equal(fs.readFileSync(path.join(gameDir, 'tracks', 'Bristol', 'skins', 'wall.mip'), 'utf8'), 'texture');
    assert.deepEqual(fs.readdirSync(path.join(gameDir, 'tracks')).filter((n) => n.startsWith('.')), [], 'no temporary files left');
    const job = [...jobs(rd.fake.state).values()].find((j) => j.archive.name === 'Bristol');
    assert.equal(job.polls, 4, 'polled until done');
    const request = rd.fake.requests('POST', '/api/v1/content/request')[0];
    assert.deepEqual(request.body, { server: 1, kind: 'track', name: 'Bristol' });
    await waitUntil(driver, `const c = document.querySelector('.server-card[data-id="1"]');
      return c.querySelector('button[data-action]').textContent === 'Join' && c.querySelector('.mark').textContent === '✓';`,
      { message: 'marks refreshed' });
  });

  test('get mod & track: a damaged mod download ends the fetch before the track', async () => {
    await click(driver, '.server-card[data-id="4"] button[data-action="get"]');
    await toastSays(driver, "Couldn't get it: The download was damaged. Try again.");
    assert.deepEqual(rd.fake.requests('POST', '/api/v1/content/request').filter((r) => r.body.server === 4).map((r) => r.body.kind), ['mod']);
    assert.equal(fs.existsSync(path.join(gameDir, 'series', 'Sprint Cars')), false);
    assert.deepEqual(fs.readdirSync(path.join(gameDir, 'series')).filter((n) => n.startsWith('.')), []);
    await waitUntil(driver, `const b = document.querySelector('.server-card[data-id="4"] button[data-action]');
      return b.textContent === 'Get mod & track' && !b.disabled;`, { message: 'get button offered again' });
  });
  test('two fetches of the same mod from two servers run one after the other', async () => {
    const st = rd.fake.state;
    for (const id of [5, 6]) {
      servers(st).push({ id, league: 12, name: `Late Model ${id}`, live: true, session: 'Practice', locked: false,
        track: 'martinsville', mod: 'Late Model', drivers: 1, max: 30, ip: '10.0.0.10', port: 32010 + id });
    }
    addArchive(st, { kind: 'mod', name: 'Late Model', bytes: makeZip({ 'series.def': 'late model', 'cars/lm.car': 'car' }), ready: true });
    rd.fake.script({ method: 'GET', path: '/api/v1/content/mod', delayMs: 1500, times: 1 });
    await waitUntil(driver, "return !!document.querySelector('.server-card[data-id=\"6\"] button[data-action=\"get\"]');",
      { message: 'the new servers after a poll' });
    await driver.executeScript(`for (const id of ['5', '6']) document.querySelector('.server-card[data-id="' + id + '"] button[data-action="get"]').click();`);
    await waitUntil(driver, `return ['5', '6'].every((id) => document.querySelector('.server-card[data-id="' + id + '"] button[data-action]').textContent === 'Join');`,
      { message: 'both fetches ended' });
    const downloads = rd.fake.requests('GET', '/api/v1/content/mod').filter((r) => r.query.name === 'Late Model');
    assert.equal(downloads.length, 2);
    assert.ok(downloads[1].time - downloads[0].time >= 1400, `the second download waited for the first (${downloads[1].time - downloads[0].time} ms)`);
    assert.equal(fs.readFileSync(path.join(gameDir, 'series', 'Late Model', 'cars', 'lm.car'), 'utf8'), 'car');
    assert.deepEqual(fs.readdirSync(path.join(gameDir, 'series')).filter((n) => n.startsWith('.')), []);
  });

  test('a game folder whose series and tracks cannot be read: every mod and live track lacks', async () => {
    const broken = path.join(rd.root, 'broken', 'NR2003');
    fs.mkdirSync(broken, { recursive: true });
    fs.writeFileSync(path.join(broken, 'NR2003.exe'), 'MZ');
    fs.writeFileSync(path.join(broken, 'series'), 'a file where the folder should be');
    fs.writeFileSync(path.join(broken, 'tracks'), 'a file where the folder should be');
    await saveGameDir(driver, broken);
    await chooseTab(driver, 'servers');
    await waitUntil(driver, `const marks = [...document.querySelectorAll('#server-list .mark')];
      return marks.length > 0 && marks.every((m) => m.textContent === '✗');`,
      { message: 'every mark a cross' });
    const byName = Object.fromEntries((await driver.executeScript(CARDS)).map((c) => [c.name, c]));
    assert.deepEqual(byName['Thursday Cup'].marks, ["✗ You don't have it", "✗ You don't have it"]);
    assert.equal(byName['Thursday Cup'].button, 'Get mod & track');
    assert.deepEqual(byName['Admins Garage'].marks, ["✗ You don't have it"], 'an idle server: its mod only');
    assert.equal(byName['Admins Garage'].button, 'Get mod');
    await saveGameDir(driver, gameDir);
    await chooseTab(driver, 'servers');
  });

  test('a saved player missing from the new folder: the picker offers the last player, the launch passes the saved name', async () => {
    const other = makeGameDir(path.join(rd.root, 'no-players'), { series: ['Classic_CUP', 'Trucks'], tracks: ['martinsville'] });
    await saveGameDir(driver, other);
    await waitUntil(driver, "return document.getElementById('nr2003-player').options.length === 1;", { message: 'players reloaded' });
    const picker = await driver.executeScript(`return [document.getElementById('nr2003-player').value,
      document.getElementById('nr2003-player').options[0].textContent, JSON.parse(localStorage.getItem('turnpost')).nrPlayer];`);
    assert.deepEqual(picker, ['', 'Use last player', 'Ana Driver']);
    await chooseTab(driver, 'servers');
    await waitUntil(driver, `const b = document.querySelector('.server-card[data-id="2"] button[data-action]');
      return !!b && b.dataset.action === 'join' && !b.disabled;`, { message: 'Thursday Cup joinable' });
    await click(driver, '.server-card[data-id="2"] button[data-action="join"]');
    await waitUntil(driver, "return document.getElementById('join-dialog').open;");
    await click(driver, '#join-launch');
    await toastSays(driver, 'NR2003 is starting…');
    const last = rd.wine.starts().at(-1);
    assert.equal(last.folder, other);
    assert.match(last.arguments, / -ko"10:player:Ana Driver" /);
    await saveGameDir(driver, gameDir);
    await chooseTab(driver, 'servers');
  });

  test('sign-out stops the leaderboard refresh and clears the list', async () => {
    await click(driver, '.server-card[data-id="2"] .server-name');
    await waitUntil(driver, "return !!document.querySelector('#board .board-table');", { message: 'board open' });
    await click(driver, '#logout');
    await waitUntil(driver, "return !document.getElementById('view-login').hidden;", { message: 'signed out' });
    const at = Date.now();
    // Every refresh the page had due has fired by the page's own clock.
    await pageTimersPass(rd.app, BOARD_MS + 1500);
    const later = rd.fake.log.filter((e) => e.time > at && e.path.startsWith('/api/v1/servers'));
    assert.deepEqual(later.map((e) => e.path), []);
    assert.equal(await driver.executeScript("return document.querySelectorAll('#server-list .server-card').length;"), 0);
    assert.equal(await textOf(driver, '#servers-updated'), 'Loading…');
  });
});
