import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { chunks, chunkData, tagAt } from '../../../src/gamefiles/chunks.js';
import { decodePixels, readTexture, MAX_TEXTURE_SIDE } from '../../../src/gamefiles/texture.js';
import { implode } from '../../fixtures/gamefiles/dcl.js';
import { ascii, chunk, concat, mipLevel, texture, u32le } from '../../fixtures/gamefiles/chunkfile.js';

const list = (bytes, start = 0, end = bytes.length) => [...chunks(bytes, start, end)];
const tex = (bytes) => readTexture(bytes, 0, bytes.length);
const pixelsOf = (t) => [...decodePixels(t)];
const ENDS_EARLY = /^data ends early \(reading at byte \d+\)$/;

describe('chunk framing', () => {
  test('stored tags read last letter first', () => {
    assert.equal(tagAt(ascii('FRAC'), 0), 'CARF');
    assert.equal(tagAt(ascii('xxINIC'), 2), 'CINI');
    assert.deepEqual(list(chunk('CINI', ascii('a'))).map((c) => c.tag), ['CINI']);
  });

  test('the next chunk starts at the size rounded up to 4; data is exactly size bytes', () => {
    for (const n of [0, 1, 2, 3, 4, 5, 7, 8]) {
      const data = ascii('abcdefgh'.slice(0, n));
      const bytes = concat(chunk('AAAA', data), chunk('BBBB', ascii('z')));
      const [a, b] = list(bytes);
      assert.deepEqual([a.tag, a.offset, a.size], ['AAAA', 12, n]);
      assert.deepEqual([...chunkData(bytes, a)], [...data]);
      assert.deepEqual([b.tag, b.offset - 12], ['BBBB', 12 + Math.ceil(n / 4) * 4]);
    }
  });

  test('only chunks whose 12-byte header lies inside the range', () => {
    const bytes = concat(chunk('AAAA', ascii('1234')), chunk('BBBB', ascii('5678')));
    assert.deepEqual(list(bytes, 0, 16 + 11).map((c) => c.tag), ['AAAA']);
    assert.deepEqual(list(bytes, 0, 16 + 12).map((c) => c.tag), ['AAAA', 'BBBB']);
    assert.deepEqual(list(bytes, 16, 16 + 11), []);
  });

  test('a chunk running past its container is still listed, its data cut at the end of the bytes', () => {
    const bytes = chunk('LONG', ascii('abc'), { size: 100, pad: false });
    const [c] = list(bytes);
    assert.equal(c.size, 100);
    assert.equal(chunkData(bytes, c).length, 3);
  });

  test('a header that runs past the end of the bytes fails', () => {
    const bytes = chunk('AAAA', ascii('abcd'));
    assert.throws(() => list(bytes, 0, bytes.length + 12), { message: ENDS_EARLY });
    assert.throws(() => list(bytes.subarray(0, 11), 0, 12), { message: ENDS_EARLY });
  });

  test('huge sizes move the walk on instead of wrapping round', () => {
    for (const size of [0xfffffffd, 0xffffffff, 0x80000000, 0x7ffffffe]) {
      const bytes = concat(chunk('HUGE', ascii('abcd'), { size }), chunk('NEXT'));
      const seen = list(bytes);
      assert.deepEqual(seen.map((c) => [c.tag, c.size]), [['HUGE', size]], `size ${size}`);
    }
  });
});

const level = (format, width, height, pitch, pixels, compression = 0) =>
  mipLevel({ format, width, height, pitch, compression }, pixels);

