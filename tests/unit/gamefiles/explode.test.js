import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import * as pkware from 'node-pkware/simple';
import { explode, maxUnpacked, MAX_UNPACKED, TOO_LARGE } from '../../../src/gamefiles/explode.js';
import { DclWriter, implode } from '../../fixtures/gamefiles/dcl.js';

const ascii = (s) => Uint8Array.from(s, (c) => c.charCodeAt(0));
const text = (bytes) => String.fromCharCode(...bytes);
const ERRORS = new Set([
  'compressed data truncated',
  'bad literal flag',
  'bad dictionary size',
  'distance too far back',
  TOO_LARGE,
]);

// Pseudo-random bytes with some structure, so that both literals and copies occur.
function sample(n, seed = 1) {
  const out = new Uint8Array(n);
  let x = seed;
  for (let i = 0; i < n; i++) {
    x = (x * 1103515245 + 12345) >>> 0;
    out[i] = i % 113 < 50 ? (i * 7) & 0xff : (x >>> 24) & 0x1f;
  }
  return out;
}

describe('explode: known streams', () => {
  test('the reference example unpacks to AIAIAIAIAIAIA', () => {
    const out = explode(Uint8Array.from([0x00, 0x04, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f]));
    assert.equal(text(out), 'AIAIAIAIAIAIA');
  });

  test('our writer produces the reference example bit for bit', () => {
    const w = new DclWriter(0, 4).literals(ascii('AI')).copy(11, 2).end();
    assert.deepEqual([...w.finish()], [0x00, 0x04, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f]);
  });

  test('the header followed by the end code unpacks to nothing', () => {
    for (const mode of [0, 1]) {
      const out = explode(new DclWriter(mode, 6).end().finish());
      assert.equal(out.length, 0);
    }
  });

  test('accepted and refused headers', () => {
    const cases = [
      [0, 4, null],
      [1, 4, null],
      [0, 5, null],
      [0, 6, null],
      [1, 6, null],
      [2, 4, 'bad literal flag'],
      [255, 6, 'bad literal flag'],
      [0, 3, 'bad dictionary size'],
      [0, 7, 'bad dictionary size'],
      [1, 0, 'bad dictionary size'],
    ];
    for (const [mode, dict, error] of cases) {
      const stream = new DclWriter(mode, dict).literals(ascii('hey')).end().finish();
      if (error) assert.throws(() => explode(stream), { message: error }, `${mode},${dict}`);
      else assert.equal(text(explode(stream)), 'hey', `${mode},${dict}`);
    }
  });

  test('header errors come before truncation, field by field', () => {
    assert.throws(() => explode(new Uint8Array(0)), { message: 'compressed data truncated' });
    assert.throws(() => explode(Uint8Array.of(0)), { message: 'compressed data truncated' });
    assert.throws(() => explode(Uint8Array.of(2)), { message: 'bad literal flag' });
    assert.throws(() => explode(Uint8Array.of(0, 9)), { message: 'bad dictionary size' });
    assert.throws(() => explode(Uint8Array.of(0, 6)), { message: 'compressed data truncated' });
  });

  test('a copy of length 2 takes 2 low distance bits, whatever the dictionary size', () => {
    for (const dict of [4, 5, 6]) {
      // distance 4 = symbol 0, low bits 3 in two bits; with `dict` low bits it would be wrong
      const stream = new DclWriter(0, dict).literals(ascii('abcd')).copy(2, 4).end().finish();
      assert.equal(text(explode(stream)), 'abcdab', `dict ${dict}`);
    }
    // a length-2 copy can reach 256 back; longer copies reach 64 << dict
    const far = new DclWriter(1, 4).literals(sample(256)).copy(2, 256).end().finish();
    const out = explode(far);
    assert.deepEqual([...out.subarray(256)], [...sample(256).subarray(0, 2)]);
  });

  test('distance and length tables, every length symbol and dictionary size', () => {
    const lengths = [2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 23, 24, 39, 40, 71, 72, 135, 136,
      263, 264, 400, 518];
    for (const dict of [4, 5, 6]) {
      const maxDist = 64 << dict;
      const src = sample(maxDist, dict);
      for (const len of lengths) {
        for (const dist of len === 2 ? [1, 3, 200, 256] : [1, 2, 17, maxDist - 1, maxDist]) {
          const stream = new DclWriter(1, dict).literals(src).copy(len, dist).end().finish();
          const out = explode(stream);
          const want = [...src];
          for (let k = 0; k < len; k++) want.push(want[want.length - dist]);
          assert.deepEqual([...out], want, `dict ${dict} len ${len} dist ${dist}`);
        }
      }
    }
  });

  test('a copy with distance 1 after one literal repeats that byte', () => {
    for (const len of [2, 3, 9, 100, 518]) {
      const out = explode(new DclWriter(0, 4).literal(0x41).copy(len, 1).end().finish());
      assert.equal(text(out), 'A'.repeat(len + 1));
    }
  });

  test('overlapping copies repeat the last `distance` bytes', () => {
    const out = explode(new DclWriter(1, 5).literals(ascii('xyz')).copy(10, 3).end().finish());
    assert.equal(text(out), 'xyzxyzxyzxyzx');
  });

  test('copies that reach before the first byte fail', () => {
    const cases = [
      new DclWriter(0, 6).copy(3, 1).end(), // first item is a copy
      new DclWriter(1, 4).literals(ascii('ab')).copy(2, 3).end(),
      new DclWriter(0, 6).literals(ascii('abc')).copy(40, 4).end(),
    ];
    for (const w of cases) {
      assert.throws(() => explode(w.finish()), { message: 'distance too far back' });
    }
  });

  test('input after the end code is ignored', () => {
    const stream = new DclWriter(1, 6).literals(ascii('done')).end().finish();
    const padded = new Uint8Array(stream.length + 5).fill(0xa5);
    padded.set(stream);
    assert.equal(text(explode(padded)), 'done');
  });

  test('accepts ArrayBuffer and other views of the bytes', () => {
    const stream = new DclWriter(0, 4).literals(ascii('view')).end().finish();
    const big = new Uint8Array(stream.length + 8);
    big.set(stream, 8);
    assert.equal(text(explode(stream.buffer)), 'view');
    assert.equal(text(explode(new DataView(big.buffer, 8))), 'view');
    assert.equal(text(explode(big.subarray(8))), 'view');
  });
});

