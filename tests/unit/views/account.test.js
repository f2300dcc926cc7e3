import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import {
  signedInLine, passwordNote, profileFields, calendarDate, utcToday, amountText, donationLine, ago,
  betaSummary, betaOrder, testerStatus, removeQuestion,
} from '../../../src/rules/account.js';

describe('account texts from the signed-in user', () => {
  test('signed-in line: the login, else the name', () => {
    assert.equal(signedInLine({ login: 'ana', name: 'Ana Lopes' }, 'vetrix.example'),
      'Signed in as ana. Your Vetrix account works on vetrix.example and every league site.');
    assert.equal(signedInLine({ name: 'Ana Lopes' }, 'vetrix.example'),
      'Signed in as Ana Lopes. Your Vetrix account works on vetrix.example and every league site.');
    assert.equal(passwordNote('vetrix.example'), 'Works on vetrix.example and the league sites too. Other PCs get signed out.');
  });
  const fields = [
    ['own names', { display_name: 'Ana L', driver_name: 'A. Lopes', name: 'Ana' }, { player: 'P' }, { display: 'Ana L', driver: 'A. Lopes' }],
    ['fallbacks', { display_name: '', driver_name: null, name: 'Ana' }, { player: 'Ana NR' }, { display: 'Ana', driver: 'Ana NR' }],
    ['nothing at all', {}, {}, { display: '', driver: '' }],
  ];
  for (const [name, me, settings, want] of fields) test(`profile fields: ${name}`, () => assert.deepEqual(profileFields(me, settings), want));
});

describe('donations', () => {
  const amounts = [[20.0, '$20'], [20.5, '$20.5'], ['20.00', '$20'], ['20.50', '$20.50'], ['20.', '$20'], ['100', '$100'], ['7.05', '$7.05']];
  for (const [amount, want] of amounts) test(`amount ${JSON.stringify(amount)}`, () => assert.equal(amountText(amount), want));

  test('today in UTC as year-month-day', () => {
    assert.equal(utcToday(new Date('2026-03-01T23:30:00-05:00')), '2026-03-02');
  });
  const today = '2026-05-10';
  const lines = [
    ['paid, badge until today', { leagueName: 'Cup', date: '2026-05-10', status: 'completed', amount: '25.00', badgeUntil: '2026-05-10' },
      { league: 'Cup', date: 'May 10, 2026', amount: '$25', badge: 'Supporter badge until May 10, 2026' }],
    ['badge ended yesterday', { leagueName: 'Cup', date: '2025-05-09', status: 'completed', amount: 10, badgeUntil: '2026-05-09' },
      { league: 'Cup', date: 'May 9, 2025', amount: '$10', badge: null }],
    ['still processing, no badge date', { leagueName: 'Trucks', date: '2026-05-01', status: 'pending', amount: '5.5', badgeUntil: '' },
      { league: 'Trucks', date: 'May 1, 2026 · processing', amount: '$5.5', badge: null }],
    ['no date', { leagueName: 'X', date: '', status: 'completed', amount: '1', badgeUntil: null },
      { league: 'X', date: '', amount: '$1', badge: null }],
  ];
  for (const [name, d, want] of lines) test(name, () => assert.deepEqual(donationLine(d, today, 'en-US'), want));
});

// A calendar date is the same day on every computer clock.
describe('badge dates under other time zones', () => {
  const DATES = [['2026-01-01', 'Jan 1, 2026'], ['2026-12-31', 'Dec 31, 2026'], ['2026-03-08', 'Mar 8, 2026'], ['', ''], ['soon', 'soon']];
  for (const [date, want] of DATES) test(`here: ${date || '(empty)'}`, () => assert.equal(calendarDate(date, 'en-US'), want));
  for (const tz of ['America/New_York', 'Asia/Tokyo', 'Pacific/Kiritimati', 'Pacific/Pago_Pago']) {
    test(`TZ=${tz}`, () => {
      const rules = fileURLToPath(new URL('../../../src/rules/account.js', import.meta.url));
      const script = `import(${JSON.stringify(rules)}).then((m) => process.stdout.write(JSON.stringify(process.argv.slice(1).map((d) => m.calendarDate(d, 'en-US')))));`;
      const out = execFileSync(process.execPath, ['-e', script, ...DATES.map(([d]) => d)], { env: { ...process.env, TZ: tz } });
      assert.deepEqual(JSON.parse(out), DATES.map(([, want]) => want));
    });
  }
});

describe('ago', () => {
  const now = 1_800_000_000;
  const cases = [
    [0, 'just now'], [119, 'just now'], [120, '2 min ago'], [150, '3 min ago'], [3599, '60 min ago'],
    [3600, '1 h ago'], [5400, '2 h ago'], [86399, '24 h ago'], [86400, '1 day ago'], [129599, '1 day ago'],
    [129600, '2 days ago'], [604799, '7 days ago'],
  ];
  for (const [s, want] of cases) test(`${s} s`, () => assert.equal(ago(now - s, now, 'en-US'), want));
  test('a week or more: the date', () => {
    const then = Date.UTC(2026, 6, 4, 12) / 1000;
    assert.equal(ago(then, then + 604800, 'en-US'), 'Jul 4');
  });
});

describe('beta testers', () => {
  const now = 1_800_000_000;
  const day = 86400;
  const testers = [
    { id: 1, name: 'Old Invite', added: now - 40 * day, last_seen: null },
    { id: 2, name: 'Eight Days', added: now - 30 * day, last_seen: now - 8 * day, version: '0.2.1' },
    { id: 3, name: 'Today', added: now - 20 * day, last_seen: now - 60, version: null },
    { id: 4, name: 'New Invite', added: now - day, last_seen: null },
    { id: 5, name: 'Six Days', added: now - 25 * day, last_seen: now - 6 * day, version: '0.2.28' },
  ];
  test('summary: 8 days ago has signed in but is not a recent user', () => {
    assert.equal(betaSummary(testers, now), '3 of 5 testers have signed in · 2 used it in the last 7 days');
    assert.equal(betaSummary([], now), '');
  });
  test('order: latest use first, never seen after, newest invitation first', () => {
    assert.deepEqual(betaOrder(testers).map((t) => t.id), [3, 5, 2, 4, 1]);
    assert.deepEqual(testers.map((t) => t.id), [1, 2, 3, 4, 5], 'the input keeps its order');
  });
  test('status lines', () => {
    assert.deepEqual(testerStatus(testers[4], now, 'en-US'), { seen: true, text: 'used 6 days ago', version: ' · v0.2.28' });
    assert.deepEqual(testerStatus(testers[2], now, 'en-US'), { seen: true, text: 'used just now', version: '' });
    const invited = { added: Date.UTC(2026, 1, 3, 12) / 1000, last_seen: null };
    assert.deepEqual(testerStatus(invited, now, 'en-US'), { seen: false, text: 'not signed in yet · invited Feb 3', version: '' });
    assert.equal(removeQuestion({ name: 'Bo' }), "Remove Bo from the beta? They'll be signed out of Turnpost.");
  });
});
