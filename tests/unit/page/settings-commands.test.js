import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { createSettings, SETTINGS_KEY } from '../../../src/api/settings.js';
import { createCommands, baseName } from '../../../src/api/commands.js';
import { fakeBridge, memoryStorage } from './fakes.js';

describe('settings', () => {
  const reads = [
    { name: 'nothing stored', stored: undefined, want: {} },
    { name: 'a stored object', stored: '{"league":"7","gameDir":"C:\\\\NR2003"}', want: { league: '7', gameDir: 'C:\\NR2003' } },
    { name: 'text that is not JSON', stored: '{"league":', want: {} },
    { name: 'JSON null', stored: 'null', want: {} },
    { name: 'a JSON array', stored: '[1,2]', want: {} },
    { name: 'a JSON number', stored: '5', want: {} },
    { name: 'a JSON string', stored: '"x"', want: {} },
  ];
  for (const c of reads) {
    test(`get: ${c.name}`, () => {
      const storage = memoryStorage(c.stored === undefined ? {} : { [SETTINGS_KEY]: c.stored });
      assert.deepEqual(createSettings(storage).get(), c.want);
    });
  }

  test('set replaces the named fields, keeps the others, and replaces nested objects whole', () => {
    const storage = memoryStorage({ [SETTINGS_KEY]: JSON.stringify({ league: '1', gameDir: '/g', cars: { 1: { series: 'a' }, 2: { series: 'b' } } }) });
    const s = createSettings(storage);
    s.set({ league: '2' });
    assert.deepEqual(s.get(), { league: '2', gameDir: '/g', cars: { 1: { series: 'a' }, 2: { series: 'b' } } });
    s.set({ cars: { 3: { series: 'c' } } });
    assert.deepEqual(s.get().cars, { 3: { series: 'c' } });
    assert.equal(typeof storage.getItem(SETTINGS_KEY), 'string');
  });

  test('set over a damaged entry writes a good object', () => {
    const storage = memoryStorage({ [SETTINGS_KEY]: 'garbage{' });
    const s = createSettings(storage);
    s.set({ nrPlayer: 'Ana' });
    assert.deepEqual(JSON.parse(storage.getItem(SETTINGS_KEY)), { nrPlayer: 'Ana' });
  });
});

describe('command wrappers', () => {
  const make = (replies, token = () => 'tok') => {
    const b = fakeBridge(replies);
    return { cmd: createCommands({ bridge: b.bridge, token }), ...b };
  };

  test('no game folder: listTracks, listPlayers and nr2003NeedsAdmin answer without a call; listSeries calls', async () => {
    for (const dir of ['', undefined, null]) {
      const t = make({ list_series: [] });
      assert.deepEqual(await t.cmd.listTracks(dir), []);
      assert.deepEqual(await t.cmd.listPlayers(dir), []);
      assert.equal(await t.cmd.nr2003NeedsAdmin(dir), false);
      assert.deepEqual(t.names(), []);
      await t.cmd.listSeries(dir);
      assert.deepEqual(t.calls, [{ name: 'list_series', args: { gameDir: dir } }]);
    }
  });

  test('nr2003NeedsAdmin is false when the command fails', async () => {
    const t = make({ nr2003_needs_admin: () => { throw 'reg failed'; } });
    assert.equal(await t.cmd.nr2003NeedsAdmin('/g'), false);
    const yes = make({ nr2003_needs_admin: true });
    assert.equal(await yes.cmd.nr2003NeedsAdmin('/g'), true);
  });

  test('launchNr2003 fills missing sierra, hbr, player and password', async () => {
    const t = make();
    const text = await t.cmd.launchNr2003('/g', { ip: '10.0.0.1', port: 32000, mod: 'cup' }, undefined, null);
    assert.equal(text, 'NR2003 is starting…');
    assert.deepEqual(t.calls[0], {
      name: 'launch_nr2003',
      args: { gameDir: '/g', ip: '10.0.0.1', port: 32000, modName: 'cup', sierra: 0, player: '', password: '', hbr: false },
    });
    await t.cmd.launchNr2003('/g', { ip: '1.2.3.4', port: 1, mod: 'm', sierra: 77, hbr: 1 }, 'Ana', 'pw');
    assert.equal(t.calls[1].args.sierra, 77);
    assert.equal(t.calls[1].args.hbr, true);
  });

  test('downloadCar passes the roster car, the token and a channel whose messages become fractions', async () => {
    const seen = [];
    const t = make({
      download_car: (args) => {
        for (const [done, total] of [[4, 10], [10, 10], [0, 0]]) args.progress.onmessage({ done, total });
        return null;
      },
    });
    const car = { url: 'https://h/c.car', file: 'c.car', sha256: 'ab', name: 'ignored' };
    assert.equal(await t.cmd.downloadCar('/g', 'cup', car, (p) => seen.push(p)), undefined);
    const { progress, ...args } = t.calls[0].args;
    assert.deepEqual(args, { gameDir: '/g', modName: 'cup', url: 'https://h/c.car', file: 'c.car', sha256: 'ab', token: 'tok' });
    assert.equal(progress.kind, 'channel');
    assert.deepEqual(seen, [0.4, 1, 0]);
  });

  test('installContent and installUpdate report progress the same way', async () => {
    const seen = [];
    const t = make({
      install_content: (a) => a.progress.onmessage({ done: 1, total: 4 }),
      install_update: (a) => a.progress.onmessage({ done: 3, total: 4 }),
    });
    await t.cmd.installContent('/g', 'mod', 'cup', 'ff', (p) => seen.push(p));
    await t.cmd.installUpdate((p) => seen.push(p));
    assert.deepEqual(seen, [0.25, 0.75]);
    assert.deepEqual(Object.keys(t.calls[0].args), ['gameDir', 'kind', 'name', 'sha256', 'token', 'progress']);
    assert.equal(t.calls[0].args.token, 'tok');
    assert.deepEqual(Object.keys(t.calls[1].args), ['progress']);
  });

  test('pickCarFile sends empty texts for missing names', async () => {
    const t = make({ pick_car_file: null });
    assert.equal(await t.cmd.pickCarFile(undefined, null), null);
    assert.deepEqual(t.calls[0].args, { gameDir: '', modName: '' });
  });

  test('readCarFile names the file after the last path component', async () => {
    const bytes = new Uint8Array([1, 2, 3]).buffer;
    for (const [path, name] of [['C:\\NR2003\\series\\cup\\cars\\ana.car', 'ana.car'], ['/home/a/b.car', 'b.car'], ['plain.car', 'plain.car']]) {
      const t = make({ read_car_file: bytes });
      const file = await t.cmd.readCarFile(path);
      assert.equal(file.name, name);
      assert.equal(file.type, 'application/octet-stream');
      assert.deepEqual(new Uint8Array(await file.arrayBuffer()), new Uint8Array([1, 2, 3]));
    }
    assert.equal(baseName('a/b\\c'), 'c');
  });

  test('a command failure rejects with its text itself', async () => {
    const t = make({ open_url: () => { throw 'Only web addresses can be opened'; } });
    await assert.rejects(t.cmd.openUrl('file:///x'), (e) => e === 'Only web addresses can be opened');
    assert.deepEqual(t.calls[0], { name: 'open_url', args: { url: 'file:///x' } });
  });
});
