// 4 x 4 matrices as 16 numbers in column-major order (the layout of three.js's
// Matrix4.elements, so either can be passed where a matrix is taken).

// Plain arrays: small typed arrays are slow to make.

export function identity() {
  return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
}

/** The 16 numbers of a matrix given as an array or as an object with `elements`. */
export function elementsOf(m) {
  return m && m.elements ? m.elements : m;
}

/** a times b. */
export function multiply(a, b) {
  const out = new Array(16);
  for (let c = 0; c < 4; c++) {
    for (let r = 0; r < 4; r++) {
      out[c * 4 + r] =
        a[r] * b[c * 4] + a[4 + r] * b[c * 4 + 1] + a[8 + r] * b[c * 4 + 2] + a[12 + r] * b[c * 4 + 3];
    }
  }
  return out;
}

/** Rotation Rz(rz) Ry(ry) Rx(rx) (radians), then the translation (x, y, z). */
export function trs(x, y, z, rx, ry, rz) {
  const cx = Math.cos(rx), sx = Math.sin(rx);
  const cy = Math.cos(ry), sy = Math.sin(ry);
  const cz = Math.cos(rz), sz = Math.sin(rz);
  const m = identity();
  m[0] = cz * cy;
  m[1] = sz * cy;
  m[2] = -sy;
  m[4] = cz * sy * sx - sz * cx;
  m[5] = sz * sy * sx + cz * cx;
  m[6] = cy * sx;
  m[8] = cz * sy * cx + sz * sx;
  m[9] = sz * sy * cx - cz * sx;
  m[10] = cy * cx;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  m[15] = 1;
  return m;
}

export function rotationZ(angle) {
  return trs(0, 0, 0, 0, 0, angle);
}
