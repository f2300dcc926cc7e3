import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { Reader } from '../../../src/gamefiles/model.js';
import { Builder, buildModel, NOTHING_TO_DRAW, TOO_COMPLEX } from '../../../src/gamefiles/builder.js';
import { identity } from '../../../src/gamefiles/mat4.js';
import {
  ModelWriter, model3do, boxShape, group, prim, shape, appearance, texture, vertices,
} from '../../fixtures/gamefiles/model3do.js';

const read = (root) => new Reader(model3do(root)).root;
const build = (root, state = {}) => {
  const b = new Builder(state);
  b.visit(read(root), identity());
  return b.groups;
};
const TRI = [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0]];
const UP = TRI.map(() => [0, 0, 1]);
const triangles = (g) => {
  const out = [];
  for (let i = 0; i < g.indices.length; i += 3) out.push(g.indices.slice(i, i + 3));
  return out;
};
const close = (a, b, what) => {
  assert.equal(a.length, b.length, what);
  a.forEach((v, i) => assert.ok(Math.abs(v - b[i]) < 1e-9, `${what}: ${a} vs ${b}`));
};

describe('reading .3do files', () => {
  test('four zero bytes: a null root, no groups', () => {
    const bytes = new Uint8Array(4);
    assert.equal(new Reader(bytes).root, null);
    const b = new Builder({});
    b.visit(null, identity());
    assert.deepEqual(b.groups, []);
  });

  test('every class reads back with the fields kept', () => {
    const tex = texture('car.mip');
    const verts = vertices(TRI, { normals: UP, uvs: [[0, 0], [1, 0], [0, 1], [1, 1]] });
    const morph = { ...vertices(TRI, { type: 'RegionMorphVertexList' }), regions: [2, 0] };
    const strip = prim('TriStrip', [0, 1, 2, 3], prim('TriFan', [0, 1, 2], prim('TriList', [0, 1, 2])));
    const root = {
      type: 'LodSwitch',
      name: 'lods',
      children: [
        {
          type: 'StateSwitch', name: 'make', variable: 'carMakeIdx', values: [0, 1, 2],
          children: [
            { type: 'AnimatedTransform', name: 'anim', x: 1, y: 2, z: 3, rx: 0.1, ry: 0.2, rz: 0.3,
              child: { type: 'SelfLighting', name: 'lit', child: { type: 'Empty', name: 'e' } } },
            { type: 'Transform', name: 't', x: 4, y: 5, z: 6, rx: 0, ry: 0, rz: 0, child: null },
          ],
        },
        { type: 'Billboard', name: 'flame', x: 7, y: 8, z: 9, rx: 0, ry: 0, rz: 1, child: null },
        { type: 'Portal', name: 'door', other: null },
        { type: 'Shape', name: 's', appearance: appearance(null, tex),
          geometry: { type: 'Geometry', name: 'g', vertices: verts, primitive: strip } },
        { type: 'Shape', name: 'm', appearance: null,
          geometry: { type: 'Geometry', name: 'g2', vertices: morph, primitive: null } },
      ],
    };
    const r = read(root);
    assert.equal(r.type, 'LodSwitch');
    const [sw, bb, portal, s, m] = r.children;
    assert.deepEqual([sw.type, sw.variable, sw.values], ['StateSwitch', 'carMakeIdx', [0, 1, 2]]);
    const [anim, t] = sw.children;
    assert.deepEqual([anim.type, anim.name, anim.x, anim.y, anim.z, anim.rx, anim.ry, anim.rz],
      ['AnimatedTransform', 'anim', 1, 2, 3, 0.1, 0.2, 0.3]);
    assert.deepEqual([anim.child.type, anim.child.child.type], ['SelfLighting', 'Empty']);
    assert.deepEqual([t.type, t.z, t.child], ['Transform', 6, null]);
    assert.deepEqual([bb.type, bb.rz], ['Billboard', 1]);
    assert.equal(portal.type, 'Portal');
    assert.deepEqual(s.appearance.textures.map((x) => x && x.file), [null, 'car.mip', null, null, null, null, null]);
    const v = s.geometry.vertices;
    assert.deepEqual([v.count, [...v.x], [...v.nz], v.tex.length, [...v.tex[0]], v.tex[2].length],
      [4, [0, 1, 0, 1], [1, 1, 1, 1], 8, [0, 1, 0, 1], 0]);
    const p = s.geometry.primitive;
    assert.deepEqual([p.type, [...p.indices], p.next.type, p.next.next.type, p.next.next.next],
      ['TriStrip', [0, 1, 2, 3], 'TriFan', 'TriList', null]);
    assert.deepEqual([m.geometry.vertices.type, m.geometry.vertices.count], ['RegionMorphVertexList', 4]);
  });

  test('shared objects: one record, one id; known classes take one id', () => {
    const leaf = { type: 'Empty', name: 'shared' };
    const root = group(leaf, leaf, { type: 'Empty', name: 'other' });
    const bytes = model3do(root);
    const r = new Reader(bytes);
    assert.equal(r.root.children[0], r.root.children[1]);
    assert.notEqual(r.root.children[0], r.root.children[2]);
    // Group: id 1, class 2; Empty: id 3, class 4; the second Empty: id 5 (class 4 known)
    assert.deepEqual([...r.objects.keys()], [1, 3, 5]);
    assert.deepEqual([...r.classes], [[2, 'GroupDescriptor'], [4, 'EmptyDescriptor']]);
  });

  test('an object may refer back to one still being read', () => {
    const root = group();
    root.children.push(root);
    const r = read(root);
    assert.equal(r.children[0], r);
    assert.deepEqual(build(root), []);
  });

  // Hand-made streams for the failures.
  const w = () => new ModelWriter();
  const newObject = (id, cls, body = (x) => x) => body(w().u32(id).u32(id + 1).str(cls).u32(1).str('n'));
  const cases = [
    ['skipped object id', w().u32(2), 'unexpected object id 2 at 0'],
    ['bad class id', w().u32(1).u32(7), 'bad class id 7 at 0'],
    ['class id of the object itself', w().u32(1).u32(1), 'bad class id 1 at 0'],
    ['unknown class', newObject(1, 'WidgetDescriptor'), 'unknown 3do object WidgetDescriptor'],
    ['long string', w().u32(1).u32(2).u32(4097), 'bad string at 8'],
    ['bad pointer array', newObject(1, 'GroupDescriptor', (x) => x.zeros(60).u32(2).u32(4)),
      'bad pointer array at 102'],
    ['pointer array whose count wraps in 32 bits', newObject(1, 'GroupDescriptor',
      (x) => x.zeros(60).u32(0x40000001).u32(4).u32(0)), 'bad pointer array at 102'],
    ['array not a multiple of 8', newObject(1, 'StateSwitchDescriptor',
      (x) => x.zeros(60).str('v').u8(0).u32(0).zeros(8).u32(12).zeros(12)), 'bad array at 123'],
    ['array longer than the file', newObject(1, 'StateSwitchDescriptor',
      (x) => x.zeros(60).str('v').u8(0).u32(0).zeros(8).u32(16).zeros(8)), 'bad array at 123'],
    ['array count mismatch', newObject(1, 'TriListDescriptor',
      (x) => x.zeros(4).u32(0).zeros(4).u32(3).u32s([0, 1])), 'array length mismatch at 56'],
    ['too many texture sets', newObject(1, 'PlainVertexListDescriptor',
      (x) => x.zeros(8).u32(0).f64s().f64s().f64s().u32(0).f64s().f64s().f64s().u32(9)), 'bad texture set count'],
    ['a known class takes one id: the next object is id + 1', w().u32(1).u32(2).str('GroupDescriptor')
      .u32(1).str('g').zeros(60).u32(3).u32(12)
      .u32(3).u32(4).str('EmptyDescriptor').u32(1).str('a')
      .u32(5).u32(4).u32(1).str('b')
      .u32(7).u32(4).u32(1).str('c'), 'unexpected object id 7 at 162'],
    ['id of a known class used as an object', w().u32(1).u32(2).str('GroupDescriptor').u32(1).str('g')
      .zeros(60).u32(1).u32(4).u32(2), 'unexpected object id 2 at 106'],
  ];

  test('malformed files fail with their message and offset', () => {
    for (const [what, writer, message] of cases) {
      assert.throws(() => new Reader(writer.bytes()), { message }, what);
    }
  });

  test('reads past the end fail', () => {
    for (const bytes of [new Uint8Array(0), Uint8Array.of(1, 0, 0)]) {
      assert.throws(() => new Reader(bytes), { message: /^data ends early \(reading at byte \d+\)$/ });
    }
  });

  test('bytes after the root object are not read', () => {
    const bytes = model3do({ type: 'Empty', name: 'e' });
    const padded = new Uint8Array(bytes.length + 10).fill(0xee);
    padded.set(bytes);
    assert.equal(new Reader(padded).root.type, 'Empty');
  });

  test('a long primitive chain reads without deep recursion', () => {
    const n = 150000;
    let chain = null;
    for (let i = 0; i < n; i++) chain = prim('TriList', [0, 1, 2], chain);
    const root = shape(TRI, chain);
    const bytes = model3do(root);
    const r = new Reader(bytes).root;
    let count = 0;
    for (let p = r.geometry.primitive; p; p = p.next) count++;
    assert.equal(count, n);
    // the builder stops after 100,000 primitives
    const b = new Builder({});
    b.visit(r, identity());
    assert.equal(b.groups[0].indices.length, 3 * 100000);
  });

  test('deeply nested groups read without deep recursion', () => {
    let root = { type: 'Empty', name: 'leaf' };
    const bytesOf = () => {
      // written by hand: n nested groups with one child each
      const x = new ModelWriter();
      const depth = 100000;
      x.u32(1).u32(2).str('GroupDescriptor').u32(1).str('g').zeros(60).u32(1).u32(4);
      for (let id = 3; id < depth + 2; id++) x.u32(id).u32(2).u32(1).str('g').zeros(60).u32(1).u32(4);
      return x.u32(0).bytes();
    };
    const r = new Reader(bytesOf()).root;
    assert.equal(r.type, 'Group');
    root = new Builder({});
    root.visit(r, identity()); // depth-limited: nothing, no overflow
    assert.deepEqual(root.groups, []);
  });
});

