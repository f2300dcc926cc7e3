// Reader of .3do car models: a serialized graph of objects whose class names end in
// "Descriptor". Objects follow their first pointer inline; every later pointer to them repeats
// their id. Objects and classes draw their ids from one counter that starts at 1.
//
// Each class body is a generator that yields wherever it reads a pointer; one loop drives them
// with an explicit stack, so deeply nested objects (a long chain of primitives, each one inline
// in the one before it) need no deep recursion.

import { asBytes, endError, latin1 } from './bytes.js';

const MAX_STRING = 4096;
const MAX_TEXTURE_SETS = 8;
const POINTER = 0; // what a body yields to have a pointer read

class Source {
  constructor(bytes) {
    this.bytes = bytes;
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    this.pos = 0;
  }

  need(count) {
    if (this.pos + count > this.bytes.length) throw endError(this.pos);
  }

  skip(count) {
    this.need(count);
    this.pos += count;
  }

  u32() {
    this.need(4);
    const v = this.view.getUint32(this.pos, true);
    this.pos += 4;
    return v;
  }

  f64() {
    this.need(8);
    const v = this.view.getFloat64(this.pos, true);
    this.pos += 8;
    return v;
  }

  string() {
    const at = this.pos;
    const n = this.u32();
    if (n > MAX_STRING) throw new Error(`bad string at ${at}`);
    this.need(n);
    const bytes = this.bytes.subarray(this.pos, this.pos + n);
    this.pos += n;
    const nul = bytes.indexOf(0);
    return latin1(bytes, 0, nul < 0 ? n : nul);
  }

  // An array of `size`-byte elements; `count` (when given) is the element count it must have,
  // an empty array standing in for any count.
  array(size, count) {
    const at = this.pos;
    const b = this.u32();
    if (b % size !== 0 || b > this.bytes.length - this.pos) throw new Error(`bad array at ${at}`);
    const k = b / size;
    if (count !== undefined && k !== count && k !== 0) throw new Error(`array length mismatch at ${at}`);
    const out = size === 8 ? new Float64Array(k) : new Uint32Array(k);
    for (let i = 0, p = this.pos; i < k; i++, p += size) {
      out[i] = size === 8 ? this.view.getFloat64(p, true) : this.view.getUint32(p, true);
    }
    this.pos += b;
    return out;
  }

  f64s(count) {
    return this.array(8, count);
  }

  u32s(count) {
    return this.array(4, count);
  }

  nodeHeader() {
    this.skip(60);
  }

  // A pointer array of n: its byte length, then n pointers (each object inline when new).
  *pointers(n) {
    const at = this.pos;
    if (this.u32() !== 4 * n) throw new Error(`bad pointer array at ${at}`);
    const list = [];
    for (let i = 0; i < n; i++) list.push(yield POINTER);
    return list;
  }

  *transform(obj) {
    this.nodeHeader();
    obj.x = this.f64();
    obj.y = this.f64();
    obj.z = this.f64();
    obj.rx = this.f64();
    obj.ry = this.f64();
    obj.rz = this.f64();
    obj.child = yield POINTER;
  }

  *vertexList(obj, morph) {
    this.skip(8);
    const n = this.u32();
    obj.count = n;
    obj.x = this.f64s(n);
    obj.y = this.f64s(n);
    obj.z = this.f64s(n);
    this.u32();
    obj.nx = this.f64s(n);
    obj.ny = this.f64s(n);
    obj.nz = this.f64s(n);
    if (morph) this.u32();
    const sets = this.u32();
    if (sets > MAX_TEXTURE_SETS) throw new Error('bad texture set count');
    obj.tex = [];
    for (let i = 0; i < 8 * sets; i++) obj.tex.push(this.f64s(n));
    if (morph) {
      for (let r = this.u32(); r > 0; r--) {
        this.string();
        this.skip(8);
        const c = this.u32();
        for (let k = 0; k < 3; k++) this.f64s(c);
        this.u32();
        for (let k = 0; k < 3; k++) this.f64s(c);
        this.u32();
        this.u32s(c);
      }
    }
  }
}

function* primitive(r, obj) {
  r.skip(4);
  obj.next = yield POINTER;
  r.skip(4);
  const n = r.u32();
  obj.indices = r.u32s(n);
}

