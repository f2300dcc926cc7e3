import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  nameKey, folderFor, seriesFilter, seriesOptions, shownCars, foldersToScan, scanLookup, carStatus, buildEntries,
  carsSubtitle, counters, syncButton, statusCell, carName, pictureUrl, fileFolderLine, withSeries, rememberedSeries,
  playerChoices, detectFailed, pictureTitle,
} from '../../../src/rules/cars.js';

const SHA = 'a'.repeat(64);
const car = (over = {}) => ({
  series: 'Cup', seriesMod: 'Classic_Cup', number: '12', name: 'Blue', driver: 'Ann', owner: 'ann',
  file: 'Car12.car', size: 1048576, sha256: SHA, url: 'https://api.test/f/1', ...over,
});

describe('folderFor', () => {
  const cases = [
    ['first listed of two matches', ['classic cup', 'CLASSIC-CUP'], 'Classic_Cup', 'classic cup'],
    ['digits kept', ['ClassicCup2', 'classic_cup'], 'classic-cup 2', 'ClassicCup2'],
    ['no match', ['Trucks'], 'Classic_Cup', null],
    ['no folders', [], 'Classic_Cup', null],
    ['accents are dropped from the key', ['Ete Cup'], 'Été Cup', null],
  ];
  for (const [name, folders, mod, want] of cases) test(name, () => assert.equal(folderFor(folders, mod), want));
  test('keys', () => {
    assert.equal(nameKey('Classic_Cup 2'), 'classiccup2');
    assert.equal(nameKey('CLASSICCUP2'), 'classiccup2');
  });
});

describe('statuses', () => {
  const scan = scanLookup([{ file: 'car12.car', size: 1, sha256: SHA }]);
  const cases = [
    ['same digest, name case differs', car(), 'classic cup', scan, 'ok'],
    ['digest differs only in letter case', car({ sha256: SHA.toUpperCase() }), 'classic cup', scan, 'changed'],
    ['other digest', car({ sha256: 'b'.repeat(64) }), 'classic cup', scan, 'changed'],
    ['not in the folder', car({ file: 'car13.car' }), 'classic cup', scan, 'missing'],
    ['no folder', car(), null, null, 'nomod'],
  ];
  for (const [name, c, folder, lookup, want] of cases) test(name, () => assert.equal(carStatus(c, folder, lookup), want));

  test('entries: folder, status, progress, distinct keys', () => {
    const cars = [car(), car({ seriesMod: 'Trucks', file: 't.car' })];
    const entries = buildEntries(cars, ['classic cup'], new Map([['classic cup', scan]]));
    assert.deepEqual(entries.map((e) => [e.folder, e.status, e.progress]), [['classic cup', 'ok', 0], [null, 'nomod', 0]]);
    assert.notEqual(entries[0].key, entries[1].key);
    assert.notEqual(buildEntries(cars, [], new Map())[0].key, entries[0].key);
  });

  test('each matched folder once, in first-named order', () => {
    const cars = [car({ seriesMod: 'Trucks' }), car(), car({ seriesMod: 'CLASSIC-cup' }), car({ seriesMod: 'nope' }), car({ seriesMod: 'trucks' })];
    assert.deepEqual(foldersToScan(cars, ['classic cup', 'TRUCKS']), ['TRUCKS', 'classic cup']);
  });
});

describe('series filter and picker', () => {
  const roster = [car({ series: 'cup' }), car({ series: 'Cup' }), car({ series: 'Trucks' }), car({ series: '' }), car({ series: 'Cup' })];
  test('options by character code with counts', () => {
    assert.deepEqual(seriesOptions(roster), [
      { value: '', text: 'All series (5 cars)' }, { value: 'Cup', text: 'Cup (2)' },
      { value: 'Trucks', text: 'Trucks (1)' }, { value: 'cup', text: 'cup (1)' },
    ]);
  });
  const filters = [['Trucks', 'Trucks'], ['Gone', ''], ['', ''], [undefined, '']];
  for (const [remembered, want] of filters) test(`remembered ${remembered}`, () => assert.equal(seriesFilter(roster, remembered), want));
  test('shown cars keep roster order', () => {
    assert.equal(shownCars(roster, 'Cup').length, 2);
    assert.equal(shownCars(roster, '').length, 5);
  });
  test('settings per league: other leagues kept', () => {
    const before = { 1: { series: 'A' }, 2: { series: 'B' } };
    const after = withSeries(before, 2, 'C');
    assert.deepEqual(after, { 1: { series: 'A' }, 2: { series: 'C' } });
    assert.deepEqual(before[2], { series: 'B' });
    assert.equal(rememberedSeries(after, 2), 'C');
    assert.equal(rememberedSeries(undefined, 2), '');
  });
});