describe('the prefix and flip fuzz of .3do files', () => {
  const KNOWN = [
    /^bad string at \d+$/, /^bad array at \d+$/, /^array length mismatch at \d+$/,
    /^unexpected object id \d+ at \d+$/, /^bad class id \d+ at \d+$/, /^unknown 3do object /,
    /^bad pointer array at \d+$/, /^bad texture set count$/, /^data ends early \(reading at byte \d+\)$/,
  ];
  const wheel = { type: 'Transform', name: 'LFWheel', x: 1, y: 0, z: 0, rx: 0, ry: 0, rz: 0, child: boxShape(0.2, 0.6, 0.6) };
  const body = boxShape(4, 2, 1, { texture: 'card01.mip' });
  const file = model3do({
    type: 'StateSwitch', name: 'make', variable: 'carMakeIdx', values: [0, 4],
    children: [{ type: 'LodSwitch', name: 'lod', children: [group(body, wheel, body)] }],
  });
  const check = (bytes, what) => {
    let r;
    try {
      r = new Reader(bytes).root;
    } catch (e) {
      assert.ok(e instanceof Error && KNOWN.some((re) => re.test(e.message)), `${what}: ${e}`);
      return;
    }
    const b = new Builder({ carMakeIdx: 1 });
    try {
      b.visit(r, identity());
    } catch (e) {
      assert.equal(e.message, TOO_COMPLEX, what);
    }
  };

  test('every prefix', () => {
    for (let cut = 0; cut < file.length; cut++) check(file.subarray(0, cut), `cut ${cut}`);
  });

  test('byte flips', () => {
    let seed = 3;
    const rnd = (n) => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 8) % n;
    for (let round = 0; round < 3000; round++) {
      const bad = file.slice();
      for (let k = 1 + rnd(2); k > 0; k--) bad[rnd(bad.length)] ^= 1 << rnd(8);
      check(bad, `round ${round}`);
    }
  });
});

