// The rules of the Tracks and Mods tabs and of expert .ini mode.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import * as T from '../../../src/rules/tracks.js';
import * as M from '../../../src/rules/mods.js';
import * as I from '../../../src/rules/ini.js';
import { when } from '../../../src/rules/text.js';

const LIVE = { key: 'tracks', label: 'Live', live: true, tracks: ['Martinsville', 'BRISTOL', 'Dover'] };
const SAT = { key: 'sat', label: 'Saturday', live: false, tracks: ['Richmond'] };

describe('track sets', () => {
  test('titles count tracks', () => {
    assert.equal(T.setTitle(LIVE), 'Live · 3 tracks');
    assert.equal(T.setTitle(SAT), 'Saturday · 1 track');
    assert.equal(T.setTitle({ label: 'Empty', tracks: [] }), 'Empty · 0 tracks');
  });

  test('the selected key falls back to the live set when an answer lacks it', () => {
    assert.equal(T.selectedKey([LIVE, SAT], 'sat'), 'sat');
    assert.equal(T.selectedKey([LIVE], 'sat'), 'tracks');
    assert.equal(T.keptChoice(['tracks', 'sat'], 'sat', 'tracks'), 'sat');
    assert.equal(T.keptChoice(['tracks'], 'gone', 'tracks'), 'tracks');
  });

  test('the rotation matches tracks without letter case: no warning, locked in the live set only', () => {
    const rotation = ['martinsville', 'Bristol'];
    assert.equal(T.rotationWarning(rotation, LIVE.tracks), null);
    assert.deepEqual(T.trackRows(LIVE, '', rotation), [
      { name: 'Martinsville', locked: true }, { name: 'BRISTOL', locked: true }, { name: 'Dover', locked: false }]);
    assert.deepEqual(T.trackRows({ ...SAT, tracks: ['Bristol'] }, '', rotation), [{ name: 'Bristol', locked: false }]);
    assert.equal(T.rotationWarning(['Dover', 'Talladega', 'Pocono'], LIVE.tracks),
      'In the race rotation but not in the live tracks: Talladega, Pocono. Fix the rotation in the Race Server tab.');
  });

  test('the filter is trimmed and ignores case', () => {
    assert.deepEqual(T.trackRows(LIVE, '  ri ', []).map((r) => r.name), ['BRISTOL']);
    assert.deepEqual(T.trackRows(LIVE, 'zz', []), []);
    assert.equal(T.emptyText('zz'), 'No tracks match.');
    assert.equal(T.emptyText('  '), 'No tracks in this set yet.');
  });

  test('remove labels and questions', () => {
    assert.equal(T.removeLabel(0), 'Remove selected');
    assert.equal(T.removeLabel(3), 'Remove 3 selected');
    assert.equal(T.removeQuestion(['Dover'], 'Live'),
      'Remove "Dover" from Live?\n\nRemoved tracks are kept on the race server for 14 days in case you need them back.');
    assert.equal(T.removeQuestion(['a', 'b', 'c'], 'Saturday'),
      'Remove 3 tracks from Saturday?\n\nRemoved tracks are kept on the race server for 14 days in case you need them back.');
  });

  const switches = [
    [0, ['richmond'], 'Make the Saturday tracks live? The server restarts to load them.'],
    [1, ['Richmond'], 'Make the Saturday tracks live? The server restarts to load them, and the 1 driver on it now will be disconnected.'],
    [2, ['Richmond', 'Dover', 'Pocono'], 'Make the Saturday tracks live? The server restarts to load them, and the 2 drivers on it now will be disconnected.'
      + "\n\nThese race rotation tracks aren't in the Saturday set: Dover, Pocono. Update the rotation in the Race Server tab afterwards."],
  ];
  for (const [drivers, rotation, want] of switches) {
    test(`make-live question with ${drivers} drivers and rotation ${rotation}`, () => assert.equal(T.switchQuestion(SAT, rotation, drivers), want));
  }

  const checks = [
    ['no file', null, T.PICK_ZIP],
    ['not a zip', { name: 'tracks.rar', size: 10 }, T.PICK_ZIP],
    ['zip in the name only', { name: 'tracks.zip.txt', size: 10 }, T.PICK_ZIP],
    ['upper-case ZIP', { name: 'TRACKS.ZIP', size: 10 }, null],
    ['at the limit', { name: 'a.zip', size: 2 * 1048576 }, null],
    ['one byte over', { name: 'a.zip', size: 2 * 1048576 + 1 }, 'Track zips can be up to 2 MB.'],
  ];
  for (const [name, file, want] of checks) test(`upload check: ${name}`, () => assert.equal(T.zipCheck(file, 2, T.trackTooBig), want));

  test('upload progress: width with one decimal, percent rounded down, checking at the end', () => {
    assert.deepEqual(T.uploadProgress(0), { width: '0.0%', text: 'Uploading… 0%' });
    assert.deepEqual(T.uploadProgress(0.4567), { width: '45.7%', text: 'Uploading… 45%' });
    assert.deepEqual(T.uploadProgress(0.999), { width: '99.9%', text: 'Uploading… 99%' });
    assert.deepEqual(T.uploadProgress(1), { width: '100.0%', text: 'Checking the zip…' });
  });
});

