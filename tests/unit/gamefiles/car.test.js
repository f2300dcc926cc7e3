import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { Worker } from 'node:worker_threads';
import { readCar, carMeta, META_BYTES } from '../../../src/gamefiles/car.js';
import { implode } from '../../fixtures/gamefiles/dcl.js';
import {
  ascii, carFile, chunk, concat, mipLevel, simpleCar, texture, u32le,
} from '../../fixtures/gamefiles/chunkfile.js';

const paint = (w, h, fill) =>
  texture(mipLevel({ format: 7, width: w, height: h, pitch: w * 4 }, new Uint8Array(w * h * 4).fill(fill)));

describe('readCar', () => {
  test('reads INI pairs, make and the decoded paint', () => {
    const ini = '[Driver]\r\ncar_number=24\r\nFirst_Name = Ada \r\n[Car]\r\ncar_make=2\r\n';
    const car = readCar(simpleCar(ini, paint(2, 3, 7)));
    assert.deepEqual({ ...car.ini }, { car_number: '24', first_name: 'Ada', car_make: '2' });
    assert.equal(car.make, 2);
    assert.deepEqual([car.paint.w, car.paint.h, car.paint.rgba.length], [2, 3, 24]);
    assert.deepEqual([...car.paint.rgba.subarray(0, 4)], [7, 7, 7, 7]);
  });

  test('INI lines: what counts as a pair', () => {
    const cases = [
      ['key=value', { key: 'value' }],
      ['  Key  =  spaced value  ', { key: 'spaced value' }],
      ['a=b=c', { a: 'b=c' }],
      ['empty=', { empty: '' }],
      [';comment=no', {}],
      ['[Section]', {}],
      ['[x]=y', {}],
      ['no equals sign', {}],
      ['=no key', {}],
      ['semi;colon=no', {}],
      ['dup=first\ndup=second', { dup: 'first' }],
      ['DUP=first\r\ndup=second', { dup: 'first' }],
      ['cr\rinside=x', { 'cr\rinside': 'x' }],
      ['value=with\rlone cr', { value: 'with\rlone cr' }],
      ['last=line\r', { last: 'line' }],
      ['a=1\r\r\nb=2\r', { a: '1', b: '2' }],
      ['caf\xe9=cr\xe8me', { 'caf\xe9': 'cr\xe8me' }],
      ['__proto__=x\nconstructor=y', { ['__proto__']: 'x', constructor: 'y' }],
    ];
    for (const [text, want] of cases) {
      const { ini } = readCar(simpleCar(text));
      assert.equal(Object.getPrototypeOf(ini), null);
      assert.deepEqual(Object.entries(ini), Object.entries(want), JSON.stringify(text));
    }
  });

  // A hostile INI line must not make the reader hang (a backtracking pattern took minutes on
  // one). The read runs in a worker, so that a hang is stopped and reported.
  test('megabyte-long INI lines are read, not choked on', async () => {
    const worker = new Worker(
      `const { parentPort, workerData } = require('node:worker_threads');
      Promise.all([import(workerData.car), import(workerData.fixtures)]).then(([{ readCar }, { simpleCar }]) => {
        const long = [' '.repeat(1 << 20), ' \\t'.repeat(1 << 19) + 'x', 'k' + ' '.repeat(1 << 20) + '=v'];
        const { ini } = readCar(simpleCar(long.join('\\n') + '\\ncar_make=2'));
        parentPort.postMessage(Object.entries(ini));
      });`,
      {
        eval: true,
        workerData: {
          car: new URL('../../../src/gamefiles/car.js', import.meta.url).href,
          fixtures: new URL('../../fixtures/gamefiles/chunkfile.js', import.meta.url).href,
        },
      },
    );
    let timer;
    try {
      const entries = await Promise.race([
        new Promise((resolve, reject) => {
          worker.once('message', resolve);
          worker.once('error', reject);
        }),
        new Promise((_, reject) => {
          timer = setTimeout(() => reject(new Error('the INI reader hung')), 20_000);
        }),
      ]);
      assert.deepEqual(entries, [['k', 'v'], ['car_make', '2']]);
    } finally {
      clearTimeout(timer);
      await worker.terminate();
    }
  });

  test('car make: leading integer, clamped to 0..3', () => {
    const cases = [['7', 3], ['-2', 0], ['2b', 2], [' +1', 1], ['3', 3], ['x1', 0], ['', 0], [null, 0],
      ['99999999999999999999', 3], ['1.9', 1], ['2\r', 2]];
    for (const [value, make] of cases) {
      const text = value === null ? 'other=1' : `car_make=${value}`;
      assert.equal(readCar(simpleCar(text)).make, make, String(value));
    }
    const twoSections = '[A]\ncar_make=1\n[B]\ncar_make=3\n';
    assert.equal(readCar(simpleCar(twoSections)).make, 1);
  });

  test('not a car file', () => {
    for (const bytes of [new Uint8Array(0), ascii('FRA'), ascii('CARF' + '\0'.repeat(8)), chunk('PIFF')]) {
      assert.throws(() => readCar(bytes), { message: 'Not an NR2003 car file' });
    }
  });

  test('no paint', () => {
    const bytes = carFile(chunk('CINI', ascii('car_make=1')), chunk('JUNK', ascii('CTEX')));
    assert.throws(() => readCar(bytes), { message: 'This car file has no paint' });
  });

  test('the last paint counts, the first chunk size is not used, other chunks are skipped', () => {
    const body = concat(chunk('CTEX', paint(1, 1, 1)), chunk('XXXX', ascii('zz')), chunk('CTEX', paint(2, 2, 2)));
    const bytes = concat(chunk('CARF', new Uint8Array(0), { size: 0 }), body);
    const car = readCar(bytes);
    assert.deepEqual([car.paint.w, car.paint.rgba[0]], [2, 2]);
  });

  test('an imploded paint is unpacked', () => {
    const pixels = Uint8Array.from({ length: 16 * 16 * 2 }, (_, i) => (i * 3) & 0xff);
    const tex = texture(mipLevel({ format: 3, width: 16, height: 16, pitch: 32, compression: 1 }, implode(pixels, 0, 4)));
    const car = readCar(simpleCar('car_make=0', tex));
    assert.equal(car.paint.rgba.length, 16 * 16 * 4);
    assert.equal(car.paint.rgba[3], 255);
  });

  test('texture errors pass through', () => {
    const unknown = texture(mipLevel({ format: 9, width: 1, height: 1, pitch: 4 }, new Uint8Array(4)));
    assert.throws(() => readCar(simpleCar('', unknown)), { message: 'unknown texture format 9' });
    assert.throws(() => readCar(simpleCar('', texture())), { message: 'no texture data' });
  });
});

