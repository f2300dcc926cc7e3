import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import * as G from '../../../src/rules/garage.js';

const MB = 1048576;
const leagues = [
  { id: 1, name: 'Thunder', logo: 'https://site.test/wp-content/uploads/t.png', series: [{ id: 11, name: 'Cup', mod: 'Classic_Cup' }, { id: 12, name: 'Trucks', mod: 'trucks' }] },
  { id: 2, name: 'Empty', logo: null, series: [] },
  { id: 3, name: 'Sunday', logo: null, series: [{ id: 31, name: 'Late models', mod: 'LM' }] },
];

describe('the cards', () => {
  const car = { id: 5, name: 'Blue', number: '07', league: 1, series: 11, seriesName: 'Cup', seriesMod: 'Classic_Cup', file: 'blue.car', size: 1572864, onServer: true, uploaded: '2026-03-01 18:22:00' };
  const cases = [
    ['all known', car, 'Cup · Thunder · series\\Classic_Cup'],
    ['no series, other league, no mod', { ...car, seriesName: undefined, league: 99, seriesMod: '' }, 'No series · Other league · series\\?'],
  ];
  for (const [name, c, want] of cases) test(name, () => assert.equal(G.seriesLine(c, leagues), want));
  test('file line', () => assert.equal(G.fileLine(car), 'blue.car · 1.5 MB · uploaded 2026-03-01'));
  test('delete question', () =>
    assert.equal(G.deleteQuestion(car), 'Delete Blue #07? League drivers will no longer get this car.'));
});

describe('opening the dialog', () => {
  test('only leagues with a series are offered', () => assert.deepEqual(G.offeredLeagues(leagues).map((l) => l.id), [1, 3]));
  test('titles and labels', () => {
    const car = { name: 'Blue', number: '07', file: 'blue.car' };
    assert.equal(G.dialogTitle(car), 'Edit Blue #07');
    assert.equal(G.dialogTitle(null), 'Upload a car');
    assert.deepEqual([G.saveLabel(car), G.saveLabel(null)], ['Save', 'Upload']);
    assert.equal(G.fileLabel(car), 'Car file (.car), leave empty to keep blue.car');
    assert.equal(G.fileLabel(null), 'Car file (.car)');
  });
  const offered = G.offeredLeagues(leagues);
  const cases = [
    ['the edited car\'s league', { league: 3 }, 1, 3],
    ['the sidebar\'s league when offered', null, 3, 3],
    ['the first when the sidebar\'s has no series', null, 2, 1],
    ['an edited car of a league no longer offered', { league: 2 }, 3, 3],
  ];
  for (const [name, car, sidebar, want] of cases) test(name, () => assert.equal(G.initialLeague(offered, car, sidebar).id, want));
  test('series choices', () => {
    assert.deepEqual(G.seriesChoices(leagues[0]), [{ value: '11', text: 'Cup' }, { value: '12', text: 'Trucks' }]);
    assert.deepEqual(G.seriesChoices(leagues[1]), [{ value: '', text: 'This league has no series' }]);
    assert.equal(G.seriesOf(leagues[0], ''), null);
    assert.equal(G.modLine(G.seriesOf(leagues[0], '12')), 'Drivers get this car in series\\trucks\\cars.');
    assert.equal(G.modLine(null), '');
  });
});

describe('what the car file fills in', () => {
  const meta = (over) => ({ number: '', first: '', last: '', sponsor: '', team: '', ...over });
  const cases = [
    ['#07b keeps its digits', meta({ number: '07', sponsor: 'Acme' }), { number: '07', name: 'Acme', line: 'From the car file: #07 · Acme' }],
    ['six digits keep the first four', meta({ number: '123456' }), { number: '1234', name: '', line: 'From the car file: #123456' }],
    ['driver name without a sponsor', meta({ first: 'Ana', last: 'Lopes', team: 'Red' }), { number: '', name: 'Ana Lopes', line: 'From the car file: Ana Lopes · Red' }],
    ['only a last name', meta({ last: 'Lopes' }), { number: '', name: 'Lopes', line: 'From the car file: Lopes' }],
    ['a sponsor of 70 characters is cut to 60', meta({ sponsor: 'S'.repeat(70) }), { number: '', name: 'S'.repeat(60), line: `From the car file: ${'S'.repeat(70)}` }],
    ['everything', meta({ number: '24', first: 'Jo', last: 'Gee', sponsor: 'Dupe', team: 'HMS' }), { number: '24', name: 'Dupe', line: 'From the car file: #24 · Jo Gee · Dupe · HMS' }],
  ];
  for (const [name, m, want] of cases) test(name, () => assert.deepEqual(G.fromCarMeta(m), want));
  test('no details', () => assert.equal(G.fromCarMeta(null), null));
  test('picked label', () => assert.equal(G.pickedLabel({ name: 'a.car', size: 2.25 * MB }), 'a.car (2.3 MB)'));
});