// Class bodies, after version and name, by class name less "Descriptor".
const BODIES = {
  *Group(r, obj) {
    r.nodeHeader();
    obj.children = yield* r.pointers(r.u32());
  },
  *LodSwitch(r, obj) {
    r.nodeHeader();
    const n = r.u32();
    r.skip(25);
    r.f64s(n);
    obj.children = yield* r.pointers(n);
  },
  *StateSwitch(r, obj) {
    r.nodeHeader();
    obj.variable = r.string();
    r.skip(1);
    const n = r.u32();
    r.skip(8);
    obj.values = Array.from(r.f64s());
    obj.children = yield* r.pointers(n);
  },
  *AnimatedTransform(r, obj) {
    yield* r.transform(obj);
    r.u32();
    r.string();
    r.u32();
    r.skip(r.u32());
  },
  Transform: (r, obj) => r.transform(obj),
  Billboard: (r, obj) => r.transform(obj),
  *SelfLighting(r, obj) {
    r.nodeHeader();
    r.skip(75);
    obj.child = yield POINTER;
  },
  *Empty() {},
  *Portal(r) {
    r.skip(8);
    yield POINTER;
    r.u32s(r.u32());
  },
  *Shape(r, obj) {
    r.skip(8);
    obj.appearance = yield POINTER;
    obj.geometry = yield POINTER;
  },
  *Appearance(r, obj) {
    r.skip(4);
    obj.textures = [];
    for (let i = 0; i < 7; i++) obj.textures.push(yield POINTER);
    r.skip(100);
  },
  *Texture(r, obj) {
    r.skip(4);
    obj.file = r.string();
    r.skip(1);
  },
  *Geometry(r, obj) {
    r.skip(4);
    obj.vertices = yield POINTER;
    obj.primitive = yield POINTER;
  },
  TriStrip: primitive,
  TriList: primitive,
  TriFan: primitive,
  PlainVertexList: (r, obj) => r.vertexList(obj, false),
  RegionMorphVertexList: (r, obj) => r.vertexList(obj, true),
};

/**
 * Reads a whole .3do file. `root` is the object the pointer at offset 0 names (null for a null
 * pointer). Objects are plain records `{ type, name, ...fields }`, `type` being the class name
 * less "Descriptor"; shared objects are the same record. Throws on bad input.
 */
export class Reader {
  constructor(src) {
    this.src = new Source(asBytes(src));
    this.objects = new Map();
    this.classes = new Map();
    this.nextId = 1;
    this.root = this.readAll();
  }

  // Reads a pointer: the object it names, or a body generator for a new object (in `fresh`).
  pointer() {
    const r = this.src;
    const at = r.pos;
    const id = r.u32();
    if (id === 0) return null;
    const known = this.objects.get(id);
    if (known) return known;
    if (id !== this.nextId) throw new Error(`unexpected object id ${id} at ${at}`);
    const classId = r.u32();
    let cls = this.classes.get(classId);
    if (cls !== undefined) {
      this.nextId = id + 1;
    } else if (classId === id + 1) {
      cls = r.string();
      this.classes.set(classId, cls);
      this.nextId = id + 2;
    } else {
      throw new Error(`bad class id ${classId} at ${at}`);
    }
    r.u32(); // version
    const name = r.string();
    const type = cls.replace('Descriptor', '');
    const body = Object.hasOwn(BODIES, type) ? BODIES[type] : null;
    if (!body) throw new Error(`unknown 3do object ${cls}`);
    const obj = { type, name };
    this.objects.set(id, obj);
    this.fresh = { obj, body: body(r, obj) };
    return obj;
  }

  readAll() {
    const stack = [];
    let current = (function* root() {
      return yield POINTER;
    })();
    let send;
    for (;;) {
      const step = current.next(send);
      if (step.done) {
        if (stack.length === 0) return step.value;
        const frame = stack.pop();
        current = frame.body;
        send = frame.obj;
        continue;
      }
      this.fresh = null;
      const obj = this.pointer();
      if (this.fresh) {
        // read the new object's body first; then `obj` goes back to the body that asked
        stack.push({ body: current, obj });
        current = this.fresh.body;
        send = undefined;
      } else {
        send = obj;
      }
    }
  }
}