describe('readCar on damaged files', () => {
  const KNOWN = [
    /^Not an NR2003 car file$/,
    /^This car file has no paint$/,
    /^no texture data$/,
    /^unknown texture format \d+$/,
    /^bad texture size \d+ x \d+$/,
    /^data ends early \(reading at byte \d+\)$/,
    /^compressed data truncated$/,
    /^bad literal flag$/,
    /^bad dictionary size$/,
    /^distance too far back$/,
    /^unpacked data too large/,
  ];
  const pixels = Uint8Array.from({ length: 8 * 8 * 4 }, (_, i) => (i * 5) & 0xff);
  const files = [
    simpleCar('[Driver]\ncar_make=1\n', paint(4, 4, 9)),
    simpleCar('car_make=2', texture(
      mipLevel({ format: 10, width: 2, height: 2, pitch: 8 }, new Uint8Array(8).fill(0x55)),
      mipLevel({ format: 7, width: 8, height: 8, pitch: 32, compression: 1 }, implode(pixels, 1, 5)),
    )),
  ];
  const check = (bytes, what) => {
    try {
      const car = readCar(bytes);
      assert.equal(car.paint.rgba.length, car.paint.w * car.paint.h * 4);
    } catch (e) {
      assert.ok(e instanceof Error && KNOWN.some((re) => re.test(e.message)), `${what}: ${e}`);
    }
  };

  test('every prefix fails with a known message or reads', () => {
    for (const file of files) for (let cut = 0; cut < file.length; cut++) check(file.subarray(0, cut), `cut ${cut}`);
  });

  test('byte flips fail with a known message or read', () => {
    let seed = 7;
    const rnd = (n) => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 8) % n;
    for (const file of files) {
      for (let round = 0; round < 1500; round++) {
        const bad = file.slice();
        for (let k = 1 + rnd(3); k > 0; k--) bad[rnd(bad.length)] ^= 1 << rnd(8);
        check(bad, `round ${round}`);
      }
    }
  });
});

