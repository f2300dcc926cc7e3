// PKWARE Data Compression Library "implode" streams (the stand-alone DCL format), unpacked
// into one growing buffer.
//
// Bits are taken least-significant first. The three fixed prefix codes are turned once, at
// module load, into lookup tables indexed by the next bits of the stream, so a symbol costs one
// table read instead of a bit-by-bit walk; the result is the same as the canonical bit-by-bit
// decode, since every code is complete and no code is longer than its table index.

import { asBytes } from './bytes.js';

// Code-length tables: each byte is a run, high nibble = run length less one, low nibble = length.
const H_LIT = [
  11, 124, 8, 7, 28, 7, 188, 13, 76, 4, 10, 8, 12, 10, 12, 10, 8, 23, 8, 9, 7, 6, 7, 8, 7, 6, 55, 8,
  23, 24, 12, 11, 7, 9, 11, 12, 6, 7, 22, 5, 7, 24, 6, 11, 9, 6, 7, 22, 7, 11, 38, 7, 9, 8, 25, 11, 8,
  11, 9, 12, 8, 12, 5, 38, 5, 38, 5, 11, 7, 5, 6, 21, 6, 10, 53, 8, 7, 24, 10, 27, 44, 253, 253, 253,
  252, 252, 252, 13, 12, 45, 12, 45, 12, 61, 12, 45, 44, 173,
];
const H_LEN = [2, 35, 36, 53, 38, 23];
const H_DIST = [2, 20, 53, 230, 247, 151, 248];
/** Base copy length per length symbol. */
export const BASE = [3, 2, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264];
/** Extra bits per length symbol. */
export const EXTRA = [0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8];

const MAX_BITS = 13;
/** The copy length that marks the end of the stream. */
const END_LENGTH = 519;
/** Room kept free before each step: the longest copy is 518 bytes. */
const ROOM = 600;

/**
 * Largest output `explode` will produce. The size hint comes from the file and cannot be
 * trusted, and a few kilobytes of copy codes can ask for hundreds of megabytes.
 */
export const MAX_UNPACKED = 256 * 1024 * 1024;
export const TOO_LARGE = 'unpacked data too large (over 256 MB)';

/**
 * Builds a canonical prefix code from a run-length table: the count of codes per length
 * (index 1..13) and the symbols in canonical order (by length, then by value).
 */
export function huffman(rep, n) {
  const lengths = [];
  for (const b of rep) {
    const len = b & 15;
    for (let k = (b >> 4) + 1; k > 0; k--) lengths.push(len);
  }
  if (lengths.length !== n) throw new Error('bad code table');
  const count = new Array(MAX_BITS + 1).fill(0);
  for (const len of lengths) count[len]++;
  const offs = new Array(MAX_BITS + 2).fill(0);
  for (let len = 1; len <= MAX_BITS; len++) offs[len + 1] = offs[len] + count[len];
  const symbol = new Array(n);
  for (let s = 0; s < n; s++) symbol[offs[lengths[s]]++] = s;
  return { count, symbol };
}

