import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  settingsFromForm, modChoices, modAfterFolder, rosterChoices, carChoices, setupChoices, timeoutChoices, reserveChoices,
  numberOption, pickOption, weatherSetShows, trackToAdd, moveEarlier, removeAt, folderChoices, folderNote, busyLabels,
  RACE_OPTIONS, subLine, noAccess,
} from '../../../src/rules/server.js';

const INV = {
  session: { PracticeTime: 30, DamageModel: 1, YellowFlags: 0, RealisticWeather: 0, WindDirection: 7 },
  mods: ['cup', 'trucks'],
  tracks: ['daytona', 'Bristol'],
  rosters: { cup: ['a.lst', 'b.lst'] },
  carFiles: { cup: ['01.car'] },
  serverCars: { cup: '01.car' },
  setups: { 'fast.sim': 2, 'none.sim': 0 },
  activeMod: 'trucks',
};

// The form as the page reads it: every box's text.
const form = (over = {}) => ({
  server_name: '  Night Cup ', passwordserver: ' ', admin_password: ' /x ', servertyper: 'cup', looptracks: ['daytona', 'daytona'],
  NumAI: '', StrengthAI: '0', RosterFile: '', ServerCar: '01.car', fixedSetupEnabled: true, FixedSetupFile: 'fast.sim',
  auto_leave_timeout: '10', adminreserve: '3',
  PracticeTime: '', WarmupTime: '0', raceLength: '100', Temperature: ' ', WindSpeed: '12',
  DamageModel: '', PitstopFrequency: '0', YellowFlags: '1', RealisticWeather: '1', WeatherConditions: '3', WindDirection: '',
  hbr: false, hideadmins: true, hidebosses: false,
  serverdir: ' tnc1 ', serverIP: ' 10.0.0.5 ', serverPort: '', rcPort: '32100',
  ...over,
});

describe('the settings object sent', () => {
  const ORDER = ['server_name', 'passwordserver', 'admin_password', 'servertyper', 'looptracks', 'NumAI', 'StrengthAI',
    'RosterFile', 'ServerCar', 'fixedSetupEnabled', 'FixedSetupFile', 'auto_leave_timeout', 'adminreserve',
    'PracticeTime', 'WarmupTime', 'raceLength', 'Temperature', 'WindSpeed', 'DamageModel', 'PitstopFrequency',
    'YellowFlags', 'RealisticWeather', 'WeatherConditions', 'WindDirection', 'hbr', 'hideadmins', 'hidebosses'];

  test('keys in order; the hosting keys only for super administrators', () => {
    assert.deepEqual(Object.keys(settingsFromForm(form(), false)), ORDER);
    assert.deepEqual(Object.keys(settingsFromForm(form(), true)), [...ORDER, 'serverdir', 'serverIP', 'serverPort', 'rcPort']);
  });

  test('texts trimmed, empty numbers as 0, empty race options and Keep as null, a 0 stays 0', () => {
    assert.deepEqual(settingsFromForm(form(), true), {
      server_name: 'Night Cup', passwordserver: '', admin_password: '/x', servertyper: 'cup', looptracks: ['daytona', 'daytona'],
      NumAI: 0, StrengthAI: 0, RosterFile: '', ServerCar: '01.car', fixedSetupEnabled: true, FixedSetupFile: 'fast.sim',
      auto_leave_timeout: 10, adminreserve: 3,
      PracticeTime: null, WarmupTime: 0, raceLength: 100, Temperature: null, WindSpeed: 12,
      DamageModel: null, PitstopFrequency: 0, YellowFlags: 1, RealisticWeather: 1, WeatherConditions: 3, WindDirection: null,
      hbr: false, hideadmins: true, hidebosses: false,
      serverdir: 'tnc1', serverIP: '10.0.0.5', serverPort: 0, rcPort: 32100,
    });
  });

  test('the rotation sent is a copy', () => {
    const tracks = ['a'];
    const sent = settingsFromForm(form({ looptracks: tracks }), false);
    tracks.push('b');
    assert.deepEqual(sent.looptracks, ['a']);
  });
});