describe('subtitle', () => {
  const cases = [
    ['no game folder', '', [car()], [], 'League · set your NR2003 folder in Settings'],
    ['one installed mod', 'C:\\NR', [car()], ['classic cup'], 'League · series\\classic cup\\cars'],
    ['one mod not installed', 'C:\\NR', [car(), car()], [], 'League · series\\Classic_Cup\\cars · mod not installed: Classic_Cup'],
    ['two mods', 'C:\\NR', [car(), car({ seriesMod: 'Trucks' })], ['Trucks'], "League · each car goes to its series' mod folder · mod not installed: Classic_Cup"],
    ['empty mods ignored', 'C:\\NR', [car(), car({ seriesMod: '' })], ['Classic_Cup'], 'League · series\\Classic_Cup\\cars'],
  ];
  for (const [name, dir, cars, folders, want] of cases) test(name, () => assert.equal(carsSubtitle('League', dir, cars, folders), want));
});

describe('counters and button', () => {
  const e = (status, size) => ({ status, size });
  test('sizes 1,048,576 and 524,288 to fetch read 1.5 MB', () => {
    assert.deepEqual(counters([e('ok', 9e9), e('missing', 1048576), e('failed', 524288), e('nomod', 5e6)]),
      { roster: 4, ok: 1, fetch: 2, download: '1.5 MB' });
  });
  const buttons = [
    ['before the first load', null, { text: 'Download missing', disabled: false }],
    ['nothing to fetch', [e('ok'), e('nomod')], { text: 'All up to date', disabled: true }],
    ['one failed', [e('ok'), e('failed'), e('ok')], { text: 'Download 1 missing', disabled: false }],
    ['changed and missing', [e('changed'), e('missing')], { text: 'Download 2 missing', disabled: false }],
  ];
  for (const [name, entries, want] of buttons) test(name, () => assert.deepEqual(syncButton(entries), want));
});

describe('cells', () => {
  const cases = [
    [{ status: 'ok' }, { text: 'Up to date', tone: 'ok' }],
    [{ status: 'missing' }, { text: 'Missing', tone: 'warn' }],
    [{ status: 'changed' }, { text: 'Changed on server', tone: 'warn' }],
    [{ status: 'nomod', seriesMod: 'Trucks' }, { text: 'Mod not installed', tone: 'bad', title: "Install the Trucks mod in NR2003's series folder" }],
    [{ status: 'downloading', progress: 0.426 }, { text: '43%', tone: '', bar: 43 }],
    [{ status: 'failed' }, { text: 'Failed, will retry', tone: 'bad' }],
  ];
  for (const [entry, want] of cases) test(entry.status, () => assert.deepEqual(statusCell(entry), want));
  const names = [[car(), 'Blue'], [car({ name: null }), 'Ann'], [car({ name: undefined }), 'Ann']];
  for (const [c, want] of names) test(`name ${want}`, () => assert.equal(carName(c), want));
  test('picture tooltip', () => assert.equal(pictureTitle(car({ name: null })), 'Ann #12'));
  const lines = [[{ folder: 'cup' }, 'series\\cup'], [{ folder: null, seriesMod: 'Cup' }, 'series\\Cup'], [{ folder: null, seriesMod: '' }, 'series\\?']];
  for (const [entry, want] of lines) test(`folder line ${want}`, () => assert.equal(fileFolderLine(entry), want));
  const pics = [
    ['/wp-content/uploads/a.png', 'https://site.test/wp-content/uploads/a.png'],
    ['HTTP://x.test/a.png', 'https://x.test/a.png'],
    ['https://x.test/a.png', 'https://x.test/a.png'],
  ];
  for (const [image, want] of pics) test(`picture ${image}`, () => assert.equal(pictureUrl(image, 'https://site.test'), want));
});

describe('settings', () => {
  test('players: saved one listed', () => {
    assert.deepEqual(playerChoices(['Ann', 'Bob'], 'Bob'), {
      options: [{ value: '', text: 'Use last player' }, { value: 'Ann', text: 'Ann' }, { value: 'Bob', text: 'Bob' }], selected: 'Bob',
    });
  });
  test('players: saved one missing from the folder', () => assert.equal(playerChoices(['Ann'], 'Bob').selected, ''));
  test('players: none', () => assert.deepEqual(playerChoices([], '').options, [{ value: '', text: 'Use last player' }]));
  test('a failed search is reported', () => assert.equal(detectFailed('background task failed'), 'Could not look for NR2003: background task failed'));
});