// Decodes one symbol the canonical way from `bits` (first stream bit in bit 0); codes are stored
// bit-inverted. Returns symbol << 4 | code length.
function decodeSlow(h, bits) {
  let code = 0;
  let first = 0;
  let index = 0;
  for (let len = 1; len <= MAX_BITS; len++) {
    code |= ((bits >> (len - 1)) & 1) ^ 1;
    const count = h.count[len];
    if (code - first < count) return (h.symbol[index + code - first] << 4) | len;
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  throw new Error('incomplete code table');
}

function lookupTable(h) {
  let maxLen = 0;
  for (let len = 1; len <= MAX_BITS; len++) if (h.count[len]) maxLen = len;
  const table = new Int32Array(1 << maxLen);
  for (let bits = 0; bits < table.length; bits++) table[bits] = decodeSlow(h, bits);
  return { table, bits: maxLen };
}

const LIT = lookupTable(huffman(H_LIT, 256));
const LEN = lookupTable(huffman(H_LEN, 16));
const DIST = lookupTable(huffman(H_DIST, 64));
const LIT_TABLE = LIT.table;
const LIT_MASK = (1 << LIT.bits) - 1;
const LEN_TABLE = LEN.table;
const LEN_MASK = (1 << LEN.bits) - 1;
const DIST_TABLE = DIST.table;
const DIST_MASK = (1 << DIST.bits) - 1;
// Literal items of the coded mode in one table: the 0 flag bit, then the literal code.
const LIT_ITEM = new Int32Array(1 << (1 + LIT.bits));
for (let bits = 0; bits < LIT_ITEM.length; bits += 2) {
  const e = LIT_TABLE[bits >> 1];
  LIT_ITEM[bits] = (e & ~15) | ((e & 15) + 1);
}
const LIT_ITEM_MASK = LIT_ITEM.length - 1;
const BASE_T = Int32Array.from(BASE);
const EXTRA_T = Int32Array.from(EXTRA);

// Output bits per input bit in the best case: a copy of length 518 (length symbol 15 with all
// 8 extra bits set) takes 1 flag bit, its length code, 8 extra bits, the shortest distance code
// and at least 4 low distance bits; shorter copies and literals give less.
const MAX_RATIO = (() => {
  const shortest = (table) => Math.min(...Array.from(table, (e) => e & 15));
  let best = 1 / (1 + Math.min(8, shortest(LIT_TABLE))); // a literal
  const distMin = shortest(DIST_TABLE);
  for (let s = 0; s < 16; s++) {
    const lenMin = shortest(LEN_TABLE.filter((e) => e >> 4 === s));
    const longest = Math.min(BASE[s] + 2 ** EXTRA[s] - 1, END_LENGTH - 1);
    const low = longest === 2 ? 2 : 4;
    best = Math.max(best, longest / (1 + lenMin + EXTRA[s] + distMin + low));
  }
  return best;
})();

/** The most bytes that `n` bytes of compressed stream can unpack to. */
export function maxUnpacked(n) {
  return n <= 2 ? 0 : Math.ceil((n - 2) * 8 * MAX_RATIO);
}

function truncated() {
  return new Error('compressed data truncated');
}

/**
 * Unpacks a whole DCL stream. `sizeHint` (the expected unpacked size, 0 for none) only sizes
 * the first buffer. Returns exactly the bytes the stream produces up to its end code; throws
 * an Error with an English message on bad input, returning nothing.
 */
export function explode(src, sizeHint = 0) {
  const input = asBytes(src);
  const n = input.length;
  if (n < 1) throw truncated();
  const litMode = input[0];
  if (litMode > 1) throw new Error('bad literal flag');
  if (n < 2) throw truncated();
  const dictBits = input[1];
  if (dictBits < 4 || dictBits > 6) throw new Error('bad dictionary size');

  // The buffer never needs more than the input can expand to (plus one step's room), and never
  // more than the overall cap (plus one step's room, so that crossing the cap is noticed).
  const bound = maxUnpacked(n);
  const hardCap = Math.min(bound, MAX_UNPACKED) + ROOM;
  const hint = Number.isFinite(sizeHint) && sizeHint > 0 ? Math.floor(sizeHint) : 0;
  // (One step's room on top of the hint, so that an exact hint never has to grow at the end.)
  let out = new Uint8Array(Math.min(Math.max(hint, 3 * n, 1024) + ROOM, hardCap));
  let cap = out.length;
  let o = 0;

  let pos = 2;
  let buf = 0; // bit buffer, next bit in bit 0
  let cnt = 0; // bits held in buf (at most 31)

  let limit = cap - ROOM;
  for (;;) {
    if (o > limit) {
      if (cap >= hardCap) throw new Error(TOO_LARGE);
      const grown = new Uint8Array(Math.min(cap * 2, hardCap));
      grown.set(out.subarray(0, o));
      out = grown;
      cap = grown.length;
      limit = cap - ROOM;
    }
    if (cnt < 17) {
      while (cnt <= 23 && pos < n) {
        buf |= input[pos++] << cnt;
        cnt += 8;
      }
      if (cnt < 1) throw truncated();
    }
    if ((buf & 1) === 0) {
      // literal
      if (litMode) {
        const e = LIT_ITEM[buf & LIT_ITEM_MASK];
        const used = e & 15;
        if (used > cnt) throw truncated();
        out[o++] = e >> 4;
        buf >>>= used;
        cnt -= used;
      } else {
        if (cnt < 9) throw truncated();
        out[o++] = buf >>> 1;
        buf >>>= 9;
        cnt -= 9;
      }
      continue;
    }
    // copy: length code and its extra bits
    const le = LEN_TABLE[(buf >>> 1) & LEN_MASK];
    const sym = le >> 4;
    const extra = EXTRA_T[sym];
    let used = 1 + (le & 15);
    if (used + extra > cnt) throw truncated();
    const len = BASE_T[sym] + ((buf >>> used) & ((1 << extra) - 1));
    used += extra;
    buf >>>= used;
    cnt -= used;
    if (len === END_LENGTH) break;

    // distance code and its low bits (at most 14 bits)
    while (cnt < 14 && pos < n) {
      buf |= input[pos++] << cnt;
      cnt += 8;
    }
    const de = DIST_TABLE[buf & DIST_MASK];
    const dl = de & 15;
    const low = len === 2 ? 2 : dictBits;
    if (dl + low > cnt) throw truncated();
    const dist = (((de >> 4) << low) | ((buf >>> dl) & ((1 << low) - 1))) + 1;
    buf >>>= dl + low;
    cnt -= dl + low;
    if (dist > o) throw new Error('distance too far back');

    let from = o - dist;
    if (dist >= len && len > 24) {
      out.copyWithin(o, from, from + len);
      o += len;
    } else {
      const stop = o + len;
      while (o < stop) out[o++] = out[from++];
    }
  }
  return o === cap ? out : out.slice(0, o);
}
