// The League Finder in the real application against the fake league service: the list and its
// cards, the filters, and applying (a success, and an "already applied" refusal). The app runs
// under a time zone far from the leagues' own, and the race times still read as the leagues typed
// them.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { finderSeries, applications } from '../../fake-league/routes/finder.js';
import { startRaceDay, signIn, chooseTab, waitUntil, click, textOf, type } from '../views/support.js';
import { waitFor, settled } from '../support/wait.js';

const CARDS = `return [...document.querySelectorAll('#ff-list .finder-card')].map((c) => ({
  id: c.dataset.league,
  name: c.querySelector('.finder-name').textContent,
  tile: c.querySelector('.finder-logo').tagName === 'IMG' ? 'img' : c.querySelector('.finder-logo').textContent,
  site: c.querySelector('button[data-site]').textContent,
  series: [...c.querySelectorAll('.finder-series')].map((s) => (s.classList.contains('dim') ? '(dim) ' : '') + s.querySelector('b').textContent),
  foot: c.querySelector('.finder-foot').textContent,
  button: (() => { const b = c.querySelector('button[data-apply]'); return b ? [b.textContent, b.disabled] : null; })(),
}));`;

const ids = (cards) => cards.map((c) => c.id);

async function choose(driver, id, value) {
  await driver.executeScript('const s = document.getElementById(arguments[0]); s.value = arguments[1]; s.dispatchEvent(new Event("change"));', id, value);
}