describe('reading textures', () => {
  test('the last complete level wins; other chunks are skipped', () => {
    const bytes = texture(
      level(7, 1, 1, 4, Uint8Array.of(1, 1, 1, 1)),
      chunk('JUNK', ascii('ignore me')),
      level(7, 2, 1, 8, Uint8Array.of(2, 2, 2, 2, 2, 2, 2, 2)),
      level(7, 2, 2, 8, new Uint8Array(16).fill(3)),
    );
    const t = tex(bytes);
    assert.deepEqual([t.format, t.width, t.height, t.pitch, t.data.length], [7, 2, 2, 8, 16]);
    assert.equal(t.data[0], 3);
  });

  test('an incomplete last level leaves the level before it', () => {
    const cases = [
      mipLevel({ format: 7, width: 4, height: 4, pitch: 16 }, null),
      mipLevel(null, new Uint8Array(64)),
      chunk('BMAP'),
    ];
    for (const last of cases) {
      const t = tex(texture(level(6, 2, 2, 6, new Uint8Array(12).fill(9)), last));
      assert.deepEqual([t.format, t.width, t.data[0]], [6, 2, 9]);
    }
  });

  test('inside a level, a repeated sub-chunk counts the later one', () => {
    const bmap = chunk(
      'BMAP',
      concat(
        mipLevel({ format: 7, width: 9, height: 9, pitch: 36 }, null).subarray(12),
        chunk('DATA', Uint8Array.of(1)),
        mipLevel({ format: 3, width: 1, height: 1, pitch: 2 }, null).subarray(12),
        chunk('DATA', Uint8Array.of(0xff, 0xff)),
      ),
    );
    const t = tex(texture(bmap));
    assert.deepEqual([t.format, t.width, [...t.data]], [3, 1, [0xff, 0xff]]);
  });

  test('no complete level fails', () => {
    for (const bytes of [
      texture(),
      texture(chunk('JUNK')),
      texture(mipLevel({ format: 7, width: 1, height: 1, pitch: 4 }, null)),
      new Uint8Array(32),
      new Uint8Array(0),
    ]) {
      assert.throws(() => tex(bytes), { message: 'no texture data' });
    }
  });

  test('the texture is read between its offset and its size only', () => {
    const inner = texture(level(7, 1, 1, 4, Uint8Array.of(5, 6, 7, 8)));
    const bytes = concat(ascii('PREFIX..'), inner, texture(level(7, 3, 3, 12, new Uint8Array(36))));
    const t = readTexture(bytes, 8, inner.length);
    assert.deepEqual([t.width, [...t.data]], [1, [5, 6, 7, 8]]);
  });

  test('takes an ArrayBuffer or another view of the bytes', () => {
    const inner = texture(level(7, 1, 1, 4, Uint8Array.of(5, 6, 7, 8)));
    const padded = concat(ascii('PAD.'), inner);
    for (const src of [inner.slice().buffer, new DataView(padded.buffer, 4)]) {
      const t = readTexture(src, 0, inner.length);
      assert.deepEqual([t.width, [...t.data]], [1, [5, 6, 7, 8]]);
    }
  });

  test('imploded levels are unpacked, and only the chosen one', () => {
    const pixels = Uint8Array.from({ length: 64 * 4 * 8 }, (_, i) => (i >> 3) & 0xff);
    const packed = implode(pixels, 1, 6);
    const broken = Uint8Array.of(7, 7, 7); // never unpacked: not the largest level
    for (const compression of [1, 2, 255]) {
      const t = tex(texture(level(7, 1, 1, 4, broken, 1), level(7, 64, 8, 256, packed, compression)));
      assert.deepEqual(t.data, pixels);
    }
    const bad = texture(level(7, 64, 8, 256, packed.subarray(0, 40), 1));
    assert.throws(() => tex(bad), { message: 'compressed data truncated' });
  });

  test('width and height are bounded; zero is refused', () => {
    const cases = [
      [0, 0],
      [0, 4],
      [4, 0],
      [MAX_TEXTURE_SIDE + 1, 1],
      [1, MAX_TEXTURE_SIDE + 1],
      [0xffffffff, 0xffffffff],
    ];
    for (const [w, h] of cases) {
      const bytes = texture(level(7, w, h, 4, new Uint8Array(4), 1));
      assert.throws(() => tex(bytes), { message: `bad texture size ${w} x ${h}` });
    }
    const t = tex(texture(level(3, MAX_TEXTURE_SIDE, 1, MAX_TEXTURE_SIDE * 2, new Uint8Array(2))));
    assert.equal(decodePixels(t).length, MAX_TEXTURE_SIDE * 4);
  });

  test('a header that lies past the end of the bytes fails', () => {
    const bmhd = chunk('BMHD', Uint8Array.of(7, 1, 0, 0), { size: 14 });
    const bytes = texture(chunk('BMAP', concat(chunk('DATA', new Uint8Array(4)), bmhd)));
    assert.throws(() => tex(bytes), { message: ENDS_EARLY });
  });
});

