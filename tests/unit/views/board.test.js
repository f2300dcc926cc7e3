import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  boardState, boardHead, boardColumns, gapCell, boardRow, boardFooter, mph, statusClass, boardError, errorLine,
} from '../../../src/rules/board.js';

const race = (over = {}) => ({
  session: true, name: 'Race', race: true, lap: 10, laps: 50, clock: '00:12:01', cautions: 2, cautionLaps: 7,
  fastest: '20.512', fastestBy: 'A. Driver', trackLength: 847.3, flag: 'green', updated: 1000,
  rows: [{ pos: 1, num: '3', name: 'A. Driver', status: 'running', laps: 50, time: '', last: '20.9', pits: 1, led: 40 }],
  ...over,
});

describe('board state', () => {
  const cases = [
    [null, 'loading'], [boardError('boom'), 'error'], [{ session: false }, 'nosession'],
    [race({ rows: [] }), 'empty'], [race(), 'table'],
  ];
  for (const [data, want] of cases) test(want, () => assert.equal(boardState(data), want));
  test('error line', () => assert.equal(errorLine(boardError(new Error('Server said 500'))), 'Could not load the leaderboard: Server said 500'));
});

describe('head', () => {
  const texts = (d) => boardHead(d).parts.map((p) => p.text);
  const cases = [
    ['race', race(), ['Race', 'Lap 10 of 50', '00:12:01', '2 cautions (7 laps)', 'Fastest lap 20.512 · A. Driver · 92.4 mph']],
    ['overtime lap is capped', race({ lap: 52, fastest: '' }), ['Race', 'Lap 50 of 50', '00:12:01', '2 cautions (7 laps)']],
    ['one caution, no caution laps, no length', race({ cautions: 1, cautionLaps: 0, laps: 0, trackLength: 0, fastestBy: '' }),
      ['Race', '00:12:01', '1 caution', 'Fastest lap 20.512']],
    ['practice', race({ race: false, name: '', clock: '14:00' }), ['Session', '14:00 left', 'Fastest lap 20.512 · A. Driver · 92.4 mph']],
  ];
  for (const [name, d, want] of cases) test(name, () => assert.deepEqual(texts(d), want));
  test('name is bold', () => assert.equal(boardHead(race()).parts[0].bold, true));
  const flags = [['green', 'green'], ['checkered', 'checkered'], ['blue', null], [undefined, null]];
  for (const [flag, want] of flags) test(`flag ${flag}`, () => assert.equal(boardHead(race({ flag })).flag, want));
});

describe('speed', () => {
  const cases = [[1609.344, '30', '120.0'], [0, '30', null], [1609.344, '', null], [1609.344, 'x', null], [-1, '3', null]];
  for (const [l, t, want] of cases) test(`${l} m in ${t} s`, () => assert.equal(mph(l, t), want));
});

describe('columns', () => {
  const cases = [
    ['race with laps led', race(), ['Pos', '#', 'Driver', 'Gap', 'Last', 'Pits', 'Led']],
    ['race, nobody led', race({ rows: [{ pos: 1, laps: 3 }] }), ['Pos', '#', 'Driver', 'Gap', 'Last', 'Pits']],
    ['practice', race({ race: false }), ['Pos', '#', 'Driver', 'Laps', 'Best', 'MPH', 'Last', 'Pits']],
  ];
  for (const [name, d, want] of cases) test(name, () => assert.deepEqual(boardColumns(d), want));
});

describe('gap', () => {
  const first = { pos: 1, laps: 50 };
  const cases = [
    [{ pos: 1, laps: 50 }, 'Leader', false],
    [{ pos: 2, laps: 49 }, '1 lap down', true],
    [{ pos: 3, laps: 47, down: 2 }, '2 laps down', true],
    [{ pos: 2, laps: 50, time: '2.5' }, '+2.500', false],
    [{ pos: 2, laps: 50, time: '' }, 'Lead lap', false],
    [{ pos: 2, laps: 48, down: null, time: '1' }, '2 laps down', true],
    [{ pos: 2, laps: 48, down: 0, time: '1.25' }, '+1.250', false],
  ];
  for (const [row, text, muted] of cases) test(text, () => assert.deepEqual(gapCell(row, first), { text, muted }));
});

describe('rows', () => {
  test('race row: tag for a car not running, laps led, own row', () => {
    const d = race({ rows: [race().rows[0], { pos: 2, num: '9', name: 'Me Myself', status: 'pitting', laps: 49, last: '', pits: 2 }] });
    const r = boardRow(d, d.rows[1], '  me myself ');
    assert.equal(r.own, true);
    assert.deepEqual(r.cells.map((c) => c.text), ['2', '9', 'Me Myself', '1 lap down', '–', '2', '0']);
    assert.equal(r.cells[2].tag, 'pitting');
    assert.equal(r.cells[2].tagClass, 'pitting');
    assert.equal(boardRow(d, d.rows[0], 'me myself').cells[2].tag, null);
  });
  test('practice row: best, fastest mark, mph', () => {
    const d = race({ race: false, trackLength: 1609.344, fastest: '30', rows: [{ pos: 1, num: '1', name: 'X', laps: 4, time: '30', last: '31', pits: 0 }] });
    const cells = boardRow(d, d.rows[0], '').cells;
    assert.deepEqual(cells.map((c) => c.text), ['1', '1', 'X', '4', '30', '120.0', '31', '0']);
    assert.equal(cells[4].fastest, true);
    const slow = boardRow(d, { pos: 2, num: '2', name: 'Y', laps: 1, time: '', pits: 0 }, '').cells;
    assert.deepEqual([slow[4].text, slow[4].fastest, slow[5].text], ['–', false, '–']);
  });
  test('no driver name: no own row', () => {
    const d = race({ rows: [{ pos: 1, name: '' }] });
    assert.equal(boardRow(d, d.rows[0], '').own, false);
    assert.equal(boardRow(d, d.rows[0], undefined).own, false);
  });
  const classes = [['pitting', 'pitting'], ['accident', 'trouble'], ['retired', 'trouble'], ['disqualified', 'trouble'], ['ejected', 'trouble'], ['towed', '']];
  for (const [s, want] of classes) test(`status ${s}`, () => assert.equal(statusClass(s), want));
});

describe('footer', () => {
  const cases = [
    [1000, 1014.4, 'From the race server just now · refreshes every 5 seconds'],
    [1000, 1015, 'From the race server 15 seconds ago · refreshes every 5 seconds'],
    [1010, 1000, 'From the race server just now · refreshes every 5 seconds'],
    [1000, 1090.6, 'From the race server 91 seconds ago · refreshes every 5 seconds'],
  ];
  for (const [updated, now, want] of cases) test(`${updated} at ${now}`, () => assert.equal(boardFooter(updated, now), want));
});
