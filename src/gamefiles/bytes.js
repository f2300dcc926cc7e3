// Bounds-checked little-endian reads over a byte array, shared by the game-file readers.

/** The bytes of a Uint8Array, another view or an ArrayBuffer, without copying. */
export function asBytes(src) {
  if (src instanceof Uint8Array) return src;
  if (ArrayBuffer.isView(src)) return new Uint8Array(src.buffer, src.byteOffset, src.byteLength);
  if (src instanceof ArrayBuffer) return new Uint8Array(src);
  throw new TypeError('expected bytes');
}

/** The error for a read of `need` bytes at `offset` that runs past the end of the data. */
export function endError(offset) {
  return new Error(`data ends early (reading at byte ${offset})`);
}

/** Fails unless `need` bytes from `offset` lie inside `bytes`. */
export function need(bytes, offset, count) {
  if (!(offset >= 0) || offset + count > bytes.length) throw endError(offset);
}

export function u32(bytes, offset) {
  need(bytes, offset, 4);
  return (
    bytes[offset] + bytes[offset + 1] * 0x100 + bytes[offset + 2] * 0x10000 + bytes[offset + 3] * 0x1000000
  );
}

export function u16(bytes, offset) {
  need(bytes, offset, 2);
  return bytes[offset] | (bytes[offset + 1] << 8);
}

export function u8(bytes, offset) {
  need(bytes, offset, 1);
  return bytes[offset];
}

/** Latin-1 text of a byte range. */
export function latin1(bytes, start = 0, end = bytes.length) {
  let s = '';
  for (let i = start; i < end; i += 8192) {
    s += String.fromCharCode.apply(null, bytes.subarray(i, Math.min(i + 8192, end)));
  }
  return s;
}