describe('decoding pixels', () => {
  const one = (format, bytes) => pixelsOf({ format, width: 1, height: 1, pitch: bytes.length, data: Uint8Array.from(bytes) });

  test('every plain format', () => {
    const cases = [
      ['RGB565 white', 3, [0xff, 0xff], [255, 255, 255, 255]],
      ['RGB565 red', 3, [0x00, 0xf8], [255, 0, 0, 255]],
      ['RGB565 green', 3, [0xe0, 0x07], [0, 255, 0, 255]],
      ['RGB565 blue', 3, [0x1f, 0x00], [0, 0, 255, 255]],
      ['RGB565 middle grey', 3, [0x10, 0x84], [132, 130, 132, 255]],
      ['ARGB4444 0x8F00', 5, [0x00, 0x8f], [255, 0, 0, 136]],
      ['ARGB4444 0x1234', 5, [0x34, 0x12], [34, 51, 68, 17]],
      ['BGR24', 6, [10, 20, 30], [30, 20, 10, 255]],
      ['BGRA32', 7, [10, 20, 30, 40], [30, 20, 10, 40]],
    ];
    for (const [name, format, bytes, want] of cases) assert.deepEqual(one(format, bytes), want, name);
  });

  test('rows start at multiples of the pitch', () => {
    // 2 x 2 BGR24 with 8-byte rows: two padding bytes per row
    const data = Uint8Array.of(1, 2, 3, 4, 5, 6, 99, 99, 7, 8, 9, 10, 11, 12, 99, 99);
    const px = pixelsOf({ format: 6, width: 2, height: 2, pitch: 8, data });
    assert.deepEqual(px, [3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255]);
  });

  test('bytes past the end of short pixel data count as 0', () => {
    const px = pixelsOf({ format: 7, width: 2, height: 2, pitch: 8, data: Uint8Array.of(1, 2, 3, 4, 5, 6) });
    assert.deepEqual(px, [3, 2, 1, 4, 0, 6, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0]);
    const rgb = pixelsOf({ format: 3, width: 2, height: 1, pitch: 4, data: new Uint8Array(0) });
    assert.deepEqual(rgb, [0, 0, 0, 255, 0, 0, 0, 255]);
    const dxt = pixelsOf({ format: 10, width: 4, height: 4, pitch: 0, data: new Uint8Array(0) });
    assert.deepEqual(dxt.slice(0, 4), [0, 0, 0, 255]); // c0 = c1 = 0, index 0: opaque black
  });

  test('unknown formats fail with their number', () => {
    for (const format of [0, 1, 2, 4, 8, 9, 12, 255]) {
      assert.throws(() => one(format, [0, 0, 0, 0]), { message: `unknown texture format ${format}` });
    }
  });

  // A colour block: c0, c1, then sixteen 2-bit indices.
  const colourBlock = (c0, c1, indices) => {
    let bits = 0;
    indices.forEach((p, k) => (bits += p * 4 ** k));
    return concat(Uint8Array.of(c0 & 0xff, c0 >> 8, c1 & 0xff, c1 >> 8), u32le(bits));
  };
  const RED = 0xf800;
  const BLUE = 0x001f;
  const indices = [0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1];
  const at = (px, k) => px.slice(k * 4, k * 4 + 4);

  test('DXT1 with c0 greater than c1: four opaque colours', () => {
    const px = pixelsOf({ format: 10, width: 4, height: 4, pitch: 0, data: colourBlock(RED, BLUE, indices) });
    assert.deepEqual(at(px, 0), [255, 0, 0, 255]);
    assert.deepEqual(at(px, 1), [0, 0, 255, 255]);
    assert.deepEqual(at(px, 2), [170, 0, 85, 255]);
    assert.deepEqual(at(px, 3), [85, 0, 170, 255]);
    assert.deepEqual(at(px, 12), [0, 0, 255, 255]);
  });

  test('DXT1 with c0 not greater than c1: the average, and transparent black', () => {
    const px = pixelsOf({ format: 10, width: 4, height: 4, pitch: 0, data: colourBlock(BLUE, RED, indices) });
    assert.deepEqual(at(px, 0), [0, 0, 255, 255]);
    assert.deepEqual(at(px, 2), [127, 0, 127, 255]);
    assert.deepEqual(at(px, 3), [0, 0, 0, 0]);
    const same = pixelsOf({ format: 10, width: 4, height: 4, pitch: 0, data: colourBlock(RED, RED, indices) });
    assert.deepEqual(at(same, 3), [0, 0, 0, 0]);
  });

  test('DXT3: always four colours, alpha from its own block', () => {
    const alpha = Uint8Array.from({ length: 8 }, (_, i) => ((2 * i + 1) << 4) | (2 * i)); // pixel k: k
    const data = concat(alpha, colourBlock(BLUE, RED, indices));
    const px = pixelsOf({ format: 11, width: 4, height: 4, pitch: 0, data });
    assert.deepEqual(at(px, 0), [0, 0, 255, 0]);
    assert.deepEqual(at(px, 2), [85, 0, 170, 34]);
    assert.deepEqual(at(px, 3), [170, 0, 85, 51]);
    assert.deepEqual(at(px, 15), [255, 0, 0, 255]);
  });

  test('a 5 x 3 DXT texture has 2 x 1 blocks; pixels outside the picture are dropped', () => {
    const left = colourBlock(RED, 0, new Array(16).fill(0));
    const right = colourBlock(0xffff, 0, new Array(16).fill(0));
    const px = pixelsOf({ format: 10, width: 5, height: 3, pitch: 0, data: concat(left, right) });
    assert.equal(px.length, 5 * 3 * 4);
    for (let y = 0; y < 3; y++) {
      for (let x = 0; x < 5; x++) {
        const want = x < 4 ? [255, 0, 0, 255] : [255, 255, 255, 255];
        assert.deepEqual(px.slice((y * 5 + x) * 4, (y * 5 + x) * 4 + 4), want, `${x},${y}`);
      }
    }
  });

  test('blocks are laid out row after row, ignoring the pitch', () => {
    const blocks = [RED, 0x07e0, BLUE, 0xffff].map((c) => colourBlock(c, 0, new Array(16).fill(0)));
    const px = pixelsOf({ format: 10, width: 8, height: 8, pitch: 12345, data: concat(...blocks) });
    const colour = (x, y) => px.slice((y * 8 + x) * 4, (y * 8 + x) * 4 + 3);
    assert.deepEqual([colour(0, 0), colour(7, 0), colour(0, 7), colour(7, 7)], [
      [255, 0, 0], [0, 255, 0], [0, 0, 255], [255, 255, 255],
    ]);
  });
});
