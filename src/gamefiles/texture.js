// Textures: a 32-byte header, then chunks; each BMAP chunk is one mip level (smallest first)
// holding a BMHD (format, size, pitch, compression) and a DATA chunk (the pixel bytes).

import { asBytes, u8, u32 } from './bytes.js';
import { chunks, chunkData } from './chunks.js';
import { explode } from './explode.js';

/** Largest width or height taken from a texture; real ones are far smaller. */
export const MAX_TEXTURE_SIDE = 4096;

const BYTES_PER_PIXEL = { 3: 2, 5: 2, 6: 3, 7: 4 };

function checkSize(width, height) {
  if (!(width >= 1 && height >= 1 && width <= MAX_TEXTURE_SIDE && height <= MAX_TEXTURE_SIDE)) {
    throw new Error(`bad texture size ${width} x ${height}`);
  }
}

/**
 * The largest mip level of the texture at `offset` (`size` bytes long): `{ format, width,
 * height, pitch, data }`, `data` being the level's pixel bytes, unpacked when stored imploded.
 * `src` is a Uint8Array, another view or an ArrayBuffer (as a raw-byte command reply comes).
 */
export function readTexture(src, offset, size) {
  const bytes = asBytes(src);
  let head = null;
  let pixels = null;
  for (const chunk of chunks(bytes, offset + 32, offset + size)) {
    if (chunk.tag !== 'BMAP') continue;
    let bmhd = null;
    let data = null;
    for (const sub of chunks(bytes, chunk.offset, chunk.offset + chunk.size)) {
      if (sub.tag === 'BMHD') bmhd = sub;
      else if (sub.tag === 'DATA') data = sub;
    }
    if (bmhd && data) {
      head = bmhd;
      pixels = data;
    }
  }
  if (!head) throw new Error('no texture data');

  const at = head.offset;
  const format = u8(bytes, at);
  const width = u32(bytes, at + 1);
  const height = u32(bytes, at + 5);
  const pitch = u32(bytes, at + 9);
  const compression = u8(bytes, at + 13);
  checkSize(width, height);
  let data = chunkData(bytes, pixels);
  if (compression !== 0) data = explode(data, pitch * height);
  return { format, width, height, pitch, data };
}

// RGB565 to 8-bit channels.
const wide5 = (v) => (v << 3) | (v >> 2);
const wide6 = (v) => (v << 2) | (v >> 4);

/** The 8-bit RGBA pixels (width x height x 4, top row first) of a level from `readTexture`. */
export function decodePixels(tex) {
  const { format, width: w, height: h } = tex;
  const bpp = BYTES_PER_PIXEL[format];
  if (!bpp && format !== 10 && format !== 11) throw new Error(`unknown texture format ${format}`);
  checkSize(w, h);
  const rgba = new Uint8Array(w * h * 4);
  if (bpp) decodePlain(tex, bpp, rgba);
  else decodeBlocks(tex, format === 11, rgba);
  return rgba;
}

// Bytes past the end of `d` read as 0 (`undefined | 0`).
function decodePlain({ format, width: w, height: h, pitch, data: d }, bpp, rgba) {
  let o = 0;
  for (let y = 0; y < h; y++) {
    let i = y * pitch;
    for (let x = 0; x < w; x++, i += bpp, o += 4) {
      if (format === 3) {
        const v = (d[i] | 0) | ((d[i + 1] | 0) << 8);
        rgba[o] = wide5(v >> 11);
        rgba[o + 1] = wide6((v >> 5) & 63);
        rgba[o + 2] = wide5(v & 31);
        rgba[o + 3] = 255;
      } else if (format === 5) {
        const v = (d[i] | 0) | ((d[i + 1] | 0) << 8);
        rgba[o] = ((v >> 8) & 15) * 17;
        rgba[o + 1] = ((v >> 4) & 15) * 17;
        rgba[o + 2] = (v & 15) * 17;
        rgba[o + 3] = (v >> 12) * 17;
      } else {
        rgba[o] = d[i + 2] | 0;
        rgba[o + 1] = d[i + 1] | 0;
        rgba[o + 2] = d[i] | 0;
        rgba[o + 3] = format === 7 ? d[i + 3] | 0 : 255;
      }
    }
  }
}

// DXT1 (8-byte colour blocks) or DXT3 (8 bytes of alpha, then the colour block).
function decodeBlocks({ width: w, height: h, data: d }, dxt3, rgba) {
  const blocksX = Math.max(1, Math.floor((w + 3) / 4));
  const blocksY = Math.max(1, Math.floor((h + 3) / 4));
  const blockSize = dxt3 ? 16 : 8;
  const pal = new Uint8Array(16);
  const alpha = new Uint8Array(16);
  for (let by = 0; by < blocksY; by++) {
    for (let bx = 0; bx < blocksX; bx++) {
      let b = (by * blocksX + bx) * blockSize;
      if (dxt3) {
        for (let k = 0; k < 16; k++) {
          const byte = d[b + (k >> 1)] | 0;
          alpha[k] = ((k & 1 ? byte >> 4 : byte) & 15) * 17;
        }
        b += 8;
      }
      const c0 = (d[b] | 0) | ((d[b + 1] | 0) << 8);
      const c1 = (d[b + 2] | 0) | ((d[b + 3] | 0) << 8);
      const bits =
        ((d[b + 4] | 0) | ((d[b + 5] | 0) << 8) | ((d[b + 6] | 0) << 16) | ((d[b + 7] | 0) << 24)) >>> 0;
      pal[0] = wide5(c0 >> 11);
      pal[1] = wide6((c0 >> 5) & 63);
      pal[2] = wide5(c0 & 31);
      pal[3] = 255;
      pal[4] = wide5(c1 >> 11);
      pal[5] = wide6((c1 >> 5) & 63);
      pal[6] = wide5(c1 & 31);
      pal[7] = 255;
      if (c0 > c1 || dxt3) {
        for (let c = 0; c < 3; c++) {
          pal[8 + c] = Math.floor((2 * pal[c] + pal[4 + c]) / 3);
          pal[12 + c] = Math.floor((pal[c] + 2 * pal[4 + c]) / 3);
        }
        pal[11] = 255;
        pal[15] = 255;
      } else {
        for (let c = 0; c < 3; c++) pal[8 + c] = (pal[c] + pal[4 + c]) >> 1;
        pal[11] = 255;
        pal[12] = pal[13] = pal[14] = pal[15] = 0;
      }
      for (let k = 0; k < 16; k++) {
        const x = bx * 4 + (k & 3);
        const y = by * 4 + (k >> 2);
        if (x >= w || y >= h) continue;
        const p = (bits >>> (2 * k)) & 3;
        const o = (y * w + x) * 4;
        rgba[o] = pal[p * 4];
        rgba[o + 1] = pal[p * 4 + 1];
        rgba[o + 2] = pal[p * 4 + 2];
        rgba[o + 3] = dxt3 ? alpha[k] : pal[p * 4 + 3];
      }
    }
  }
}