describe('pick lists', () => {
  const show = ({ entries, selected }) => entries.map((e) => (e.value === selected ? '*' : '') + `${e.value}=${e.text}`);

  const mods = [
    ['an installed mod', INV, 'trucks', ['cup=cup', '*trucks=trucks']],
    ['a saved mod not installed stays first, marked', INV, 'gn', ['*gn=gn (not installed)', 'cup=cup', 'trucks=trucks']],
    ['nothing saved: the first mod', INV, '', ['*cup=cup', 'trucks=trucks']],
    ['no inventory: the saved mod alone, unmarked', null, 'gn', ['*gn=gn']],
    ['no inventory and nothing saved', null, '', ['*=Pick the server folder first']],
    ['an empty inventory', { mods: [] }, null, ['*=Pick the server folder first']],
  ];
  for (const [name, inv, wanted, want] of mods) test(`mod: ${name}`, () => assert.deepEqual(show(modChoices(inv, wanted)), want));

  test('mod after another folder: kept, else the active mod, else kept', () => {
    assert.equal(modAfterFolder(INV, 'cup'), 'cup');
    assert.equal(modAfterFolder(INV, 'gn'), 'trucks');
    assert.equal(modAfterFolder({ ...INV, activeMod: 'other' }, 'gn'), 'gn');
    assert.equal(modAfterFolder(null, 'gn'), 'gn');
  });

  const lists = [
    ['roster saved and on the server', rosterChoices(INV, 'cup', 'b.lst'), ['=None', 'a.lst=a.lst', '*b.lst=b.lst']],
    ['roster missing', rosterChoices(INV, 'cup', 'old.lst'), ['=None', '*old.lst=old.lst (not on the server)', 'a.lst=a.lst', 'b.lst=b.lst']],
    ['roster of a mod without rosters', rosterChoices(INV, 'trucks', ''), ['*=None']],
    ['roster without an inventory: no mark', rosterChoices(null, 'cup', 'old.lst'), ['=None', '*old.lst=old.lst']],
    ['car: the server\'s car named', carChoices(INV, 'cup', ''), ['*=Leave as is (now: 01.car)', '01.car=01.car']],
    ['car not in the mod', carChoices(INV, 'cup', '77.car'), ['=Leave as is (now: 01.car)', '*77.car=77.car (not in cup)', '01.car=01.car']],
    ['car of another mod', carChoices(INV, 'trucks', ''), ['*=Leave as is']],
    ['setups with counts', setupChoices(INV, ''), ['*=Pick a setup file', 'fast.sim=fast.sim (2 of 2 tracks)', 'none.sim=none.sim']],
    ['setup missing', setupChoices(INV, 'wet.sim'), ['=Pick a setup file', '*wet.sim=wet.sim (not on the server)', 'fast.sim=fast.sim (2 of 2 tracks)', 'none.sim=none.sim']],
    ['timeouts: a saved time offered', timeoutChoices([1, 5, 10], 10), ['1=1 minute', '5=5 minutes', '*10=10 minutes']],
    ['timeouts: not offered selects 5', timeoutChoices([0.5, 5, 10], 7), ['0.5=0.5 minute', '*5=5 minutes', '10=10 minutes']],
    ['timeouts: nothing saved selects 5', timeoutChoices([1, 5], null), ['1=1 minute', '*5=5 minutes']],
    ['timeouts: without 5, the first', timeoutChoices([2, 3], 7), ['*2=2 minutes', '3=3 minutes']],
  ];
  for (const [name, choices, want] of lists) test(name, () => assert.deepEqual(show(choices), want));

  test('slots kept for admins: 0 to 10, at most 10', () => {
    assert.equal(reserveChoices(0).entries.length, 11);
    assert.deepEqual([12, 3, null, -2, 'x'].map((v) => reserveChoices(v).selected), ['10', '3', '0', '0', '0']);
  });
});

