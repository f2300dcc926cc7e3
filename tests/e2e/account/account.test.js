// The Account page and the beta-tester card in the real application against the fake league
// service: a profile save reaching the sidebar, a late save after sign-out that changes nothing,
// the e-mail and password forms (a mismatch sends nothing), the support history, the beta card
// hidden without a request for a driver, and adding and removing a tester as a super admin.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { By, Key } from 'selenium-webdriver';
import { addDonation, addTester, emailChanges } from '../../fake-league/routes/account.js';
import { startRaceDay, signIn, chooseTab, waitUntil, click, textOf, type, toastSays } from '../views/support.js';
import { waitFor, waitForPage, pageTimersPass, settled } from '../support/wait.js';

const DAY = 86400;
const now = () => Math.floor(Date.now() / 1000);
const isoDay = (offsetDays) => new Date(Date.now() + offsetDays * DAY * 1000).toISOString().slice(0, 10);

async function signOut(driver) {
  await click(driver, '#logout');
  await waitUntil(driver, "return !document.getElementById('view-login').hidden;", { message: 'signed out' });
}

// From now on the page counts, per "METHOD /path", the answers of the league web API whose body
// its code has read, so a test can wait until the page has had an answer that shows nothing.
async function countReadAnswers(app) {
  await app.page(() => {
    window.__read = {};
    const original = window.fetch;
    window.fetch = async (url, options = {}) => {
      const res = await original(url, options);
      const key = `${options.method || 'GET'} ${new URL(String(url), location.href).pathname}`;
      for (const how of ['json', 'text']) {
        const read = res[how].bind(res);
        res[how] = async () => {
          try {
            return await read();
          } finally {
            window.__read[key] = (window.__read[key] || 0) + 1;
          }
        };
      }
      return res;
    };
  });
}
const answersRead = (app, key) => app.page((k) => window.__read[k] || 0, key);

// Resolves once the page's code has read one more answer to `key` than `before`, and what that
// answer led to in the same turn of the page has run.
async function pageHadAnswer(app, key, before) {
  await waitForPage(app, (k, n) => (window.__read[k] || 0) > n, { args: [key, before], message: `the page read the answer to ${key}` });
  await pageTimersPass(app, 0);
}

const BETA_ROWS = `return [...document.querySelectorAll('#beta-list .beta-row')].map((r) => r.querySelector('.beta-who').innerText.split('\\n').filter(Boolean));`;