describe('explode: output size', () => {
  const data = sample(50_000, 7);
  const stream = implode(data, 1, 6);

  test('the hint only sizes the first buffer', () => {
    // hints far beyond anything allocatable: the buffer is sized from the input instead
    for (const hint of [0, 1, 1000, data.length - 1, data.length, data.length * 3, 2 ** 32 - 1,
      2 ** 40, Number.MAX_SAFE_INTEGER, -5, NaN, Infinity, undefined]) {
      const out = explode(stream, hint);
      assert.equal(out.length, data.length, `hint ${hint}`);
      assert.deepEqual(out, data, `hint ${hint}`);
    }
  });

  test('the result is exactly the bytes produced, in a buffer of its own size', () => {
    const out = explode(new DclWriter(0, 4).literals(ascii('ab')).end().finish(), 100_000);
    assert.equal(out.length, 2);
    assert.equal(out.buffer.byteLength, 2);
  });

  test('the first buffer is never larger than the input could expand to', () => {
    // The largest possible output per input byte: copies of 518 bytes at distance 1.
    const w = new DclWriter(0, 4).literal(1);
    for (let i = 0; i < 200; i++) w.copy(518, 1);
    const dense = w.end().finish();
    const out = explode(dense);
    assert.equal(out.length, 1 + 200 * 518);
    assert.ok(out.length <= maxUnpacked(dense.length));
    assert.ok(maxUnpacked(dense.length) < out.length * 1.1, 'bound is tight');
  });

  test('a tiny stream with a huge hint gets a tiny buffer: nothing is allocated on the hint\'s word', () => {
    const stream = new DclWriter(0, 4).literals(ascii('x')).end().finish();
    // watch every byte array made during the call
    const Real = globalThis.Uint8Array;
    let largest = 0;
    globalThis.Uint8Array = class extends Real {
      constructor(...args) {
        super(...args);
        largest = Math.max(largest, this.length);
      }
    };
    let out;
    try {
      out = explode(stream, 2 ** 28);
    } finally {
      globalThis.Uint8Array = Real;
    }
    assert.equal(text(out), 'x');
    assert.ok(largest > 0, 'the watch saw the buffers');
    assert.ok(largest <= maxUnpacked(stream.length) + 1024, `largest buffer ${largest}`);
  });

  test('output over the cap fails cleanly', { timeout: 120_000 }, () => {
    // A literal, then copies of 518 bytes at distance 1 up to just over the cap.
    const copies = Math.ceil(MAX_UNPACKED / 518);
    const w = new DclWriter(0, 4).literal(0);
    for (let i = 0; i < copies; i++) w.copy(518, 1);
    const stream = w.end().finish();
    assert.throws(() => explode(stream, MAX_UNPACKED), { message: TOO_LARGE });
    // exactly the cap is still fine
    const exact = new DclWriter(0, 4).literal(0);
    let left = MAX_UNPACKED - 1;
    for (; left >= 518; left -= 518) exact.copy(518, 1);
    if (left >= 2) exact.copy(left, 1);
    else if (left === 1) exact.literal(0);
    assert.equal(explode(exact.end().finish()).length, MAX_UNPACKED);
  });
});