describe('race options', () => {
  const opt = (key) => RACE_OPTIONS.find((o) => o.key === key);
  test('number boxes: the saved value or empty, and the server\'s value as placeholder', () => {
    assert.deepEqual(numberOption(opt('PracticeTime'), { PracticeTime: 0 }, INV), { value: '0', placeholder: 'now 30' });
    assert.deepEqual(numberOption(opt('PracticeTime'), { PracticeTime: null }, INV), { value: '', placeholder: 'now 30' });
    assert.deepEqual(numberOption(opt('WarmupTime'), {}, INV), { value: '', placeholder: '' });
    assert.deepEqual(numberOption(opt('WarmupTime'), { WarmupTime: 5 }, null), { value: '5', placeholder: '' });
  });
  const picks = [
    ['damage 1 is no value of its own: plain Keep', 'DamageModel', { DamageModel: 3 }, INV, 'Keep', '3'],
    ['yellow flags off now', 'YellowFlags', { YellowFlags: null }, INV, 'Keep (now: Off)', ''],
    ['wind direction NW now, saved 0', 'WindDirection', { WindDirection: 0 }, INV, 'Keep (now: NW)', '0'],
    ['a saved value not in the list keeps', 'PitstopFrequency', { PitstopFrequency: 9 }, INV, 'Keep', ''],
    ['no inventory', 'RealisticWeather', { RealisticWeather: 0 }, null, 'Keep', '0'],
  ];
  for (const [name, key, settings, inv, keep, selected] of picks) {
    test(name, () => {
      const p = pickOption(opt(key), settings, inv);
      assert.deepEqual([p.entries[0], p.selected], [{ value: '', text: keep }, selected]);
      assert.deepEqual(p.entries.slice(1).map((e) => e.value), opt(key).values.map(([v]) => String(v)));
    });
  }
  test('the order of the lists: damage has no 1, yellow flags and weather start with 1', () => {
    assert.deepEqual(opt('DamageModel').values, [[0, 'None'], [2, 'Moderate'], [3, 'Realistic']]);
    assert.deepEqual(opt('YellowFlags').values.map(([v]) => v), [1, 0]);
    assert.deepEqual(opt('RealisticWeather').values, [[1, 'Realistic'], [0, 'Set']]);
  });
  const weather = [
    ['set', '0', INV, true], ['realistic', '1', INV, false], ['keep, server set', '', INV, true],
    ['keep, server realistic', '', { session: { RealisticWeather: 1 } }, false], ['keep, nothing known', '', null, false],
    ['keep, the server says nothing', '', { session: {} }, false],
  ];
  for (const [name, wx, inv, want] of weather) test(`sky, temperature and wind: ${name}`, () => assert.equal(weatherSetShows(wx, inv), want));
});

describe('rotation', () => {
  const adds = [
    ['an installed track, trimmed', INV, '  daytona ', { add: 'daytona' }],
    ['case counts', INV, 'bristol', { toast: '"bristol" isn\'t installed on this server.' }],
    ['empty text does nothing', INV, '   ', {}],
    ['without an inventory anything goes', null, 'anywhere', { add: 'anywhere' }],
  ];
  for (const [name, inv, text, want] of adds) test(name, () => assert.deepEqual(trackToAdd(inv, text), want));
  test('earlier and remove', () => {
    assert.deepEqual(moveEarlier(['a', 'b', 'c'], 2), ['a', 'c', 'b']);
    assert.deepEqual(moveEarlier(['a', 'b'], 0), ['a', 'b']);
    assert.deepEqual(removeAt(['a', 'b', 'a'], 2), ['a', 'b']);
  });
});

describe('hosting and texts', () => {
  const folders = [
    { dir: 'tnc1', running: true, usedBy: ['Cup'] },
    { dir: 'tnc2', running: false, usedBy: [] },
    { dir: 'tnc3', usedBy: ['A', 'B'] },
  ];
  test('folder entries, the saved folder missing from the host', () => {
    const c = folderChoices(folders, 'old');
    assert.deepEqual(c.entries.map((e) => e.text), ['None (no race server)', 'old · not found on the race server',
      'tnc1 · running · used by Cup', 'tnc2 · stopped · free', 'tnc3 · used by A, B']);
    assert.equal(c.selected, 'old');
    assert.equal(folderChoices(folders, '').selected, '');
    assert.equal(folderChoices(folders, 'tnc2').entries.length, 4);
  });
  test('the shared-folder note', () => {
    assert.equal(folderNote(folders[2]), 'Heads up: tnc3 is already used by A, B. Two leagues on one folder share the same server.');
    assert.equal(folderNote(folders[1]), null);
    assert.equal(folderNote(undefined), null);
  });
  test('busy labels', () => {
    assert.deepEqual(busyLabels(false, null), { save: 'Save', saveReboot: 'Save and restart server', reboot: 'Restart server' });
    assert.deepEqual(busyLabels(true, { action: 'apply' }), { save: 'Saving…', saveReboot: 'Save and restart server', reboot: 'Restart server' });
    for (const action of ['apply_reboot', 'reboot', 'ini_write']) {
      assert.deepEqual(busyLabels(true, { action }), { save: 'Save', saveReboot: 'Restarting…', reboot: 'Restarting…' });
    }
  });
  test('sub line and no access', () => {
    assert.equal(subLine('Cup', 'tnc1'), 'Cup · tnc1');
    assert.equal(subLine('Cup', ''), 'Cup · no server set up yet');
    assert.equal(noAccess('Cup'), "Only Cup's admins can manage its race server.");
  });
});