describe('mods', () => {
  const MODS = [
    { name: 'Cup', active: true, inLibrary: true, aiCars: 1, rosters: ['cup.lst'] },
    { name: 'Trucks', active: false, inLibrary: false, aiCars: 12, rosters: ['a.lst', 'b.lst'] },
    { name: 'Legends', active: false, inLibrary: true, aiCars: 0, rosters: [] },
  ];

  test('tags in order, singular and plural', () => {
    assert.deepEqual(M.modTags(MODS[0]), [{ text: 'Races now', cls: 'on' }, { text: '1 AI car' }, { text: '1 roster', title: 'cup.lst' }]);
    assert.deepEqual(M.modTags(MODS[1]), [{ text: '12 AI cars' }, { text: '2 rosters', title: 'a.lst, b.lst' },
      { text: 'Not in library', cls: 'warn', title: M.NOT_IN_LIBRARY_TIP }]);
    assert.deepEqual(M.modTags(MODS[2]), []);
  });

  test('the removal question names the mods the library cannot give back', () => {
    const base = 'Removed mods are kept for 14 days in case you need them back.';
    assert.equal(M.removeQuestion(['Legends'], MODS), `Remove "Legends" from the race server?\n\n${base}`);
    assert.equal(M.removeQuestion(['Trucks', 'Legends'], MODS),
      `Remove 2 mods from the race server?\n\n${base}\n\nNot in the mod library, so they can't be added back after that: Trucks.`);
  });

  test('the library filter keeps the answer order', () => {
    const lib = ['Cup 2024', 'Late Models', 'ARCA', 'Modified Tour'];
    assert.deepEqual(M.libraryShown(lib, ' MOD '), ['Late Models', 'Modified Tour']);
    assert.deepEqual(M.libraryShown(lib, ''), lib);
  });

  const requests = [
    ['', 'https://x.test/a.zip', M.NEED_NAME],
    ['Cup', 'http://x', null],
    ['Cup', 'HTTPS://x.test/a.zip', null],
    ['Cup', 'https://', M.NEED_LINK],
    ['Cup', 'https://x.test/a b.zip', M.NEED_LINK],
    ['Cup', 'https://x.test/\ta.zip', M.NEED_LINK],
    ['Cup', 'ftp://x.test/a.zip', M.NEED_LINK],
    ['Cup', 'x.test/a.zip', M.NEED_LINK],
  ];
  for (const [name, url, want] of requests) test(`request check ${JSON.stringify([name, url])}`, () => assert.equal(M.requestCheck(name, url), want));

  test('"For mod" keeps its choice, else the active mod, else the first', () => {
    assert.equal(M.aiModChoice(['Cup', 'Trucks'], 'Trucks', 'Cup'), 'Trucks');
    assert.equal(M.aiModChoice(['Cup', 'Legends'], 'Trucks', 'Cup'), 'Cup');
    assert.equal(M.aiModChoice(['Legends', 'Trucks'], '', 'Cup'), 'Legends');
    assert.equal(M.aiModChoice([], 'Cup', 'Cup'), '');
  });

  test('texts', () => {
    assert.equal(M.modsTitle(3), 'Mods on this server · 3');
    assert.equal(M.requestThanks('Cup 2025'), 'Thanks! Your request for "Cup 2025" was sent to Vetrix support. We\'ll email you when it\'s in the library.');
    assert.equal(M.aiTooBig(50), 'AI car zips can be up to 50 MB.');
    assert.equal(M.noAccess('Cup League'), "Only Cup League's admins can manage its mods.");
  });
});