describe('building meshes', () => {
  test('state switches pick the make', () => {
    const makes = [0, 1, 2, 3].map((i) => shape(TRI, prim('TriList', [0, 1, 2]), { texture: `make${i}` }));
    const sw = (values, variable = 'carMakeIdx') => ({ type: 'StateSwitch', name: 's', variable, values, children: makes });
    const names = (root, state) => build(root, state).map((g) => g.name);
    assert.deepEqual(names(sw([0, 1, 2, 3, 4]), { carMakeIdx: 2 }), ['make2']);
    assert.deepEqual(names(sw([0, 1, 2, 3, 4]), { carMakeIdx: 0 }), ['make0']);
    assert.deepEqual(names(sw([0, 1]), { carMakeIdx: 3 }), []);
    assert.deepEqual(names(sw([0, 1, 2, 3, 4], 'other'), { carMakeIdx: 2 }), ['make0']);
    assert.deepEqual(names(sw([0, 1, 2, 3, 4]), {}), ['make0']);
    assert.deepEqual(names(sw([0, 0.5, 3, 9]), { carMakeIdx: 2 }), ['make1']);
    assert.deepEqual(names(sw([]), { carMakeIdx: 2 }), []);
  });

  test('level of detail: child 0 only; billboards, empties and portals draw nothing', () => {
    const a = shape(TRI, prim('TriList', [0, 1, 2]), { texture: 'a' });
    const b = shape(TRI, prim('TriList', [0, 1, 2]), { texture: 'b' });
    assert.deepEqual(build({ type: 'LodSwitch', name: 'l', children: [a, b] }).map((g) => g.name), ['a']);
    assert.deepEqual(build({ type: 'LodSwitch', name: 'l', children: [] }), []);
    const skipped = group(
      { type: 'Billboard', name: 'flame', x: 0, y: 0, z: 0, rx: 0, ry: 0, rz: 0, child: a },
      { type: 'Empty', name: 'e' },
      { type: 'Portal', name: 'p', other: b },
    );
    assert.deepEqual(build(skipped), []);
  });

  test('primitives into triangles', () => {
    const points = [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0], [2, 0, 0], [2, 1, 0]];
    const normals = points.map(() => [0, 0, 1]);
    const tri = (type, indices) => triangles(build(shape(points, prim(type, indices)), {})[0] ?? { indices: [] });
    const flat = (type, indices) => {
      // no orientation fix: normals that agree with every face
      const s = shape(points, prim(type, indices), { normals });
      return triangles(build(s)[0]);
    };
    assert.deepEqual(flat('TriList', [0, 1, 2, 1, 3, 2, 4]), [[0, 1, 2], [1, 3, 2]]);
    assert.deepEqual(flat('TriStrip', [0, 1, 2, 3]), [[0, 1, 2], [2, 1, 3]]);
    assert.deepEqual(flat('TriFan', [0, 1, 3, 2]), [[0, 1, 3], [0, 3, 2]]);
    assert.deepEqual(tri('TriFan', [0, 1]), []);
    // out-of-range and degenerate triangles are dropped
    assert.deepEqual(flat('TriList', [0, 1, 6, 0, 0, 1, 1, 3, 2]), [[1, 3, 2]]);
  });

  test('TriStrip and TriFan index order as listed', () => {
    // collinear points: every face normal is zero, so nothing is flipped
    const line = [[0, 0, 0], [1, 0, 0], [2, 0, 0], [3, 0, 0]];
    const t = (type) => triangles(build(shape(line, prim(type, [0, 1, 2, 3])))[0]);
    assert.deepEqual(t('TriStrip'), [[0, 1, 2], [2, 1, 3]]);
    assert.deepEqual(t('TriFan'), [[0, 1, 2], [0, 2, 3]]);
  });

  test('the chain ends at an object of another class', () => {
    const chain = prim('TriList', [0, 1, 2], { type: 'Empty', name: 'stop' });
    const s = shape(TRI, chain);
    assert.equal(build(s)[0].indices.length, 3);
  });

  test('faces turn to agree with their normals', () => {
    const down = TRI.map(() => [0, 0, -1]);
    const g = build(shape(TRI, prim('TriList', [0, 1, 2]), { normals: down }))[0];
    assert.deepEqual(triangles(g), [[0, 2, 1]]);
    // without normals, (0, 0, 1) is assumed
    const up = build(shape(TRI, prim('TriList', [0, 2, 1])))[0];
    assert.deepEqual(triangles(up), [[0, 1, 2]]);
  });

  test('axes and the transform of a node', () => {
    const t = {
      type: 'Transform', name: 't', x: 10, y: 20, z: 30, rx: 0, ry: 0, rz: Math.PI / 2,
      child: shape([[1, 0, 0], [0, 1, 0], [0, 0, 1]], prim('TriList', [0, 1, 2]), {
        normals: [[1, 0, 0], [1, 0, 0], [1, 0, 0]],
      }),
    };
    const g = build(t)[0];
    // model point (1,0,0) turns to (0,1,0), moves to (10,21,30), in output axes (10,30,-21)
    close(g.positions.slice(0, 3), [10, 30, -21], 'position');
    close(g.positions.slice(3, 6), [9, 30, -20], 'position 2');
    close(g.normals.slice(0, 3), [0, 0, -1], 'normal (rotated, not moved)');
    close(g.uvs, [0, 0, 0, 0, 0, 0], 'no texture arrays');
  });

  test('rotation order is Rz Ry Rx', () => {
    const t = {
      type: 'AnimatedTransform', name: 'a', x: 0, y: 0, z: 0, rx: Math.PI / 2, ry: Math.PI / 2, rz: 0,
      child: shape([[0, 1, 0], [0, 0, 0], [1, 0, 0]], prim('TriList', [0, 1, 2])),
    };
    // Rx turns (0,1,0) to (0,0,1), then Ry turns that to (1,0,0); output axes (1,0,-0)
    close(build(t)[0].positions.slice(0, 3), [1, 0, 0], 'Rz Ry Rx');
  });

  test('texture names: first set slot, grouping and index offsets', () => {
    const a1 = shape(TRI, prim('TriList', [0, 1, 2]), { texture: 'Body.mip' });
    const a2 = shape(TRI, prim('TriList', [1, 3, 2]), { texture: 'Body.mip' });
    const third = shape(TRI, prim('TriList', [0, 1, 2]));
    third.appearance = appearance(null, null, texture('third.mip'));
    const none = shape(TRI, prim('TriList', [0, 1, 2]));
    const empty = shape(TRI, prim('TriList', [0, 1, 2]));
    empty.appearance = appearance();
    const groups = build(group(a1, third, a2, none, empty, third));
    assert.deepEqual(groups.map((g) => g.name), ['Body.mip', 'third.mip', '']);
    assert.deepEqual(triangles(groups[0]), [[0, 1, 2], [5, 7, 6]]);
    assert.equal(groups[0].positions.length, 8 * 3);
    assert.equal(groups[1].indices.length, 6);
    assert.equal(groups[2].positions.length, 8 * 3);
  });

  test('texture coordinates from the first two texture arrays', () => {
    const uvs = [[0.1, 0.2], [0.3, 0.4], [0.5, 0.6], [0.7, 0.8]];
    const g = build(shape(TRI, prim('TriList', [0, 1, 2]), { uvs }))[0];
    close(g.uvs, uvs.flat(), 'uvs');
  });

  test('shapes without geometry, vertex list or positions add nothing', () => {
    const noGeo = { type: 'Shape', name: 's', appearance: null, geometry: null };
    const noList = { type: 'Shape', name: 's', appearance: null, geometry: { type: 'Geometry', name: 'g', vertices: null, primitive: null } };
    const emptyList = shape([], prim('TriList', [0, 1, 2]));
    const noPositions = shape(TRI, prim('TriList', [0, 1, 2]));
    noPositions.geometry.vertices = { ...noPositions.geometry.vertices, count: 4, x: [], y: [], z: [] };
    const wrongClass = { type: 'Shape', name: 's', appearance: { type: 'Empty', name: 'e' }, geometry: { type: 'Empty', name: 'e' } };
    assert.deepEqual(build(group(noGeo, noList, emptyList, noPositions, wrongClass)), []);
  });

  test('wheels whose axle lies along x turn a quarter about z', () => {
    const wheel = (name, sx, sy, sz) => ({ type: 'Transform', name, x: 0, y: 0, z: 0, rx: 0, ry: 0, rz: 0, child: boxShape(sx, sy, sz) });
    const extent = (g) => {
      const xs = g.positions.filter((_, i) => i % 3 === 0);
      return Math.max(...xs) - Math.min(...xs);
    };
    const cases = [
      ['lfwheel', 0.2, 0.6, 0.6, 0.6],
      ['LFWheel', 0.2, 0.6, 0.6, 0.6],
      ['rrwheel', 0.2, 0.6, 0.6, 0.6],
      ['lfwheel', 0.6, 0.2, 0.6, 0.6], // axle not along x: unchanged
      ['lfwheel', 0.2, 0.6, 0.3, 0.2], // not round
      ['spare', 0.2, 0.6, 0.6, 0.2], // not a wheel
    ];
    for (const [name, sx, sy, sz, want] of cases) {
      assert.ok(Math.abs(extent(build(wheel(name, sx, sy, sz))[0]) - want) < 1e-9, `${name} ${sx} ${sy} ${sz}`);
    }
    // an empty wheel stays as it is
    assert.deepEqual(build({ type: 'Transform', name: 'lfwheel', x: 0, y: 0, z: 0, rx: 0, ry: 0, rz: 0, child: null }), []);
  });

  test('the walk stops below depth 64', () => {
    const leaf = shape(TRI, prim('TriList', [0, 1, 2]));
    const nest = (n) => {
      let node = leaf;
      for (let i = 0; i < n; i++) node = group(node);
      return node;
    };
    assert.equal(build(nest(64)).length, 1);
    assert.equal(build(nest(65)).length, 0);
  });

  test('a small file that shares objects cannot make the walk explode', () => {
    // 60 levels of a group whose two children are the same group: 2^60 paths
    let node = shape(TRI, prim('TriList', [0, 1, 2]));
    for (let i = 0; i < 60; i++) node = group(node, node);
    const bytes = model3do(node);
    assert.ok(bytes.length < 10000);
    assert.throws(() => buildModel(bytes), { message: TOO_COMPLEX });
    // a big mesh visited many times is also stopped
    const pts = Array.from({ length: 50000 }, (_, i) => [i, 0, 0]);
    let many = shape(pts, prim('TriList', [0, 1, 2]));
    for (let i = 0; i < 8; i++) many = group(many, many);
    assert.throws(() => buildModel(model3do(many)), { message: TOO_COMPLEX });
  });

  test('wheels inside wheels share the budget', () => {
    let node = boxShape(0.2, 0.6, 0.6);
    for (let i = 0; i < 60; i++) node = { type: 'Transform', name: 'lfwheel', x: 0, y: 0, z: 0, rx: 0, ry: 0, rz: 0, child: group(node, node) };
    assert.throws(() => buildModel(model3do(node)), { message: TOO_COMPLEX });
  });

  test('buildModel: the groups of a model, or a clear failure when it has no triangles', () => {
    const groups = buildModel(model3do(boxShape(1, 1, 1, { texture: 'x.mip' })));
    assert.deepEqual(groups.map((g) => [g.name, g.indices.length]), [['x.mip', 12]]);
    const empties = [
      new Uint8Array(4),
      model3do(group()),
      model3do(shape(TRI, null)),
      model3do({ type: 'StateSwitch', name: 's', variable: 'carMakeIdx', values: [0, 1], children: [boxShape(1, 1, 1)] }),
    ];
    for (const bytes of empties) assert.throws(() => buildModel(bytes, { carMakeIdx: 2 }), { message: NOTHING_TO_DRAW });
  });

  test('a three.js-style matrix object is taken as well', () => {
    const b = new Builder({});
    const m = { elements: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1] };
    b.visit(read(shape(TRI, prim('TriList', [0, 1, 2]))), m);
    close(b.groups[0].positions.slice(0, 3), [5, 0, 0], 'translated');
  });
});
