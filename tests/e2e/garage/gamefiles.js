// Game files for the car photo's end-to-end tests, written from the formats by the tests' own
// writers: car files with a driver section and a paint, textures, .3do models made of boxes, and
// series archives (.dat) whose entries may be stored PKWARE DCL imploded.
import fs from 'node:fs';
import path from 'node:path';
import { ascii, chunk, carFile, concat, mipLevel, texture, u32le } from '../../fixtures/gamefiles/chunkfile.js';
import { model3do, prim, group } from '../../fixtures/gamefiles/model3do.js';
import { implode } from '../../fixtures/gamefiles/dcl.js';

// A one-level BGRA32 texture of w x h in one colour [r, g, b, a]; `packed` implodes its pixels.
export function solidTexture([r, g, b, a = 255], { w = 8, h = 8, packed = false } = {}) {
  const pixels = new Uint8Array(w * h * 4);
  for (let i = 0; i < w * h; i++) pixels.set([b, g, r, a], i * 4);
  const data = packed ? implode(pixels) : pixels;
  return texture(mipLevel({ format: 7, width: w, height: h, pitch: w * 4, compression: packed ? 1 : 0 }, data));
}

// A car file: the INI text (a [Driver] section and the make) and the paint.
export function carWith({ number = '24', first = 'Ana', last = 'Lopes', sponsor = '', team = '', make = 0, paint, pad = 0 } = {}) {
  const ini = `[Driver]\r\ncar_number=${number}\r\nfirst_name=${first}\r\nlast_name=${last}\r\nsponsor=${sponsor}\r\nteam_name=${team}\r\n[Car]\r\ncar_make=${make}\r\n`;
  const parts = [chunk('CINI', ascii(ini)), chunk('CTEX', paint ?? solidTexture([20, 220, 40]))];
  if (pad > 0) parts.push(chunk('PADD', new Uint8Array(pad)));
  return carFile(...parts);
}

// A closed box of sx x sy x sz (model axes: x forward, y left, z up) with its bottom at z0, one
// quad per face with outward normals, textured `tex`.
export function box(sx, sy, sz, tex, { x0 = 0, z0 = 0 } = {}) {
  const pts = [];
  const normals = [];
  const idx = [];
  const faces = [
    [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
    [[-1, 0, 0], [0, 0, 1], [0, 1, 0]],
    [[0, 1, 0], [0, 0, 1], [1, 0, 0]],
    [[0, -1, 0], [1, 0, 0], [0, 0, 1]],
    [[0, 0, 1], [1, 0, 0], [0, 1, 0]],
    [[0, 0, -1], [0, 1, 0], [1, 0, 0]],
  ];
  const half = [sx / 2, sy / 2, sz / 2];
  for (const [n, u, v] of faces) {
    const base = pts.length;
    for (const [a, b] of [[-1, -1], [1, -1], [1, 1], [-1, 1]]) {
      const p = [0, 1, 2].map((i) => (n[i] + a * u[i] + b * v[i]) * half[i]);
      pts.push([p[0] + x0, p[1], p[2] + sz / 2 + z0]);
      normals.push(n);
    }
    idx.push(base, base + 1, base + 2, base, base + 2, base + 3);
  }
  const col = (list, i) => list.map((p) => p[i]);
  return {
    type: 'Shape',
    name: 'shape',
    appearance: { type: 'Appearance', name: 'app', textures: [{ type: 'Texture', name: tex, file: tex }] },
    geometry: {
      type: 'Geometry',
      name: 'geo',
      vertices: {
        type: 'PlainVertexList', name: 'v',
        x: col(pts, 0), y: col(pts, 1), z: col(pts, 2),
        nx: col(normals, 0), ny: col(normals, 1), nz: col(normals, 2),
        tex: [pts.map(() => 0.5), pts.map(() => 0.5)],
      },
      primitive: prim('TriList', idx),
    },
  };
}

// The stock car: a long low painted body with a windshield.
export function cupModel() {
  return model3do(group(
    box(4.8, 1.9, 0.9, 'CARD01.mip', { z0: 0.1 }),
    box(1.2, 1.6, 0.45, 'windshield.mip', { x0: -0.3, z0: 1.0 })));
}

// The truck: a painted bed and a tall blue cab from the series' own texture.
export function truckModel() {
  return model3do(group(
    box(5.2, 2.0, 0.9, 'cardn.mip', { z0: 0.15 }),
    box(2.0, 2.0, 1.1, 'cab.mip', { x0: 0.9, z0: 1.05 })));
}

// A model with shapes but no triangle that survives (every index out of range).
export function emptyModel() {
  const shape = box(1, 1, 1, 'CARD01.mip');
  shape.geometry.primitive = prim('TriList', [90, 91, 92]);
  return model3do(group(shape));
}

// A series archive: a 10-byte header, the directory from offset 10, then the bodies. Each entry
// is { name, data, packed }: packed entries are stored imploded with flags bit 1 set.
export function seriesArchive(entries) {
  const stored = entries.map((e) => (e.packed ? implode(e.data) : e.data));
  const dirSize = entries.reduce((n, e) => n + 16 + e.name.length, 0);
  let offset = 10 + dirSize;
  const dir = [];
  entries.forEach((e, i) => {
    dir.push(Uint8Array.of(0, e.packed ? 2 : 0), u32le(e.data.length), u32le(stored[i].length), u32le(offset),
      Uint8Array.of(e.name.length), ascii(e.name), Uint8Array.of(0));
    offset += stored[i].length;
  });
  return concat(ascii('DAT-HEADER'), ...dir, ...stored);
}

// Writes `files` ({ relative path: bytes or text }) under `dir`.
export function writeFiles(dir, files) {
  for (const [rel, bytes] of Object.entries(files)) {
    const file = path.join(dir, rel);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, bytes);
  }
}

// The series of the photo tests: Cup (type 0, everything loose), Trucks (type 2, the model and
// its cab texture in an archive, imploded), Broken (a texture of an unknown format) and Empty
// (a model without triangles).
export function photoSeries(gameDir) {
  writeFiles(path.join(gameDir, 'series'), {
    'Cup/series.def': '[series]\r\nname=Cup\r\ntype=0\r\n',
    'Cup/make_a.3do': cupModel(),
    'Cup/windshield.mip': solidTexture([200, 210, 230, 120]),
    'Trucks/SERIES.DEF': 'name = Trucks\r\n  Type = 2\r\n',
    'Trucks/trucks.dat': seriesArchive([
      { name: 'readme.txt', data: ascii('not a model') },
      { name: 'make_a_cts.3do', data: truckModel(), packed: true },
      { name: 'cab.mip', data: solidTexture([30, 60, 230], { packed: true }), packed: true },
    ]),
    'Broken/make_a.3do': cupModel(),
    'Broken/windshield.mip': mipWithFormat(9),
    'Empty/make_a.3do': emptyModel(),
  });
}

function mipWithFormat(format) {
  return texture(mipLevel({ format, width: 2, height: 2, pitch: 8 }, new Uint8Array(16)));
}
