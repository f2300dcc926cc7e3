// Car files: a CARF chunk file holding the car's settings as INI text (CINI) and its paint as a
// texture (CTEX).

import { asBytes, latin1, u32 } from './bytes.js';
import { chunks, chunkData, HEADER } from './chunks.js';
import { decodePixels, readTexture } from './texture.js';

const LINES = /\r?\n/;

/**
 * Key/value pairs of every section together, keys lower-cased; the first of a key wins. A pair
 * is a line whose text before its first "=" holds no ";" or "[" and is not all white space (a
 * lone CR is part of its line: only LF and CR LF end one). Found by plain scanning, so that a
 * long line costs its length and no more.
 */
function readIni(text, ini) {
  for (const line of text.split(LINES)) {
    const eq = line.indexOf('=');
    if (eq < 1) continue;
    const before = line.slice(0, eq);
    if (before.includes(';') || before.includes('[')) continue;
    const key = before.trim().toLowerCase();
    if (key && !(key in ini)) ini[key] = line.slice(eq + 1).trim();
  }
}

/** The leading decimal integer of a `car_make` value, clamped to 0..3 (0 without one). */
function makeOf(value) {
  const m = /^\s*([+-]?\d+)/.exec(value ?? '');
  const n = m ? Number(m[1]) : 0;
  return Math.min(3, Math.max(0, n));
}

/**
 * Reads a car file: `{ ini, make, paint: { w, h, rgba } }`, the paint being the largest mip
 * level of its texture, decoded to 8-bit RGBA.
 */
export function readCar(src) {
  const bytes = asBytes(src);
  if (bytes.length < 4 || latin1(bytes, 0, 4) !== 'FRAC') throw new Error('Not an NR2003 car file');
  const ini = Object.create(null);
  let paint = null;
  for (const chunk of chunks(bytes, HEADER, bytes.length)) {
    if (chunk.tag === 'CINI') readIni(latin1(chunkData(bytes, chunk)), ini);
    else if (chunk.tag === 'CTEX') paint = chunk;
  }
  if (!paint) throw new Error('This car file has no paint');
  const tex = readTexture(bytes, paint.offset, paint.size);
  const make = makeOf(ini.car_make);
  return { ini, make, paint: { w: tex.width, h: tex.height, rgba: decodePixels(tex) } };
}

/** How much of a car file `carMeta` reads. */
export const META_BYTES = 65536;

/** The driver details from the [Driver] section of the INI text, or null. */
function carMetaOf(bytes) {
  if (bytes.length < 16 || latin1(bytes, 0, 4) !== 'FRAC') return null;
  let at = -1;
  for (let p = 4; p + 13 <= bytes.length; p++) {
    if (bytes[p] === 0x49 && bytes[p + 1] === 0x4e && bytes[p + 2] === 0x49 && bytes[p + 3] === 0x43) {
      at = p;
      break;
    }
  }
  if (at < 0) return null;
  const size = u32(bytes, at + 8);
  const start = at + HEADER;
  const text = latin1(bytes, start, Math.min(start + size, bytes.length));

  let section = null;
  const driver = new Map();
  for (const line of text.split(LINES)) {
    const head = /^\[([^\]]*)\]$/.exec(line.trim());
    if (head) {
      section = head[1];
      continue;
    }
    const eq = line.indexOf('=');
    if (eq < 1 || section !== 'Driver') continue;
    driver.set(line.slice(0, eq).trim(), line.slice(eq + 1).trim());
  }
  const get = (key) => driver.get(key) ?? '';
  return {
    number: get('car_number').replace(/[^0-9]/g, ''),
    first: get('first_name'),
    last: get('last_name'),
    sponsor: get('sponsor'),
    team: get('team_name'),
  };
}

/**
 * The driver details of a car file object (a Blob, such as a picked File): `{ number, first,
 * last, sponsor, team }`, or null when it isn't a car file. Reads at most the first 64 KiB.
 */
export async function carMeta(file) {
  const head = new Uint8Array(await file.slice(0, META_BYTES).arrayBuffer());
  return carMetaOf(head);
}