describe('account page', () => {
  let rd;
  let driver;
  let bo;

  before(async () => {
    rd = await startRaceDay();
    driver = rd.app.driver;
    await countReadAnswers(rd.app);
    const st = rd.fake.state;
    bo = st.addUser({ login: 'bo', password: 'pw-bo-123', name: 'Bo Marsh', email: 'bo@example.test', display_name: 'Bo', driver_name: '' });
    const ana = st.addUser({ login: 'ana', password: 'pw-ana-123', name: 'Ana Lopes', email: 'ana@example.test', super: true });
    const cy = st.addUser({ login: 'cy', password: 'pw', name: 'Cy <i>Young</i>', email: 'cy@example.test' });
    st.addUser({ login: 'dee', password: 'pw', name: 'Dee Park', email: 'dee@example.test' });
    const lg = st.addLeague({ name: 'Thursday Cup' });
    st.join(bo, lg);
    st.join(ana, lg);
    addDonation(st, bo, { leagueName: 'Thursday <Cup>', date: isoDay(-30), status: 'completed', amount: '20.00', badgeUntil: isoDay(0) });
    addDonation(st, bo, { leagueName: 'Truck League', date: '2024-02-10', status: 'completed', amount: 15.5, badgeUntil: isoDay(-1) });
    addDonation(st, bo, { leagueName: 'Open Series', date: isoDay(-1), status: 'pending', amount: '5.50', badgeUntil: '' });
    addTester(st, bo, { added: now() - 40 * DAY, last_seen: now() - 8 * DAY, version: '0.2.20' });
    addTester(st, cy, { added: now() - 2 * DAY, last_seen: null });
    addTester(st, ana, { added: now() - 50 * DAY, last_seen: now() - 3 * 3600, version: '0.2.28' });
    await signIn(driver, 'bo', 'pw-bo-123');
    await chooseTab(driver, 'account');
  });

  after(async () => {
    if (rd) await rd.stop();
  });

  test('the tab filled from the signed-in user, with the support history', async () => {
    await waitUntil(driver, "return document.querySelectorAll('#acct-support li').length === 3;", { message: 'three donations' });
    const page = await driver.executeScript(`return { who: document.getElementById('acct-who').textContent,
      display: document.getElementById('acct-display').value, driver: document.getElementById('acct-driver').value,
      email: document.getElementById('acct-email-now').textContent };`);
    assert.deepEqual(page, {
      who: 'Signed in as bo. Your Vetrix account works on localhost and every league site.',
      display: 'Bo', driver: '', email: 'bo@example.test',
    });
    const rows = await driver.executeScript(`return [...document.querySelectorAll('#acct-support li')].map((li) => ({
      text: li.innerText.split('\\n').filter(Boolean), badge: li.querySelector('.badge') ? li.querySelector('.badge').title : null }));`);
    assert.equal(rows[0].text[0], 'Thursday <Cup>');
    assert.equal(rows[0].text[2], '$20');
    assert.match(rows[0].badge, /^Supporter badge until [A-Z][a-z]{2} \d{1,2}, \d{4}$/);
    assert.deepEqual([rows[1].text, rows[1].badge], [['Truck League', 'Feb 10, 2024', '$15.5'], null]);
    assert.match(rows[2].text[1], / · processing$/);
    assert.equal(rows[2].text[2], '$5.50');
    assert.match(await textOf(driver, '#acct-support'), /Supporter badges last 12 months from each donation\. Thank you!$/);
    await settled(rd.app);
    await rd.app.screenshot('account');
  });

  test('a profile save reaches the sidebar', async () => {
    assert.equal(await textOf(driver, '#me-name'), 'Bo Marsh');
    await type(driver, '#acct-display', '  Bobby Marsh ');
    await type(driver, '#acct-driver', ' B. Marsh');
    await click(driver, '#acct-profile button[type=submit]');
    await toastSays(driver, 'Profile saved.');
    const patch = rd.fake.requests('PATCH', '/api/v1/me');
    assert.deepEqual(patch.map((r) => r.body), [{ display_name: 'Bobby Marsh', driver_name: 'B. Marsh' }]);
    assert.equal(await textOf(driver, '#me-name'), 'Bobby Marsh');
    assert.deepEqual(await driver.executeScript("return [document.getElementById('acct-display').value, document.getElementById('acct-driver').value];"),
      ['Bobby Marsh', 'B. Marsh']);
  });

  test('new passwords that differ send nothing; a change resets the form', async () => {
    await type(driver, '#acct-cur-pass', 'pw-bo-123');
    await type(driver, '#acct-new-pass', 'longer-pass-1');
    await type(driver, '#acct-new-pass2', 'longer-pass-2');
    await click(driver, '#acct-pass button[type=submit]');
    await toastSays(driver, "The two new passwords don't match.");
    assert.equal(rd.fake.requests('POST', '/api/v1/me/password').length, 0);
    assert.equal(await driver.executeScript("return document.getElementById('acct-new-pass').value;"), 'longer-pass-1', 'what was typed stays');

    await type(driver, '#acct-new-pass2', 'longer-pass-1');
    await click(driver, '#acct-pass button[type=submit]');
    await toastSays(driver, 'Password changed. Other PCs are signed out.');
    assert.deepEqual(rd.fake.requests('POST', '/api/v1/me/password').map((r) => r.body), [{ current: 'pw-bo-123', new: 'longer-pass-1' }]);
    assert.deepEqual(await driver.executeScript("return ['acct-cur-pass','acct-new-pass','acct-new-pass2'].map((id) => document.getElementById(id).value);"), ['', '', '']);
  });

  test('an e-mail change: the service\'s message, both fields emptied; a refusal keeps them', async () => {
    await type(driver, '#acct-new-email', ' bo.new@example.test ');
    await type(driver, '#acct-email-pass', 'wrong');
    await click(driver, '#acct-email button[type=submit]');
    await toastSays(driver, 'That password is not right.');
    assert.equal(await driver.executeScript("return document.getElementById('acct-email-pass').value;"), 'wrong');

    await type(driver, '#acct-email-pass', 'longer-pass-1');
    await click(driver, '#acct-email button[type=submit]');
    await toastSays(driver, 'We sent a confirmation link to bo.new@example.test. Open it to finish the change.');
    assert.deepEqual(emailChanges(rd.fake.state), [{ user: bo.id, email: 'bo.new@example.test' }]);
    assert.deepEqual(await driver.executeScript("return ['acct-new-email','acct-email-pass'].map((id) => document.getElementById(id).value);"), ['', '']);
  });

  test('the beta card stays hidden, and nothing is asked, for a driver', async () => {
    await chooseTab(driver, 'settings');
    await chooseTab(driver, 'account');
    await chooseTab(driver, 'settings');
    assert.equal(await driver.executeScript("return document.getElementById('beta-card').hidden;"), true);
    assert.equal(rd.fake.requests(null, '/api/v1/admin/beta').length, 0);
  });

  test('a profile save answered after sign-out and another sign-in changes nothing', async () => {
    let release;
    const held = new Promise((r) => {
      release = r;
    });
    const late = { ...rd.fake.state.userRecord(bo), name: 'Late Name', display_name: 'Late Name' };
    const rule = rd.fake.script({ method: 'PATCH', path: '/api/v1/me', wait: held, status: 200, body: { user: late }, times: 1 });
    await chooseTab(driver, 'account');
    await type(driver, '#acct-display', 'Late Name');
    await click(driver, '#acct-profile button[type=submit]');
    await waitFor(() => rule.hits === 1, { message: 'the profile save held at the fake' });
    await signOut(driver);
    await signIn(driver, 'ana', 'pw-ana-123');
    await chooseTab(driver, 'account');
    await waitUntil(driver, "return document.getElementById('acct-display').value === 'Ana Lopes';");
    const read = await answersRead(rd.app, 'PATCH /api/v1/me');
    release();
    await pageHadAnswer(rd.app, 'PATCH /api/v1/me', read);
    assert.equal(rd.fake.requests('PATCH', '/api/v1/me').at(-1).status, 200);
    const page = await driver.executeScript(`return { name: document.getElementById('me-name').textContent,
      display: document.getElementById('acct-display').value, toast: document.getElementById('toast').textContent,
      who: document.getElementById('acct-who').textContent };`);
    assert.equal(page.name, 'Ana Lopes');
    assert.equal(page.display, 'Ana Lopes');
    assert.notEqual(page.toast, 'Profile saved.');
    assert.match(page.who, /^Signed in as ana\./);
  });

  test('a profile refusal answered after sign-out shows no notice to the next session', async () => {
    let release;
    const held = new Promise((r) => {
      release = r;
    });
    const rule = rd.fake.script({ method: 'PATCH', path: '/api/v1/me', wait: held, status: 500, body: { error: 'Profile service down.' }, times: 1 });
    await click(driver, '#acct-profile button[type=submit]');
    await waitFor(() => rule.hits === 1, { message: 'the profile save held at the fake' });
    await signOut(driver);
    await signIn(driver, 'ana', 'pw-ana-123');
    const read = await answersRead(rd.app, 'PATCH /api/v1/me');
    release();
    await pageHadAnswer(rd.app, 'PATCH /api/v1/me', read);
    assert.equal(rd.fake.requests('PATCH', '/api/v1/me').at(-1).status, 500);
    assert.notEqual(await textOf(driver, '#toast'), 'Profile service down.');
    assert.equal(await textOf(driver, '#me-name'), 'Ana Lopes');
  });

  test('a super admin sees the testers and adds and removes one', async () => {
    const asked = rd.fake.requests('GET', '/api/v1/admin/beta').length;
    await chooseTab(driver, 'settings');
    await waitUntil(driver, "return document.querySelectorAll('#beta-list .beta-row').length === 3;", { message: 'three testers' });
    assert.equal(rd.fake.requests('GET', '/api/v1/admin/beta').length, asked + 1);
    assert.equal(await driver.executeScript("return document.getElementById('beta-card').hidden;"), false);
    assert.match(await driver.executeScript("return document.getElementById('beta-link').value;"), /^https:\/\/.+latest$/);
    assert.equal(await textOf(driver, '#beta-summary'), '2 of 3 testers have signed in · 1 used it in the last 7 days');
    let rows = await driver.executeScript(BETA_ROWS);
    assert.deepEqual(rows.map((r) => r[0]), ['Ana Lopes', 'Bobby Marsh', 'Cy <i>Young</i>']);
    assert.deepEqual(rows[0].slice(1), ['ana · ana@example.test', 'used 3 h ago · v0.2.28']);
    assert.match(rows[1][2], /^used [A-Z][a-z]{2} \d{1,2} · v0\.2\.20$/);
    assert.match(rows[2][2], /^not signed in yet · invited [A-Z][a-z]{2} \d{1,2}$/);

    // An unknown name: the service's message in the error line, the field kept.
    await type(driver, '#beta-who', 'nobody');
    await click(driver, '#beta-add');
    await waitUntil(driver, "return !document.getElementById('beta-error').hidden;", { message: 'error line' });
    assert.equal(await textOf(driver, '#beta-error'), 'No Vetrix account matches nobody.');
    assert.equal(await driver.executeScript("return document.getElementById('beta-who').value;"), 'nobody');

    // Enter in the field adds.
    await type(driver, '#beta-who', '  dee@example.test ');
    await driver.findElement(By.css('#beta-who')).sendKeys(Key.ENTER);
    await waitUntil(driver, "return document.querySelectorAll('#beta-list .beta-row').length === 4;", { message: 'four testers' });
    assert.deepEqual(rd.fake.requests('POST', '/api/v1/admin/beta').map((r) => r.body.who), ['nobody', 'dee@example.test']);
    assert.deepEqual(await driver.executeScript("return [document.getElementById('beta-who').value, document.getElementById('beta-error').hidden, document.getElementById('beta-add').disabled];"),
      ['', true, false]);
    rows = await driver.executeScript(BETA_ROWS);
    assert.deepEqual(rows.map((r) => r[0]), ['Ana Lopes', 'Bobby Marsh', 'Dee Park', 'Cy <i>Young</i>'], 'the newest invitation first among those never seen');
    await driver.executeScript("document.getElementById('beta-list').scrollIntoView({ block: 'end' });");
    await settled(rd.app);
    await rd.app.screenshot('settings-beta-testers');

    // Copy: the link on the clipboard with a notice, or, where the clipboard refuses, selected.
    await click(driver, '#beta-copy');
    await waitUntil(driver, `const t = document.getElementById('toast'), f = document.getElementById('beta-link');
      return (!t.hidden && t.textContent === 'Download link copied.') || (document.activeElement === f && f.selectionEnd - f.selectionStart === f.value.length);`,
    { message: 'copied or selected' });

    // Remove: cancelled does nothing, confirmed removes.
    const removeBo = '#beta-list .beta-row:nth-child(2) button[data-remove]';
    await click(driver, removeBo);
    let prompt = await driver.switchTo().alert();
    assert.equal(await prompt.getText(), "Remove Bobby Marsh from the beta? They'll be signed out of Turnpost.");
    await prompt.dismiss();
    assert.equal(rd.fake.requests('DELETE').length, 0);
    await click(driver, removeBo);
    prompt = await driver.switchTo().alert();
    await prompt.accept();
    await waitUntil(driver, "return document.querySelectorAll('#beta-list .beta-row').length === 3;", { message: 'three testers again' });
    assert.deepEqual(rd.fake.requests('DELETE').map((r) => r.path), [`/api/v1/admin/beta/1`]);
    rows = await driver.executeScript(BETA_ROWS);
    assert.deepEqual(rows.map((r) => r[0]), ['Ana Lopes', 'Dee Park', 'Cy <i>Young</i>']);
    assert.equal(await textOf(driver, '#beta-summary'), '1 of 3 testers have signed in · 1 used it in the last 7 days');
  });

  test('signing out hides the card and forgets the page', async () => {
    await signOut(driver);
    const left = await driver.executeScript(`return { card: document.getElementById('beta-card').hidden,
      rows: document.querySelectorAll('#beta-list .beta-row').length, who: document.getElementById('acct-who').textContent,
      display: document.getElementById('acct-display').value, support: document.getElementById('acct-support').textContent };`);
    assert.deepEqual(left, { card: true, rows: 0, who: '', display: '', support: 'Loading…' });
    // The removed tester is refused now, with the service's beta message.
    await type(driver, '#login-user', 'bo');
    await type(driver, '#login-pass', 'longer-pass-1');
    await click(driver, '#login-form button[type=submit]');
    await waitUntil(driver, "return !document.getElementById('login-error').hidden;", {
      message: `sign-in refused (${JSON.stringify(rd.fake.requests('POST', '/api/v1/login').map((r) => r.status))})` });
    assert.equal(await textOf(driver, '#login-error'), rd.fake.state.betaRefusal);
  });
});
