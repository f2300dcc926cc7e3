import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  localSets, mark, missingFor, shownServers, boardStaysOpen, joinButton, raceDetails, initials,
  sessionPill, joinSubtitle, joinPassword, carsWarning, isAdminOf, launchFailed, unreachableLine,
} from '../../../src/rules/servers.js';

const server = (over = {}) => ({
  id: 1, league: 10, name: 'Thursday Cup', live: true, session: 'Race', locked: false,
  track: 'Martinsville', mod: 'Classic_Cup', drivers: 5, max: 43, ip: '10.0.0.5', port: 32000, ...over,
});

describe('have-or-lack marks', () => {
  const local = localSets(['Classic_CUP', 'Trucks'], ['martinsville', 'Daytona Beach']);
  const cases = [
    ['case is ignored', local.mods, 'classic_cup', '✓'],
    ['punctuation is not normalised', local.mods, 'Classic-Cup', '✗'],
    ['spaces must match', local.tracks, 'DaytonaBeach', '✗'],
    ['upper-case server name', local.tracks, 'MARTINSVILLE', '✓'],
    ['empty name: no mark', local.mods, '', null],
    ['no game folder: no mark', null, 'Trucks', null],
  ];
  for (const [name, set, value, want] of cases) {
    test(name, () => assert.equal(mark(set, value)?.text ?? null, want));
  }
  test('tooltips', () => {
    assert.equal(mark(local.mods, 'trucks').title, 'You have it');
    assert.equal(mark(local.mods, 'nope').title, "You don't have it");
  });
  test('full Unicode lower-casing of folder names', () => {
    assert.equal(mark(localSets(['ÉTÉ Cup'], []).mods, 'été cup').text, '✓');
  });
});

describe('missingFor', () => {
  const have = localSets(['Classic_Cup'], ['Martinsville']);
  const none = localSets([], []);
  const cases = [
    ['no game folder', server(), localSets(null, null), null],
    ['has both', server(), have, []],
    ['live, lacks both: mod first', server(), none, [{ kind: 'mod', name: 'Classic_Cup' }, { kind: 'track', name: 'Martinsville' }]],
    ['idle: track never looked at', server({ live: false }), none, [{ kind: 'mod', name: 'Classic_Cup' }]],
    ['empty mod and track', server({ mod: '', track: '' }), none, []],
    ['lacks only the track', server({ track: 'Bristol' }), have, [{ kind: 'track', name: 'Bristol' }]],
  ];
  for (const [name, row, local, want] of cases) test(name, () => assert.deepEqual(missingFor(row, local), want));
});

describe('shown servers and their order', () => {
  const rows = [
    server({ id: 1, live: false, drivers: 0, league: 1 }),
    server({ id: 2, live: true, drivers: 3, league: 2 }),
    server({ id: 3, live: true, drivers: 12, league: 3 }),
    server({ id: 4, live: true, drivers: 3, league: 1 }),
    server({ id: 5, live: false, drivers: 2, league: 2 }),
  ];
  const cases = [
    ['all: live first, most drivers, ties keep the API order', false, [3, 2, 4, 5, 1]],
    ['my leagues only', true, [4, 1]],
  ];
  for (const [name, only, want] of cases) {
    test(name, () => assert.deepEqual(shownServers(rows, new Set([1]), only).map((r) => r.id), want));
  }
  test('the input is not reordered', () => {
    shownServers(rows, new Set(), false);
    assert.deepEqual(rows.map((r) => r.id), [1, 2, 3, 4, 5]);
  });
  const board = [
    ['open on a shown live server', 2, true],
    ['open on a server gone idle', 1, false],
    ['open on a hidden server', 9, false],
    ['none open', null, false],
  ];
  for (const [name, id, want] of board) test(`board: ${name}`, () => assert.equal(boardStaysOpen(id, rows), want));
});

