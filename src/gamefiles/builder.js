// Turns a .3do object graph into triangle lists grouped by texture name: the state switches
// pick the car make, the level-of-detail switches the most detailed level, animations stay in
// their still pose, and the model's axes (x forward, y left, z up) become x forward, y up,
// z right.

import { elementsOf, identity, multiply, rotationZ, trs } from './mat4.js';
import { Reader } from './model.js';

const MAX_DEPTH = 64;
const MAX_PRIMITIVES = 100000;
const WHEELS = new Set(['lfwheel', 'rfwheel', 'lrwheel', 'rrwheel']);
const PRIMITIVES = new Set(['TriStrip', 'TriList', 'TriFan']);
const VERTEX_LISTS = new Set(['PlainVertexList', 'RegionMorphVertexList']);

/**
 * How much walking one model may take: one unit per object visited, per vertex added and per
 * primitive index read. Shared objects can make a small file describe an enormous walk; real
 * car models need a small fraction of this.
 */
export const WALK_BUDGET = 2000000;
export const TOO_COMPLEX = 'This car model is too complex to draw';
export const NOTHING_TO_DRAW = 'This car model has no triangles to draw';

export class Builder {
  /** `state` maps variable names to numbers (the car photo sets `carMakeIdx`). */
  constructor(state = {}, budget = { left: WALK_BUDGET }) {
    this.state = state;
    this.groups = [];
    this.byName = new Map();
    this.budget = budget;
  }

  spend(units) {
    this.budget.left -= units;
    if (this.budget.left < 0) throw new Error(TOO_COMPLEX);
  }

  group(name) {
    let g = this.byName.get(name);
    if (!g) {
      g = { name, positions: [], normals: [], uvs: [], indices: [] };
      this.byName.set(name, g);
      this.groups.push(g);
    }
    return g;
  }

  stateValue(variable) {
    const v = Object.hasOwn(this.state, variable) ? Number(this.state[variable]) : 0;
    return Number.isNaN(v) ? 0 : v;
  }

  /** Walks `obj` with the matrix `matrix` (16 numbers, or a three.js Matrix4). */
  visit(obj, matrix, depth = 0) {
    if (!obj || depth > MAX_DEPTH) return;
    this.spend(1);
    const m = elementsOf(matrix);
    switch (obj.type) {
      case 'StateSwitch': {
        const v = this.stateValue(obj.variable);
        const values = obj.values;
        for (let i = 0; i + 1 < values.length; i++) {
          if (values[i] <= v && v < values[i + 1]) {
            this.visit(obj.children[i], m, depth + 1);
            break;
          }
        }
        break;
      }
      case 'LodSwitch':
        this.visit(obj.children[0], m, depth + 1);
        break;
      case 'Transform':
      case 'AnimatedTransform': {
        let local = multiply(m, trs(obj.x, obj.y, obj.z, obj.rx, obj.ry, obj.rz));
        if (WHEELS.has(obj.name.toLowerCase()) && this.axleAlongX(obj, depth)) {
          local = multiply(local, rotationZ(Math.PI / 2));
        }
        this.visit(obj.child, local, depth + 1);
        break;
      }
      case 'Group':
        for (const child of obj.children) this.visit(child, m, depth + 1);
        break;
      case 'SelfLighting':
        this.visit(obj.child, m, depth + 1);
        break;
      case 'Shape':
        this.shape(obj, m);
        break;
      default: // Billboard (camera-facing effects), Empty, Portal and anything else
        break;
    }
  }

  // Whether a wheel's tyre is thin along x and round across y and z.
  axleAlongX(wheel, depth) {
    const probe = new Builder(this.state, this.budget);
    probe.visit(wheel.child, identity(), depth + 1);
    // the box in the model's axes, from output axes (x, z, -y)
    let x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity, z0 = Infinity, z1 = -Infinity;
    for (const g of probe.groups) {
      const p = g.positions;
      for (let i = 0; i < p.length; i += 3) {
        const x = p[i], y = -p[i + 2], z = p[i + 1];
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
        if (z < z0) z0 = z;
        if (z > z1) z1 = z;
      }
    }
    if (!(x0 <= x1)) return false;
    const sx = x1 - x0, sy = y1 - y0, sz = z1 - z0;
    return sx < 0.7 * Math.min(sy, sz) && Math.abs(sy - sz) < 0.25 * Math.max(sy, sz);
  }