describe('the form and the upload checks', () => {
  test('name and number', () => {
    assert.deepEqual(['', '  ', 'a', 'x'.repeat(60), 'x'.repeat(61)].map(G.nameOk), [false, false, true, true, false]);
    assert.deepEqual(['', '0', '07', '1234', '12345', '1a', '١٢'].map(G.numberOk), [false, true, true, true, false, false, false]);
  });
  test('picture types', () => {
    assert.deepEqual([null, { type: 'image/jpeg' }, { type: 'image/png' }, { type: 'image/gif' }].map(G.pictureTypeOk), [true, true, true, false]);
  });
  const car = (name, size) => ({ name, size });
  const cases = [
    // picked, editing, picture, text
    [car('a.txt', 60 * MB), false, { size: 6 * MB }, 'The car file must end in .car'],
    [null, false, { size: 6 * MB }, 'Choose the car file to upload.'],
    [null, true, null, null],
    [car('a.CAR', 50 * MB + 1), false, { size: 6 * MB }, 'That car file is too big (max 50 MB).'],
    [car('a.car', 50 * MB), false, null, null],
    [car('a.car', 1), false, { size: 5 * MB + 1 }, 'That picture is too big (max 5 MB).'],
    [car('a.car', 1), false, { size: 5 * MB }, null],
    [null, true, { size: 5 * MB + 1 }, 'That picture is too big (max 5 MB).'],
  ];
  for (const [picked, editing, picture, want] of cases) {
    test(`${picked ? picked.name : 'no file'}${editing ? ' (edit)' : ''} -> ${want}`, () =>
      assert.equal(G.uploadProblem({ picked, editing: editing ? {} : null, picture }), want));
  }
  test('the chosen picture wins over the generated photo', () => {
    assert.equal(G.uploadPicture('chosen', 'made'), 'chosen');
    assert.equal(G.uploadPicture(null, 'made'), 'made');
    assert.equal(G.uploadPicture(null, null), null);
  });
});

describe('when a photo can be made', () => {
  const cup = leagues[0].series[0];
  const cases = [
    [{ picked: null, gameDir: '/g', series: cup, folders: ['classic cup'] }, { reason: 'Choose the car file first.' }],
    [{ picked: {}, gameDir: '', series: cup, folders: ['classic cup'] }, { reason: 'Set your NR2003 folder in Settings first.' }],
    [{ picked: {}, gameDir: '/g', series: cup, folders: ['trucks'] }, { reason: "The Classic_Cup series isn't installed in your NR2003 folder." }],
    [{ picked: {}, gameDir: '/g', series: null, folders: ['trucks'] }, { reason: 'Pick a series.' }],
    [{ picked: {}, gameDir: '/g', series: cup, folders: ['trucks', 'classic cup'] }, { folder: 'classic cup' }],
  ];
  for (const [input, want] of cases) test(JSON.stringify(want), () => assert.deepEqual(G.photoTarget(input), want));
  test('tooltip and status texts', () => {
    const picked = { name: 'ana.car' };
    assert.equal(G.photoTooltip({ folder: 'x' }, picked, cup), 'Render ana.car on the Classic_Cup car model');
    assert.equal(G.photoTooltip({ reason: 'Pick a series.' }, picked, null), 'Pick a series.');
    assert.equal(G.photoDone(picked, cup), "Photo of ana.car on the Classic_Cup car model. It uploads as the car's picture.");
  });
});

describe('the photo background', () => {
  const withLogo = leagues[0];
  const noLogo = leagues[2];
  const cases = [
    [undefined, withLogo, 'league'],
    [undefined, noLogo, 'vetrix'],
    ['league', noLogo, 'vetrix'],
    ['vetrix', withLogo, 'vetrix'],
    ['#0e0f12', noLogo, '#0e0f12'],
    ['nonsense', withLogo, 'league'],
  ];
  for (const [setting, lg, want] of cases) test(`${setting} for ${lg.name}`, () => assert.equal(G.backgroundInForce(setting, lg), want));
  test('the league chip', () => {
    assert.deepEqual(G.leagueChip(withLogo), { disabled: false, title: 'Thunder logo' });
    assert.deepEqual(G.leagueChip(noLogo), { disabled: true, title: 'Sunday has no logo on its site' });
    assert.deepEqual(G.leagueChip({ logo: null }), { disabled: true, title: 'This league has no logo on its site' });
  });
  test('the chosen control', () => {
    assert.deepEqual(G.chosenControl('league'), { chip: 'league' });
    assert.deepEqual(G.chosenControl('#0E0F12'), { swatch: '#0e0f12' });
    assert.deepEqual(G.chosenControl('#123456'), { picker: '#123456' });
    assert.deepEqual(G.SWATCHES.map((s) => s.title), ['Studio grey', 'Black', 'White', 'Red', 'Blue', 'Amber', 'Green']);
  });
});