describe('league finder', () => {
  let rd;
  let driver;
  let savedTz;

  before(async () => {
    savedTz = process.env.TZ;
    process.env.TZ = 'Asia/Tokyo';
    try {
      rd = await startRaceDay();
    } finally {
      if (savedTz === undefined) delete process.env.TZ;
      else process.env.TZ = savedTz;
    }
    driver = rd.app.driver;
    const st = rd.fake.state;
    const dana = st.addUser({ login: 'dana', password: 'pw', name: 'Dana', email: 'dana@example.test' });
    st.addLeague({ id: 30, name: 'Thursday Cup', site: 'https://cup.example/league' });
    st.addLeague({ id: 31, name: 'Saturday <b>Trucks</b>', site: 'https://trucks.example' });
    st.addLeague({ id: 32, name: 'Aardvark Empty' });
    const home = st.addLeague({ id: 33, name: 'Home League', logo: `${rd.fake.origin}/logo.png` });
    st.serveFile('/logo.png', Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000' +
      '1f15c4890000000d49444154789c63f8cfc0f01f0005000201e221bc330000000049454e44ae426082', 'hex'), 'image/png');
    st.join(dana, home);
    finderSeries(st, 30, [
      { id: 1, name: 'Cup Night', mod: 'Cup_Series', description: 'd'.repeat(170), setup: 'fixed', cautions: true, length: 50,
        damage: 'realistic', qualifying: '8:30 PM ET', qualiBucket: 'mid', levels: [], days: [2, 4], races: 5,
        next: { date: '2026-12-15 21:00', track: 'Bristol' } },
      { id: 2, name: 'Cup Sprint', mod: 'cup series', description: '', setup: 'open', cautions: false, length: 25,
        damage: '', qualifying: '', qualiBucket: 'early', levels: ['starter'], days: [3], races: 1,
        next: { date: '2026-01-04 00:05', track: 'Daytona' } },
    ]);
    finderSeries(st, 31, [
      { id: 3, name: 'Pro Trucks', mod: 'CupSeries', description: '', setup: 'open', cautions: true, length: 55,
        damage: '', qualifying: '', qualiBucket: 'late', levels: ['professional'], days: [6], races: 2, next: null },
    ]);
    finderSeries(st, 33, [
      { id: 4, name: 'Home Series', mod: 'Late Models', description: '', setup: 'fixed', cautions: true, length: 30,
        damage: '', qualifying: '', qualiBucket: 'mid', levels: ['intermediate'], days: [1], races: 1, next: null },
    ]);
    await signIn(driver, 'dana', 'pw');
    await chooseTab(driver, 'finder');
    await waitUntil(driver, "return document.querySelectorAll('#ff-list .finder-card').length === 4;", { message: 'four cards' });
  });

  after(async () => {
    if (rd) await rd.stop();
  });

  test('every league as a card, in order, with its series and facts', async () => {
    const cards = await driver.executeScript(CARDS);
    // Most upcoming races first; the league without series last.
    assert.deepEqual(ids(cards), ['30', '31', '33', '32']);
    assert.deepEqual(cards[0], {
      id: '30', name: 'Thursday Cup', tile: 'TH', site: 'cup.example/league ↗', series: ['Cup Night', 'Cup Sprint'],
      foot: '2 seriesApply', button: ['Apply', false],
    });
    assert.equal(cards[1].name, 'Saturday <b>Trucks</b>', 'names are text, never markup');
    assert.equal(cards[2].tile, 'img');
    assert.equal(cards[2].foot, "1 seriesYou're a member");
    assert.equal(cards[2].button, null);
    assert.deepEqual([cards[3].series, cards[3].foot], [[], '0 seriesApply']);
    assert.match(await textOf(driver, '#ff-list .finder-card[data-league="32"]'), /No series listed yet\./);
    assert.equal(await textOf(driver, '#ff-count'), '4 of 4 leagues');
    assert.equal(await driver.executeScript("return document.getElementById('ff-clear').hidden;"), true);

    const night = await driver.executeScript(`const s = document.querySelector('.finder-series');
      return { pills: [...s.querySelectorAll('.pill')].map((p) => p.textContent), desc: s.querySelector('.finder-desc').textContent,
        facts: s.querySelector('.race-details').textContent, when: s.querySelector('.finder-when').textContent };`);
    assert.deepEqual(night, {
      pills: ['Any level'],
      desc: `${'d'.repeat(157)}…`,
      facts: 'Mod Cup_SeriesSetup FixedLength 50%Cautions OnDamage RealisticQualifying 8:30 PM ET',
      when: 'Races Tue, Thu · next Tue Dec 15, 9:00 PM at Bristol · 5 races left',
    });
    const sprint = await driver.executeScript("return document.querySelectorAll('.finder-card[data-league=\"30\"] .finder-when')[1].textContent;");
    assert.equal(sprint, 'Races Wed · next Sun Jan 4, 12:05 AM at Daytona');
    assert.equal(await textOf(driver, '.finder-card[data-league="31"] .finder-when'), 'No upcoming races on the schedule');
    // Three spellings of one mod are one choice, labelled as first met.
    const mods = await driver.executeScript("return [...document.getElementById('ff-mod').options].map((o) => [o.value, o.textContent]);");
    assert.deepEqual(mods, [['', 'Any'], ['cupseries', 'Cup_Series'], ['latemodels', 'Late Models']]);
    await settled(rd.app);
    await rd.app.screenshot('league-finder');
  });

  test('filters narrow the list, dim the series that do not match, and clear', async () => {
    await choose(driver, 'ff-level', 'starter');
    let cards = await driver.executeScript(CARDS);
    // The professional-only trucks and the intermediate home series are out; "any level" stays in.
    assert.deepEqual(ids(cards), ['30']);
    assert.deepEqual(cards[0].series, ['Cup Night', 'Cup Sprint']);
    assert.equal(await textOf(driver, '#ff-count'), '1 of 4 leagues match your filters');
    assert.equal(await driver.executeScript("return document.getElementById('ff-clear').hidden;"), false);

    await choose(driver, 'ff-length', 'short');
    cards = await driver.executeScript(CARDS);
    assert.deepEqual(cards[0].series, ['(dim) Cup Night', 'Cup Sprint']);
    const opacity = await driver.executeScript("return getComputedStyle(document.querySelector('.finder-series.dim')).opacity;");
    assert.equal(opacity, '0.38');

    await click(driver, '#ff-clear');
    cards = await driver.executeScript(CARDS);
    assert.equal(cards.length, 4);
    assert.deepEqual(await driver.executeScript("return ['ff-level','ff-length'].map((id) => document.getElementById(id).value);"), ['', '']);

    // Tuesday and Saturday: the Tuesday cup night and the Saturday trucks.
    await click(driver, '#ff-days button[data-day="2"]');
    await click(driver, '#ff-days button[data-day="6"]');
    cards = await driver.executeScript(CARDS);
    assert.deepEqual(ids(cards), ['30', '31']);
    assert.deepEqual(cards[0].series, ['Cup Night', '(dim) Cup Sprint']);
    assert.deepEqual(await driver.executeScript("return [...document.querySelectorAll('#ff-days button.on')].map((b) => b.textContent);"), ['Tue', 'Sat']);

    await choose(driver, 'ff-mod', 'cupseries');
    await choose(driver, 'ff-cautions', 'off');
    assert.equal(await textOf(driver, '#ff-list'), 'No league matches all of those. Try removing a filter.');
    assert.equal(await textOf(driver, '#ff-count'), '0 of 4 leagues match your filters');

    await click(driver, '#ff-clear');
    assert.deepEqual(await driver.executeScript("return document.querySelectorAll('#ff-days button.on').length;"), 0);
    assert.equal((await driver.executeScript(CARDS)).length, 4);
  });

  test('applying: the note goes to the league, the card reads Applied', async () => {
    await click(driver, '.finder-card[data-league="30"] button[data-apply]');
    await waitUntil(driver, "return document.getElementById('apply-dialog').open;", { message: 'dialog open' });
    const dialog = await driver.executeScript(`return { title: document.getElementById('apply-title').textContent,
      focus: document.activeElement.id, send: document.getElementById('apply-send').textContent,
      thanks: document.getElementById('apply-thanks').hidden, error: document.getElementById('apply-error').hidden };`);
    assert.deepEqual(dialog, { title: 'Apply to Thursday Cup', focus: 'apply-note', send: 'Send application', thanks: true, error: true });
    await type(driver, '#apply-note', '   Ten years of short tracks.  ');
    await click(driver, '#apply-send');
    await waitUntil(driver, "return !document.getElementById('apply-thanks').hidden;", { message: 'thank-you' });
    assert.equal(await textOf(driver, '#apply-thanks-text'),
      "Your application to Thursday Cup is on its way. The league's admins will be in touch at dana@example.test.");
    await settled(rd.app);
    await rd.app.screenshot('league-finder-applied');
    assert.deepEqual(applications(rd.fake.state), [{ user: 1, league: 30, note: 'Ten years of short tracks.' }]);
    const cards = await driver.executeScript(CARDS);
    assert.deepEqual(cards[0].button, ['Applied ✓', true]);
    await click(driver, '#apply-done');
    await waitUntil(driver, "return !document.getElementById('apply-dialog').open;");

    // A reload keeps it: the service now says so too.
    await chooseTab(driver, 'servers');
    const loads = rd.fake.requests('GET', '/api/v1/finder').length;
    await chooseTab(driver, 'finder');
    await waitFor(() => rd.fake.requests('GET', '/api/v1/finder').some((r, i) => i >= loads && r.status === 200), { message: 'the finder loaded again' });
    assert.equal(rd.fake.requests('GET', '/api/v1/finder').length, loads + 1);
    await waitUntil(driver, "const b = document.querySelector('.finder-card[data-league=\"30\"] button[data-apply]'); return !!b && b.textContent === 'Applied ✓' && b.disabled;");
  });

  test('an "already applied" refusal marks the league applied and keeps the button disabled', async () => {
    const rule = rd.fake.script({ method: 'POST', path: '/api/v1/leagues/31/apply', status: 409, body: { error: 'You have ALREADY APPLIED here.' }, times: 1 });
    await click(driver, '.finder-card[data-league="31"] button[data-apply]');
    await waitUntil(driver, "return document.getElementById('apply-dialog').open;");
    await click(driver, '#apply-send');
    await waitUntil(driver, "return !document.getElementById('apply-error').hidden;", { message: 'error line' });
    assert.equal(rule.hits, 1);
    const after = await driver.executeScript(`return { error: document.getElementById('apply-error').textContent,
      send: document.getElementById('apply-send').textContent, disabled: document.getElementById('apply-send').disabled,
      form: document.getElementById('apply-form').hidden };`);
    assert.deepEqual(after, { error: 'You have ALREADY APPLIED here.', send: 'Send application', disabled: true, form: false });
    const cards = await driver.executeScript(CARDS);
    assert.deepEqual(cards.find((c) => c.id === '31').button, ['Applied ✓', true]);
    await click(driver, '#apply-cancel');
    await waitUntil(driver, "return !document.getElementById('apply-dialog').open;");
  });

  test('another refusal leaves the league as it was and the button enabled', async () => {
    rd.fake.script({ method: 'POST', path: '/api/v1/leagues/32/apply', status: 500, body: { error: 'Mail is down, try later.' }, times: 1 });
    await click(driver, '.finder-card[data-league="32"] button[data-apply]');
    await waitUntil(driver, "return document.getElementById('apply-dialog').open;");
    await click(driver, '#apply-send');
    await waitUntil(driver, "return !document.getElementById('apply-error').hidden;");
    assert.deepEqual(await driver.executeScript("const b = document.getElementById('apply-send'); return [b.textContent, b.disabled];"),
      ['Send application', false]);
    assert.deepEqual((await driver.executeScript(CARDS)).find((c) => c.id === '32').button, ['Apply', false]);
    await click(driver, '#apply-cancel');
  });
});