  shape(shape, m) {
    const geo = shape.geometry;
    if (!geo || geo.type !== 'Geometry') return;
    const list = geo.vertices;
    if (!list || !VERTEX_LISTS.has(list.type)) return;
    const n = list.count;
    const { x, y, z } = list;
    if (n === 0 || x.length === 0 || y.length === 0 || z.length === 0) return;
    this.spend(n);

    const g = this.group(textureName(shape.appearance));
    const base = g.positions.length / 3;
    const P = new Float64Array(3 * n); // model axes, transformed
    const N = new Float64Array(3 * n);
    const hasNormals = list.nx.length > 0;
    const [u, v] = list.tex.length >= 2 ? list.tex : [null, null];
    for (let k = 0; k < n; k++) {
      const px = x[k], py = y[k], pz = z[k];
      const X = m[0] * px + m[4] * py + m[8] * pz + m[12];
      const Y = m[1] * px + m[5] * py + m[9] * pz + m[13];
      const Z = m[2] * px + m[6] * py + m[10] * pz + m[14];
      const nx = hasNormals ? list.nx[k] : 0;
      const ny = hasNormals ? list.ny[k] ?? 0 : 0;
      const nz = hasNormals ? list.nz[k] ?? 0 : 1;
      const NX = m[0] * nx + m[4] * ny + m[8] * nz;
      const NY = m[1] * nx + m[5] * ny + m[9] * nz;
      const NZ = m[2] * nx + m[6] * ny + m[10] * nz;
      P[3 * k] = X;
      P[3 * k + 1] = Y;
      P[3 * k + 2] = Z;
      N[3 * k] = NX;
      N[3 * k + 1] = NY;
      N[3 * k + 2] = NZ;
      g.positions.push(X, Z, -Y);
      g.normals.push(NX, NZ, -NY);
      g.uvs.push(u ? u[k] ?? 0 : 0, v ? v[k] ?? 0 : 0);
    }

    const out = g.indices;
    const add = (a, b, c) => {
      if (a >= n || b >= n || c >= n || a === b || b === c || a === c) return;
      const ex = P[3 * b] - P[3 * a], ey = P[3 * b + 1] - P[3 * a + 1], ez = P[3 * b + 2] - P[3 * a + 2];
      const fx = P[3 * c] - P[3 * a], fy = P[3 * c + 1] - P[3 * a + 1], fz = P[3 * c + 2] - P[3 * a + 2];
      const cx = ey * fz - ez * fy, cy = ez * fx - ex * fz, cz = ex * fy - ey * fx;
      const sx = N[3 * a] + N[3 * b] + N[3 * c];
      const sy = N[3 * a + 1] + N[3 * b + 1] + N[3 * c + 1];
      const sz = N[3 * a + 2] + N[3 * b + 2] + N[3 * c + 2];
      if (cx * sx + cy * sy + cz * sz < 0) out.push(a + base, c + base, b + base);
      else out.push(a + base, b + base, c + base);
    };

    let prim = geo.primitive;
    for (let count = 0; prim && count < MAX_PRIMITIVES && PRIMITIVES.has(prim.type); count++) {
      const idx = prim.indices;
      this.spend(1 + idx.length);
      if (prim.type === 'TriList') {
        for (let k = 0; k + 2 < idx.length; k += 3) add(idx[k], idx[k + 1], idx[k + 2]);
      } else if (prim.type === 'TriStrip') {
        for (let k = 0; k + 2 < idx.length; k++) {
          if (k % 2 === 0) add(idx[k], idx[k + 1], idx[k + 2]);
          else add(idx[k + 1], idx[k], idx[k + 2]);
        }
      } else {
        for (let k = 1; k + 1 < idx.length; k++) add(idx[0], idx[k], idx[k + 1]);
      }
      prim = prim.next;
    }
  }
}

/** The file name of the first texture slot that is set ("" without one). */
function textureName(appearance) {
  if (!appearance || appearance.type !== 'Appearance') return '';
  const tex = appearance.textures.find((t) => t);
  return tex && tex.type === 'Texture' ? tex.file : '';
}

/**
 * Reads a .3do file and walks it from the identity matrix: the builder's groups, of which at
 * least one holds a triangle (a model with nothing to draw fails).
 */
export function buildModel(bytes, state = {}) {
  const { root } = new Reader(bytes);
  const builder = new Builder(state);
  builder.visit(root, identity());
  if (!builder.groups.some((g) => g.indices.length > 0)) throw new Error(NOTHING_TO_DRAW);
  return builder.groups;
}