describe('carMeta', () => {
  const blob = (bytes) => new Blob([bytes]);
  const EMPTY = { number: '', first: '', last: '', sponsor: '', team: '' };

  test('driver details from the Driver section', async () => {
    const ini = [
      '[Driver]',
      'car_number = #24a',
      'first_name=Ada',
      'last_name = Lovelace ',
      'sponsor=Engines Ltd',
      'team_name=Analytical',
      '[Other]',
      'first_name=Nope',
    ].join('\r\n');
    assert.deepEqual(await carMeta(blob(simpleCar(ini))), {
      number: '24', first: 'Ada', last: 'Lovelace', sponsor: 'Engines Ltd', team: 'Analytical',
    });
  });

  test('section and key rules', async () => {
    const cases = [
      ['[driver]\nfirst_name=Ada', EMPTY],
      ['first_name=Ada', EMPTY],
      ['[Driver]\nFirst_Name=Ada', EMPTY],
      ['[Driver]\nfirst_name=Ada\nfirst_name=Grace', { ...EMPTY, first: 'Grace' }],
      ['[Driver]\nfirst_name=Ada\n[Car]\nfirst_name=X\n[Driver]\nlast_name=L', { ...EMPTY, first: 'Ada', last: 'L' }],
      ['[Driver]\n=Ada\n first_name = a=b ', { ...EMPTY, first: 'a=b' }],
      ['[Driver]\ncar_number=no digits', EMPTY],
    ];
    for (const [ini, want] of cases) assert.deepEqual(await carMeta(blob(simpleCar(ini))), want, ini);
  });

  test('not a car file, or no INI text: null', async () => {
    const cases = [
      new Uint8Array(0),
      ascii('FRAC' + '\0'.repeat(11)),
      concat(ascii('CARF'), new Uint8Array(40)),
      carFile(chunk('CTEX', paint(1, 1, 0))),
    ];
    for (const bytes of cases) assert.equal(await carMeta(blob(bytes)), null);
  });

  test('the INI chunk is found at any byte position', async () => {
    const hidden = chunk('CINI', ascii('[Driver]\nsponsor=Hidden'));
    const bytes = carFile(chunk('JUNK', concat(ascii('abc'), hidden)));
    assert.equal((await carMeta(blob(bytes))).sponsor, 'Hidden');
  });

  test('reads at most the first 64 KiB', async () => {
    const cini = chunk('CINI', ascii('[Driver]\nfirst_name=Far'));
    const place = async (start) => {
      const bytes = new Uint8Array(start + cini.length + 100);
      bytes.set(ascii('FRAC'));
      bytes.set(cini, start);
      return carMeta(blob(bytes));
    };
    assert.equal(await place(META_BYTES - 12), null);
    assert.equal(await place(META_BYTES - 6), null);
    // its header fits, the text is cut off: nothing left of it
    assert.deepEqual(await place(META_BYTES - 13), EMPTY);
    // text cut at the end of what was read
    const long = chunk('CINI', ascii(`[Driver]\nteam_name=Team\nsponsor=${'x'.repeat(70000)}`));
    const bytes = carFile(long);
    const meta = await carMeta(blob(bytes));
    assert.equal(meta.team, 'Team');
    assert.equal(meta.sponsor, 'x'.repeat(META_BYTES - 24 - 32));
    // and asks the file for no more
    const asked = [];
    const file = { slice: (a, b) => (asked.push([a, b]), blob(bytes).slice(a, b)) };
    await carMeta(file);
    assert.deepEqual(asked, [[0, META_BYTES]]);
  });

  test('a failed read rejects', async () => {
    const file = { slice: () => ({ arrayBuffer: () => Promise.reject(new Error('gone')) }) };
    await assert.rejects(carMeta(file), { message: 'gone' });
  });

  test('a size field that promises more than the file holds', async () => {
    const bytes = carFile(chunk('CINI', ascii('[Driver]\nlast_name=Short'), { size: 0xffffffff }));
    assert.equal((await carMeta(blob(bytes))).last, 'Short');
  });
});