describe('explode: round trips', () => {
  test('our compressor, all modes and dictionary sizes', () => {
    const data = sample(200_000, 3);
    for (const mode of [0, 1]) {
      for (const dict of [4, 5, 6]) {
        const stream = implode(data, mode, dict);
        assert.deepEqual(explode(stream, data.length), data, `mode ${mode} dict ${dict}`);
      }
    }
  });

  test('streams from an independent compressor', { timeout: 60_000 }, () => {
    const data = sample(60_000, 11);
    for (const [type, mode] of [['binary', 0], ['ascii', 1]]) {
      for (const [size, dict] of [['small', 4], ['medium', 5], ['large', 6]]) {
        const stream = new Uint8Array(pkware.implode(data.slice().buffer, type, size));
        assert.equal(stream[0], mode);
        assert.equal(stream[1], dict);
        assert.deepEqual(explode(stream), data, `${type} ${size}`);
      }
    }
  });

  test('our writer agrees with the independent decoder', () => {
    const data = sample(30_000, 5);
    for (const mode of [0, 1]) {
      const stream = implode(data, mode, 5);
      assert.deepEqual(new Uint8Array(pkware.explode(stream.buffer)), data);
    }
  });

  test('every byte value as a coded and as a plain literal', () => {
    const all = Uint8Array.from({ length: 256 }, (_, i) => i);
    for (const mode of [0, 1]) {
      assert.deepEqual(explode(new DclWriter(mode, 4).literals(all).end().finish()), all);
    }
  });
});

describe('explode: damaged streams', () => {
  const streams = [
    new DclWriter(0, 4).literals(ascii('AIAI')).copy(9, 2).end().finish(),
    new DclWriter(1, 6).literals(ascii('hello, hello')).copy(30, 7).copy(2, 1).end().finish(),
    implode(sample(3000, 9), 1, 5),
    implode(sample(3000, 2), 0, 4),
  ];

  test('every prefix cut before the end code fails as truncated', () => {
    for (const stream of streams) {
      for (let cut = 0; cut < stream.length; cut++) {
        const prefix = stream.subarray(0, cut);
        assert.throws(() => explode(prefix), { message: 'compressed data truncated' }, `cut ${cut}`);
      }
    }
  });

  test('a stream without an end code fails as truncated', () => {
    const w = new DclWriter(0, 6).literals(ascii('abcdefg'));
    assert.throws(() => explode(w.finish()), { message: 'compressed data truncated' });
  });

  test('byte flips give a result or one of the known errors', () => {
    let seed = 99;
    const rnd = (n) => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 8) % n;
    for (const stream of streams) {
      for (let round = 0; round < 400; round++) {
        const bad = stream.slice();
        for (let k = 1 + rnd(3); k > 0; k--) bad[rnd(bad.length)] ^= 1 + rnd(255);
        try {
          const out = explode(bad, rnd(5000));
          assert.ok(out instanceof Uint8Array);
          assert.ok(out.length <= maxUnpacked(bad.length));
        } catch (e) {
          assert.ok(e instanceof Error && ERRORS.has(e.message), String(e));
        }
      }
    }
  });
});