describe('join button', () => {
  const lacking = [{ kind: 'mod', name: 'Classic_Cup' }, { kind: 'track', name: 'Martinsville' }];
  const cases = [
    ['live, nothing missing', server(), [], false, undefined, { action: 'join', text: 'Join', primary: true, disabled: false }],
    ['live, no game folder', server(), null, false, undefined, { action: 'join', text: 'Join', disabled: false }],
    ['idle, admin', server({ live: false }), [], true, undefined,
      { action: 'join', text: 'Admin join', disabled: false, title: 'Join as server admin to pick the track and set up the session' }],
    ['idle, not admin', server({ live: false }), null, false, undefined,
      { action: 'join', text: 'Join', disabled: true, title: 'Nothing running yet: the league admin sets up the session first' }],
    ['lacks both', server(), lacking, false, undefined,
      { action: 'get', text: 'Get mod & track', primary: true, disabled: false, title: 'Download the mod Classic_Cup and track Martinsville from the race server' }],
    ['lacks the track', server(), lacking.slice(1), true, undefined, { action: 'get', text: 'Get track', title: 'Download the track Martinsville from the race server' }],
    ['while fetching', server(), lacking.slice(0, 1), false, 'Sending 25%', { action: 'get', text: 'Sending 25%', disabled: true }],
  ];
  for (const [name, row, missing, admin, getting, want] of cases) {
    test(name, () => {
      const got = joinButton(row, missing, admin, getting);
      for (const [k, v] of Object.entries(want)) assert.equal(got[k], v, k);
    });
  }
  test('admin means admin of the row\'s league', () => {
    const me = { leagues: [{ id: 10, admin: false }, { id: 11, admin: true }] };
    assert.equal(isAdminOf(me, 10), false);
    assert.equal(isAdminOf(me, 11), true);
    assert.equal(isAdminOf(me, 12), false);
  });
});

describe('card texts', () => {
  test('race details: order, labels, first letter of the status', () => {
    const d = raceDetails(server({ laps: 200, time: '', status: 'qualifying', damage: 'realistic', yellow: 0, hardcore: null, options: 'abs=off' }));
    assert.deepEqual(d.items, [
      { label: 'Laps', value: '200' }, { label: 'Status', value: 'Qualifying' },
      { label: 'Damage', value: 'realistic' }, { label: 'Yellows', value: '0' },
    ]);
    assert.equal(d.title, 'Server options: abs=off');
  });
  test('race details: none', () => assert.deepEqual(raceDetails(server()), { items: [], title: null }));
  const pills = [[server(), 'Race'], [server({ session: '' }), 'Live'], [server({ live: false, session: 'x' }), 'Idle']];
  for (const [row, want] of pills) test(`pill ${want}`, () => assert.equal(sessionPill(row), want));
  test('initials stand in for a missing picture', () => {
    assert.equal(initials('thursday'), 'TH');
    assert.equal(initials('x'), 'X');
    assert.equal(initials(undefined), '');
  });
  test('status line on failure', () => {
    assert.equal(unreachableLine(Object.assign(new Error('Server said 502'), { status: 502 })), 'Could not reach Vetrix: Server said 502');
  });
});

describe('join dialog', () => {
  const subs = [
    ['live', server(), 'Martinsville · Classic_Cup · 5/43 drivers'],
    ['idle', server({ live: false }), "Classic_Cup · no track loaded yet: pick the track and session in NR2003 once you're in"],
  ];
  for (const [name, row, want] of subs) test(`subtitle ${name}`, () => assert.equal(joinSubtitle(row), want));

  const pass = [
    ['unlocked, no password', server(), { password: null, showField: false, asLine: null }],
    ['locked, not a member', server({ locked: true }), { password: null, showField: true, asLine: null }],
    ['locked, empty password given', server({ locked: true, password: '' }), { password: null, showField: true, asLine: null }],
    ['locked, member', server({ locked: true, password: 'pw' }),
      { password: 'pw', showField: false, asLine: "You're a member of this league. No password needed." }],
    ['locked, admin', server({ locked: true, password: '/adm' }),
      { password: '/adm', showField: false, asLine: 'You join as server admin, so you can set up the session. No password needed.' }],
  ];
  for (const [name, row, want] of pass) test(`password: ${name}`, () => assert.deepEqual(joinPassword(row), want));

  const entries = (...s) => s.map((status) => ({ status }));
  const warn = [
    ['other league', server({ league: 11 }), 10, entries('missing'), null],
    ['all ok', server(), 10, entries('ok', 'ok'), null],
    ['one missing', server(), 10, entries('ok', 'missing'), "You're missing 1 car file for this league. Other drivers may show as the default car."],
    ['every non-ok status counts', server(), 10, entries('missing', 'changed', 'failed', 'downloading', 'nomod'),
      "You're missing 5 car files for this league. Other drivers may show as the default car."],
  ];
  for (const [name, row, sel, list, want] of warn) test(`car warning: ${name}`, () => assert.equal(carsWarning(row, sel, list), want));

  test('launch failure joins the command text', () => {
    assert.equal(launchFailed('Bad server address'), 'Could not start NR2003: Bad server address');
  });
});