describe('expert .ini mode', () => {
  const DATA = {
    name: 'core.ini', text: 'a=1\n', hash: 'h', backup: '', modified: 1766131200,
    backups: [{ name: 'b1', time: 1766044800 }, { name: 'b2', time: 1765958400 }],
  };

  test('a read result needs a text', () => {
    assert.equal(I.readResult({ data: DATA }), DATA);
    for (const job of [null, {}, { data: null }, { data: { name: 'x' } }, { data: { text: 3 } }]) {
      assert.throws(() => I.readResult(job), { message: 'The race server sent no file. Try again.' });
    }
  });

  test('the version list and the status line', () => {
    assert.deepEqual(I.versionOptions(DATA, 'en-US').map((o) => o.value), ['', 'b1', 'b2']);
    assert.equal(I.versionOptions(DATA, 'en-US')[0].text, `Current file (changed ${when(1766131200, 'en-US')})`);
    assert.equal(I.shownText(DATA, 'en-US'), 'core.ini as it is on the race server now.');
    assert.equal(I.shownText({ ...DATA, backup: 'b2' }, 'en-US'),
      `Showing the backup from ${when(1765958400, 'en-US')}. Save to put it back on the server (the current file is backed up first).`);
    // A backup name the list does not hold counts as the current file.
    assert.equal(I.shownBackup({ ...DATA, backup: 'gone' }), null);
  });

  test('when: short month, day, two-digit hour and minutes, no year or seconds', () => {
    const text = when(Date.UTC(2026, 11, 19, 8, 5, 59) / 1000, 'en-US');
    assert.match(text, /^Dec 19, \d\d:05 (AM|PM)$/);
  });

  const saves = [
    ['nothing shown', { busy: false, data: null, ack: true, text: 'x', loaded: '' }, false],
    ['not ticked', { busy: false, data: DATA, ack: false, text: 'edited', loaded: 'a=1\n' }, false],
    ['ticked, no edit', { busy: false, data: DATA, ack: true, text: 'a=1\n', loaded: 'a=1\n' }, false],
    ['ticked with an edit', { busy: false, data: DATA, ack: true, text: 'edited', loaded: 'a=1\n' }, true],
    ['a backup shown', { busy: false, data: { ...DATA, backup: 'b1' }, ack: true, text: 'a=1\n', loaded: 'a=1\n' }, true],
    ['busy', { busy: true, data: DATA, ack: true, text: 'edited', loaded: 'a=1\n' }, false],
  ];
  for (const [name, s, want] of saves) test(`Save: ${name}`, () => assert.equal(I.canSave(s), want));

  test('questions', () => {
    assert.equal(I.saveQuestion('core.ini', 0), 'Save core.ini and restart the server? The current file is backed up first.');
    assert.equal(I.saveQuestion('core.ini', 1), 'Save core.ini and restart the server? 1 driver is on it now and will be disconnected. The current file is backed up first.');
    assert.equal(I.saveQuestion('player.ini', 3), 'Save player.ini and restart the server? 3 drivers are on it now and will be disconnected. The current file is backed up first.');
    assert.equal(I.discardQuestion('core.ini'), 'Discard your changes to core.ini?');
    assert.equal(I.closeQuestion('player.ini'), 'Close without saving your changes to player.ini?');
    assert.equal(I.loadingText('player', ''), 'Loading player.ini from the race server…');
    assert.equal(I.loadingText('core', 'b1'), 'Loading core.ini backup from the race server…');
  });
});
