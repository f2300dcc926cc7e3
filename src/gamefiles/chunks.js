// The game's chunk framing, shared by car files, textures and replays: a 12-byte header (tag
// stored last letter first, u32 flags, u32 data size), the data, and padding to a multiple of 4.

import { endError, u32 } from './bytes.js';

export const HEADER = 12;

/** The tag at `offset`, read last letter first ("FRAC" as stored is "CARF"). */
export function tagAt(bytes, offset) {
  if (!(offset >= 0) || offset + 4 > bytes.length) throw endError(offset);
  return String.fromCharCode(bytes[offset + 3], bytes[offset + 2], bytes[offset + 1], bytes[offset]);
}

/**
 * Yields `{ tag, offset, size }` (the data's offset and size) for each chunk whose header lies
 * between `start` and `end`, in file order. A chunk's size is not checked against `end`; a
 * header that runs past the end of the bytes fails.
 */
export function* chunks(bytes, start, end) {
  let pos = start;
  while (end - pos >= HEADER) {
    if (pos + HEADER > bytes.length) throw endError(pos);
    const tag = tagAt(bytes, pos);
    const size = u32(bytes, pos + 8);
    yield { tag, offset: pos + HEADER, size };
    // sizes are up to 2^32 - 1: plain arithmetic, no 32-bit rounding tricks
    pos += HEADER + size + ((4 - (size % 4)) % 4);
  }
}

/** A chunk's data, cut at the end of the bytes. */
export function chunkData(bytes, chunk) {
  return bytes.subarray(chunk.offset, Math.min(chunk.offset + chunk.size, bytes.length));
}
