/*
 * NR2003 replay (.rpy) reader and analysis.
 *
 * A classic script that needs no DOM: it publishes the global NR2003Replay
 * (parse, trackPoint, frameAtMs, FPS) and, where a CommonJS loader is
 * present, exports the same object.
 *
 * parse(bytes, onProgress) reads the chunk file, then rebuilds what the
 * file does not hold: the lap length and distance covered, the frame counter
 * value at the session's time 0, the track's shape and the incidents.
 *
 * Units: distances along the track in mm, map coordinates in metres,
 * speeds in mph, 36 frames a second.
 */
(function (root) {
  'use strict';

  var FPS = 36;
  var MAXC = 64;
  var HARD = 50;
  var TWO_PI = 2 * Math.PI;
  var FRAME_HEADER = 8;
  // Frames whose car states are gathered before they are stored.
  var BLOCK = 256;
  var LITTLE = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
  // A full field of 43 cars for about eight hours of racing.
  var MAX_CAR_FRAMES = 43 * FPS * 3600 * 8;

  var NOT_RPY = 'Not an NR2003 replay (.rpy) file';
  var NO_FRAMES = 'This replay has no recorded frames';
  var NO_CARS = 'No car positions in this replay';
  var CUT_OFF = 'This replay file is cut off: it ends inside ';
  var TOO_LONG = 'This replay is too long to show (more than about eight hours of racing with a full field)';
  var BAD_FRAME = 'This replay is damaged: a frame is smaller than its own header';
  var LONG_FRAME = 'This replay is damaged: a frame runs past the end of the recorded frames';

  // Windows-1252 at 0x80-0x9f; every other byte is its own code point.
  var CP1252 = [
    0x20ac, 0x81, 0x201a, 0x192, 0x201e, 0x2026, 0x2020, 0x2021, 0x2c6, 0x2030, 0x160, 0x2039, 0x152, 0x8d, 0x17d, 0x8f,
    0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x2dc, 0x2122, 0x161, 0x203a, 0x153, 0x9d, 0x17e, 0x178
  ];
  function decode1252(bytes, from, to) {
    var out = '';
    for (var i = from; i < to; i++) {
      var c = bytes[i];
      out += String.fromCharCode(c >= 0x80 && c < 0xa0 ? CP1252[c - 0x80] : c);
    }
    return out;
  }

  // ---------------------------------------------------------------- bytes

  function toBytes(data) {
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    if (data && typeof data.byteLength === 'number') return new Uint8Array(data);
    throw new Error(NOT_RPY);
  }

  function Reader(bytes) {
    this.b = bytes;
    this.n = bytes.length;
    this.dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  }
  Reader.prototype.need = function (o, width, what) {
    if (o < 0 || o + width > this.n) throw new Error(CUT_OFF + what);
  };
  Reader.prototype.u16 = function (o, what) { this.need(o, 2, what); return this.dv.getUint16(o, true); };
  Reader.prototype.u32 = function (o, what) { this.need(o, 4, what); return this.dv.getUint32(o, true); };
  Reader.prototype.i32 = function (o, what) { this.need(o, 4, what); return this.dv.getInt32(o, true); };
  Reader.prototype.tag = function (o) {
    this.need(o, 12, 'a chunk header');
    var b = this.b;
    return String.fromCharCode(b[o + 3], b[o + 2], b[o + 1], b[o]);
  };
  // A text field: up to the first zero byte, the field's end, the end of its
  // chunk's data or the end of the file, whichever comes first.
  Reader.prototype.text = function (o, width, limit) {
    var end = Math.min(o + width, limit, this.n);
    if (o >= end) return '';
    var z = o;
    while (z < end && this.b[z] !== 0) z++;
    return decode1252(this.b, o, z).trim();
  };

  // Chunks of a region [start, end): a chunk whose data would run past the
  // region's end ends the listing.  The first chunk of a tag counts.
  function listChunks(r, start, end) {
    var list = [];
    var o = start;
    while (o + 12 <= end) {
      var tag = r.tag(o);
      var size = r.u32(o + 8, 'a chunk header');
      var data = o + 12;
      if (data + size > end) break;
      list.push({ tag: tag, start: data, size: size, end: data + size });
      o = data + Math.ceil(size / 4) * 4;
    }
    return list;
  }
  function firstChunk(list, tag) {
    for (var i = 0; i < list.length; i++) if (list[i].tag === tag) return list[i];
    return null;
  }

  // ---------------------------------------------------------------- header parts

  function readDrivers(r, drls) {
    var drivers = [];
    if (!drls) return drivers;
    var list = listChunks(r, drls.start, drls.end);
    for (var i = 0; i < list.length; i++) {
      var c = list[i];
      if (c.tag !== 'DRNT' || c.size < 172) continue;
      var o = c.start;
      drivers.push({
        id: r.i32(o + 168, 'a driver entry'),
        first: r.text(o, 16, c.end),
        last: r.text(o + 16, 16, c.end),
        carFile: r.text(o + 112, 32, c.end),
        number: r.i32(o + 156, 'a driver entry')
      });
    }
    return drivers;
  }

  function readLaps(r, lptb) {
    var laps = {};
    if (!lptb) return laps;
    var list = listChunks(r, lptb.start, lptb.end);
    for (var i = 0; i < list.length; i++) {
      var c = list[i];
      if (c.tag !== 'LPRO' || c.size < 4) continue;
      var id = r.u32(c.start, 'a lap table');
      var n = Math.floor((c.size - 4) / 4);
      var times = new Array(n);
      for (var k = 0; k < n; k++) times[k] = r.u32(c.start + 4 + 4 * k, 'a lap table');
      laps[id] = times;
    }
    return laps;
  }

  // ---------------------------------------------------------------- frames

  // First walk: count the frames so every per-frame array is allocated once.
  // A frame that runs past the file or the frame stream fails here, so the
  // second walk needs no checks against the data's end.
  function countFrames(r, rptp) {
    var o = rptp.start, end = rptp.end, n = 0;
    while (o + FRAME_HEADER <= end) {
      var size = r.u16(o, 'a frame');
      if (size === 0) break;
      if (size < FRAME_HEADER) throw new Error(BAD_FRAME);
      // A frame whose size promises more than the file or the stream holds
      // is a cut-off or damaged file, never a shorter frame.
      r.need(o, size, 'a frame');
      if (o + size > end) throw new Error(LONG_FRAME);
      n++;
      if (n > MAX_CAR_FRAMES) throw new Error(TOO_LONG);
      o += size;
    }
    return n;
  }

  function newCar(id, frames) {
    return {
      id: id,
      s: new Int32Array(frames),
      lat: new Int16Array(frames),
      yaw: new Uint16Array(frames),
      bank: new Uint16Array(frames),
      valid: new Uint8Array(frames),
      prog: null,
      first: -1,
      name: '', number: id, carFile: '', pace: false, green: null, lapTimes: []
    };
  }

  // Second walk.  Each id's current state is the last one read, kept until
  // a later frame gives another: a frame's records only change the current
  // states, and the frame's end copies them into the frame of every car
  // there is, so a car with several states in a frame keeps the last one and
  // a car without one repeats its previous state.  The work of a frame is
  // split into small functions, so that each is compiled for what it sees
  // and a rare record does not throw the whole walk back to the interpreter.
  function readFrames(r, rptp, frames, onProgress, out) {
    var dv = r.dv;
    var counter = new Float64Array(frames);
    var st = {
      dv: dv,
      // Car states are read as 32-bit words; where a record sits on a 4-byte
      // boundary of a little-endian machine, through a word view.
      u32: LITTLE && (r.b.byteOffset & 3) === 0 ? new Uint32Array(r.b.buffer, r.b.byteOffset, r.n >> 2) : null,
      // The cars in the order they came, their ids, and 1 for every id that
      // has its car.
      frames: frames, live: [], ids: new Uint8Array(MAXC), has: new Uint8Array(MAXC),
      curS: new Int32Array(MAXC), curLat: new Int16Array(MAXC),
      curYaw: new Uint16Array(MAXC), curBank: new Uint16Array(MAXC),
      // The current states of a block of frames, a row per frame.
      rowS: new Int32Array(BLOCK * MAXC), rowLat: new Int16Array(BLOCK * MAXC),
      rowYaw: new Uint16Array(BLOCK * MAXC), rowBank: new Uint16Array(BLOCK * MAXC),
      contacts: [], flagChanges: [], lastFlags: new Map()
    };
    var maxS = -1;
    var o = rptp.start;
    var prev = -1;
    var f0 = 0;
    for (var f = 0; f < frames; f++) {
      var size = dv.getUint16(o, true);
      var cnt = readRecords(st, o + FRAME_HEADER, o + size, f);
      prev = cnt >= 0 ? cnt : prev + 1;
      counter[f] = prev;
      rowFrame(st, (f - f0) * MAXC);
      if (f - f0 === BLOCK - 1) { maxS = storeBlock(st, f0, BLOCK, maxS); f0 = f + 1; }
      if (onProgress && (f + 1) % 4096 === 0) onProgress((f + 1) / frames);
      o += size;
    }
    if (f0 < frames) maxS = storeBlock(st, f0, frames - f0, maxS);
    var live = st.live;
    out.counter = counter;
    out.contacts = st.contacts;
    out.flagChanges = st.flagChanges;
    out.maxS = maxS;
    for (var v = 0; v < live.length; v++) live[v].valid.fill(1, live[v].first);
    out.cars = live.sort(function (a, b) { return a.id - b.id; });
  }

  // The records of one frame, from p to the frame's end fe; gives the
  // frame-counter value, or -1 when the frame has none.
  function readRecords(st, p, fe, f) {
    var dv = st.dv, cnt = -1;
    while (p + 4 <= fe) {
      var type = dv.getUint16(p, true);
      var len = dv.getUint16(p + 2, true);
      if (len < 4) break;
      // A record is read only inside its frame.
      var avail = Math.min(len, fe - p);
      if (type === 3) {
        var nStates = (avail - 4) >> 4;
        if (st.u32 !== null && (p & 3) === 0) wordStates(st, (p >> 2) + 1, nStates, f);
        else byteStates(st, p + 4, nStates, f);
      } else if (type === 14) {
        if (avail >= 8) cnt = dv.getUint32(p + 4, true);
      } else if (type === 8 || type === 10) {
        eventRecord(st, type, p, avail, f);
      }
      p += (len + 3) & ~3;
    }
    return cnt;
  }

  // Car states from word w of the word view on.
  function wordStates(st, w, n, f) {
    var u32 = st.u32, has = st.has;
    var curS = st.curS, curLat = st.curLat, curYaw = st.curYaw, curBank = st.curBank;
    for (var k = 0; k < n; k++, w += 4) {
      var w1 = u32[w + 1];
      var id = w1 >>> 24;
      if (id >= MAXC) continue;
      if (has[id] === 0) newCarAt(st, id, f);
      var w3 = u32[w + 3];
      curS[id] = w1 & 0xffffff;
      curBank[id] = u32[w + 2] & 0x3ff;
      curYaw[id] = (w3 >>> 2) & 0x3ff;
      curLat[id] = -(((w3 >>> 12) & 0xffff) << 16 >> 16);
    }
  }

  // Car states from byte q on, wherever they lie.
  function byteStates(st, q, n, f) {
    var dv = st.dv, has = st.has;
    for (var k = 0; k < n; k++, q += 16) {
      var w1 = dv.getUint32(q + 4, true);
      var id = w1 >>> 24;
      if (id >= MAXC) continue;
      if (has[id] === 0) newCarAt(st, id, f);
      var w3 = dv.getUint32(q + 12, true);
      st.curS[id] = w1 & 0xffffff;
      st.curBank[id] = dv.getUint32(q + 8, true) & 0x3ff;
      st.curYaw[id] = (w3 >>> 2) & 0x3ff;
      st.curLat[id] = -(((w3 >>> 12) & 0xffff) << 16 >> 16);
    }
  }

  // A contact (8) or status (10) record.
  function eventRecord(st, type, p, avail, f) {
    var dv = st.dv;
    if (type === 8) {
      if (avail >= 8) st.contacts.push({ f: f, id: dv.getUint16(p + 4, true), v: dv.getUint16(p + 6, true) });
    } else if (avail >= 12) {
      var flags = dv.getUint32(p + 4, true);
      var cid = dv.getUint32(p + 8, true);
      if (st.lastFlags.get(cid) !== flags) {
        st.lastFlags.set(cid, flags);
        st.flagChanges.push({ f: f, id: cid, flags: flags });
      }
    }
  }

  // Every car's current state into the row at `at`.
  function rowFrame(st, at) {
    var ids = st.ids, nLive = st.live.length;
    var curS = st.curS, curLat = st.curLat, curYaw = st.curYaw, curBank = st.curBank;
    var rowS = st.rowS, rowLat = st.rowLat, rowYaw = st.rowYaw, rowBank = st.rowBank;
    for (var c = 0; c < nLive; c++) {
      var id = ids[c], k = at + id;
      rowS[k] = curS[id];
      rowLat[k] = curLat[id];
      rowYaw[k] = curYaw[id];
      rowBank[k] = curBank[id];
    }
  }

  // The rows of frames f0 to f0 + n - 1 into the cars' arrays, one array at
  // a time (writing each frame into every array at once, a few bytes into
  // each of some 200 arrays, took about twice as long); gives the largest
  // distance so far.
  function storeBlock(st, f0, n, maxS) {
    var live = st.live;
    for (var c = 0; c < live.length; c++) {
      var car = live[c], id = car.id;
      var j0 = car.first > f0 ? car.first - f0 : 0;
      var rowS = st.rowS, s = car.s;
      for (var j = j0, k = j0 * MAXC + id; j < n; j++, k += MAXC) {
        var v = rowS[k];
        if (v > maxS) maxS = v;
        s[f0 + j] = v;
      }
      storeColumn(st.rowLat, car.lat, id, f0, j0, n);
      storeColumn(st.rowYaw, car.yaw, id, f0, j0, n);
      storeColumn(st.rowBank, car.bank, id, f0, j0, n);
    }
    return maxS;
  }
  function storeColumn(rows, arr, id, f0, j0, n) {
    for (var j = j0, k = j0 * MAXC + id; j < n; j++, k += MAXC) arr[f0 + j] = rows[k];
  }

  // The first state of an id creates its car, valid from frame f on.
  function newCarAt(st, id, f) {
    if ((st.live.length + 1) * st.frames > MAX_CAR_FRAMES) throw new Error(TOO_LONG);
    var car = newCar(id, st.frames);
    car.first = f;
    st.has[id] = 1;
    st.ids[st.live.length] = id;
    st.live.push(car);
  }

  // ---------------------------------------------------------------- cars

  function joinDrivers(cars, drivers, laps) {
    var byId = new Map();
    for (var i = 0; i < drivers.length; i++) byId.set(drivers[i].id, drivers[i]);
    for (var c = 0; c < cars.length; c++) {
      var car = cars[c];
      var d = byId.get(car.id);
      var first = d ? d.first : '', last = d ? d.last : '';
      car.pace = !!d && first.toLowerCase().indexOf('pace') >= 0 && last.toLowerCase().indexOf('car') >= 0;
      car.carFile = d ? d.carFile : '';
      if (car.pace) car.number = 'P';
      else if (d && d.number >= 0) car.number = d.number;
      else {
        var m = /^[0-9]+/.exec(car.carFile);
        car.number = m ? parseInt(m[0], 10) : car.id;
      }
      var name = [first, last].filter(function (x) { return x; }).join(' ');
      car.name = name || 'Car ' + car.id;
      var times = Object.prototype.hasOwnProperty.call(laps, car.id) ? laps[car.id] : null;
      car.green = times && times.length ? times[0] : null;
      car.lapTimes = times ? times.slice(1) : [];
    }
  }

  function distanceCovered(cars, frames, L) {
    for (var c = 0; c < cars.length; c++) {
      var car = cars[c];
      var prog = new Float64Array(frames);
      var count = 0, p = 0, seen = false;
      for (var i = 0; i < frames; i++) {
        if (!car.valid[i]) { prog[i] = NaN; continue; }
        var s = car.s[i];
        if (seen) {
          if (s < p - L / 2) count++;
          else if (s > p + L / 2) count--;
        }
        seen = true;
        p = s;
        prog[i] = count * L + s;
      }
      car.prog = prog;
    }
  }

  // ---------------------------------------------------------------- parse

  function parse(data, onProgress) {
    var bytes = toBytes(data);
    if (bytes.length < 24) throw new Error(NOT_RPY);
    var r = new Reader(bytes);
    if (r.tag(0) !== 'RPLY') throw new Error(NOT_RPY);
    var top = listChunks(r, 12, 12 + r.u32(8, 'a chunk header'));

    var rp = {
      fps: FPS, host: '', trackName: '', mod: '', drivers: [], laps: {},
      frames: 0, counter: null, sessionStart: 0, cars: [], raceLaps: 0, greenMs: null,
      contacts: [], flagChanges: [], lapLength: 0, track: null, incidents: []
    };
    rp.ms = function (i) { return (rp.counter[i] - rp.sessionStart) * 1000 / FPS; };

    var rphd = firstChunk(top, 'RPHD');
    if (rphd) rp.host = r.text(rphd.start + 16, 32, rphd.end);
    var wknf = firstChunk(top, 'WKNF');
    if (wknf) {
      rp.trackName = r.text(wknf.start, 32, wknf.end);
      rp.mod = r.text(wknf.start + 32, 32, wknf.end);
    }
    rp.drivers = readDrivers(r, firstChunk(top, 'DRLS'));
    rp.laps = readLaps(r, firstChunk(top, 'LPTB'));

    var rptp = firstChunk(top, 'RPTP');
    if (!rptp) throw new Error(NO_FRAMES);
    var frames = countFrames(r, rptp);
    var got = {};
    readFrames(r, rptp, frames, onProgress, got);
    rp.frames = frames;
    rp.counter = got.counter;
    if (!got.cars.length) throw new Error(NO_CARS);

    rp.lapLength = got.maxS + 500;
    distanceCovered(got.cars, frames, rp.lapLength);
    joinDrivers(got.cars, rp.drivers, rp.laps);
    rp.cars = got.cars;
    var raceLaps = 0, greenMs = null;
    for (var c = 0; c < rp.cars.length; c++) {
      var car = rp.cars[c];
      if (car.lapTimes.length > raceLaps) raceLaps = car.lapTimes.length;
      if (car.green !== null && (greenMs === null || car.green < greenMs)) greenMs = car.green;
    }
    rp.raceLaps = raceLaps;
    rp.greenMs = greenMs;

    findSessionStart(rp);
    rp.track = buildTrack(rp);
    rp.contacts = got.contacts;
    rp.flagChanges = got.flagChanges;
    rp.incidents = findIncidents(rp);
    return rp;
  }

  // ================================================================ analysis

  function wrap(a) { return a - TWO_PI * Math.round(a / TWO_PI); }
  function around(b, n) { return ((b % n) + n) % n; }

  // Speed in mph over the last quarter second.
  function speedAt(car, i) {
    var k = i - 9 > 0 ? i - 9 : 0;
    if (!(i > k) || !car.valid[i] || !car.valid[k]) return 0;
    var v = (car.prog[i] - car.prog[k]) / (i - k) * FPS / 1000 * 2.236936;
    return v > 0 ? v : 0;
  }

  function frameAtMs(rp, ms) {
    var c = ms * FPS / 1000 + rp.sessionStart;
    var cnt = rp.counter, n = rp.frames;
    if (!n || !(c >= cnt[0]) || !(c <= cnt[n - 1])) return -1;
    var lo = 0, hi = n - 1;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (cnt[mid] >= c) hi = mid; else lo = mid + 1;
    }
    return lo;
  }

  function frameAt(rp, ms) {
    var f = frameAtMs(rp, ms);
    if (f >= 0) return f;
    var c = ms * FPS / 1000 + rp.sessionStart;
    return c < rp.counter[0] ? 0 : rp.frames - 1;
  }

  // ---------------------------------------------------------------- session start

  function lapEvents(rp) {
    var ev = [];
    for (var c = 0; c < rp.cars.length; c++) {
      var car = rp.cars[c];
      for (var j = 1; j < car.lapTimes.length; j++) ev.push({ car: car, t: car.lapTimes[j] * FPS / 1000 });
    }
    return ev;
  }

  function lapAngle(s, L) { return s * TWO_PI / L; }

  // The bunching score of one candidate counter value, event by event.
  function sessionScore(rp, ev, cs, need) {
    var c0 = rp.counter[0], n = rp.frames, L = rp.lapLength;
    var x = 0, y = 0, k = 0;
    for (var e = 0; e < ev.length; e++) {
      var i = Math.floor(ev[e].t + cs - c0 + 0.5);
      if (i < 0 || i >= n || !ev[e].car.valid[i]) continue;
      var a = lapAngle(ev[e].car.s[i], L);
      x += Math.cos(a);
      y += Math.sin(a);
      k++;
    }
    return k >= need ? Math.sqrt(x * x + y * y) / k : 0;
  }

  // Coarse candidates cs = lo + 8m.  Every candidate where fewer than `need`
  // events can land on a valid frame scores 0, so only the stretches of m
  // where enough can are summed; there, each car's unit vectors are computed
  // once per frame and added into every candidate, event by event, so each
  // candidate's sum is formed in the same order as sessionScore forms it.
  function coarseSearch(rp, ev, lo, hi, need) {
    var c0 = rp.counter[0], n = rp.frames, L = rp.lapLength;
    var M = Math.floor((hi - lo) / 8) + 1;
    var d0 = lo - c0;
    var spans = [];
    for (var e = 0; e < ev.length; e++) {
      var r0 = Math.floor(ev[e].t + 0.5);
      var first = ev[e].car.first;
      var a = Math.max(0, Math.ceil((first - d0 - r0) / 8));
      var b = Math.min(M - 1, Math.floor((n - 1 - d0 - r0) / 8));
      spans.push({ r0: r0, a: a, b: b });
    }
    // Stretches of m where at least `need` events land on valid frames.
    var starts = [], stops = [];
    for (var sp0 = 0; sp0 < spans.length; sp0++) {
      if (spans[sp0].a > spans[sp0].b) continue;
      starts.push(spans[sp0].a);
      stops.push(spans[sp0].b + 1);
    }
    var num = function (p, q) { return p - q; };
    starts.sort(num);
    stops.sort(num);
    var ranges = [], depth = 0, si = 0, ti = 0;
    while (si < starts.length || ti < stops.length) {
      var pos = ti >= stops.length || (si < starts.length && starts[si] < stops[ti]) ? starts[si] : stops[ti];
      while (si < starts.length && starts[si] === pos) { depth++; si++; }
      while (ti < stops.length && stops[ti] === pos) { depth--; ti++; }
      var next = si < starts.length ? starts[si] : Infinity;
      if (ti < stops.length && stops[ti] < next) next = stops[ti];
      if (depth >= need && next > pos && next !== Infinity) {
        var last = ranges[ranges.length - 1];
        if (last && last[1] === pos - 1) last[1] = next - 1;
        else ranges.push([pos, next - 1]);
      }
    }
    var total = 0;
    for (var g = 0; g < ranges.length; g++) { ranges[g].push(total); total += ranges[g][1] - ranges[g][0] + 1; }
    var sums = { xy: new Float64Array(2 * total), k: new Int32Array(total + 1) };
    var sxy = sums.xy;
    var sk = sums.k;

    // First every candidate's score from unit vectors out of a table, each
    // within UNIT_TABLE_ERR of the exact one, so each score lies within
    // `err` of its exact value (the table's error plus what rounding the
    // sums of up to ev.length terms of at most 1 can add, both ways).  Only
    // candidates within 2 err of the best such score can hold the exact
    // best; those are scored exactly, event by event as below, unless there
    // are so many that summing exact vectors for every candidate costs less.
    var err = UNIT_TABLE_ERR + 8 * ev.length * Math.pow(2, -53);
    sumCandidates(rp, ev, spans, ranges, d0, sums, true);
    var amax = -1;
    for (var ai = 0; ai < total; ai++) {
      var as = Math.sqrt(sxy[2 * ai] * sxy[2 * ai] + sxy[2 * ai + 1] * sxy[2 * ai + 1]) / sk[ai];
      sxy[2 * ai] = as;
      if (as > amax) amax = as;
    }
    var near = [];
    for (var w = 0; w < ranges.length; w++) {
      for (var mi = ranges[w][0], pi = ranges[w][2]; mi <= ranges[w][1]; mi++, pi++) {
        if (sxy[2 * pi] >= amax - 2 * err) near.push(mi);
      }
    }
    var exact = near.length * ev.length > 16 * n;
    if (exact) {
      sxy.fill(0);
      sk.fill(0);
      sumCandidates(rp, ev, spans, ranges, d0, sums, false);
    }

    // The first candidate is always taken; later ones only when strictly better.
    var firstIn = ranges.length && ranges[0][0] === 0;
    var best = firstIn ? -1 : 0, bestCs = lo;
    if (exact) {
      for (var w2 = 0; w2 < ranges.length; w2++) {
        for (var m2 = ranges[w2][0], p2 = ranges[w2][2]; m2 <= ranges[w2][1]; m2++, p2++) {
          var score = sk[p2] >= need ? Math.sqrt(sxy[2 * p2] * sxy[2 * p2] + sxy[2 * p2 + 1] * sxy[2 * p2 + 1]) / sk[p2] : 0;
          if (score > best) { best = score; bestCs = lo + 8 * m2; }
        }
      }
    } else {
      // Every candidate left out scores less than the best of these.
      for (var q = 0; q < near.length; q++) {
        var nsc = candidateScore(rp, ev, spans, d0, near[q]);
        if (nsc > best) { best = nsc; bestCs = lo + 8 * near[q]; }
      }
    }
    if (best < 0) best = 0;
    return { best: best, cs: bestCs };
  }

  // One coarse candidate's exact score: the sum of the events' exact unit
  // vectors in event order, as sumCandidates forms it.
  function candidateScore(rp, ev, spans, d0, m) {
    var L = rp.lapLength, x = 0, y = 0, k = 0;
    for (var e = 0; e < ev.length; e++) {
      var sp = spans[e];
      if (m < sp.a || m > sp.b) continue;
      var a = lapAngle(ev[e].car.s[d0 + sp.r0 + 8 * m], L);
      x += Math.cos(a);
      y += Math.sin(a);
      k++;
    }
    return Math.sqrt(x * x + y * y) / k;
  }

  // How far a table vector can lie from the exact one: the nearest entry is
  // at most half a step of angle away (a chord no longer than that), with
  // room for the rounding of both.
  var UNIT_TABLE_BITS = 14;
  var UNIT_TABLE_ERR = Math.PI / (1 << UNIT_TABLE_BITS) + 1e-12;
  var unitTab = null;
  function unitTable() {
    if (unitTab) return unitTab;
    var T = 1 << UNIT_TABLE_BITS;
    unitTab = new Float64Array(2 * T);
    for (var j = 0; j < T; j++) { unitTab[2 * j] = Math.cos(j * TWO_PI / T); unitTab[2 * j + 1] = Math.sin(j * TWO_PI / T); }
    return unitTab;
  }

  // Where in the unit vectors candidate m of an event finds its frame: at
  // the result + 2m, for m from `from` on.
  function spanBase(d0, K, r0, from) {
    var fi = d0 + r0 + 8 * from;
    return 2 * ((fi & 7) * K + (fi >> 3)) - 2 * from;
  }
  // One event's vectors into candidates m0 to m1 (sums at x0 + 2m).
  function addSpan(sxy, uxy, x0, base, m0, m1) {
    for (var x = x0 + 2 * m0, u = base + 2 * m0, xe = x0 + 2 * m1; x <= xe; x += 2, u += 2) {
      sxy[x] += uxy[u];
      sxy[x + 1] += uxy[u + 1];
    }
  }
  // Two events' vectors into candidates m0 to m1 at once.
  function addPair(sxy, uxy, x0, base, base2, m0, m1) {
    for (var x = x0 + 2 * m0, u = base + 2 * m0, v = base2 + 2 * m0, xe = x0 + 2 * m1; x <= xe; x += 2, u += 2, v += 2) {
      sxy[x] += uxy[u] + uxy[v];
      sxy[x + 1] += uxy[u + 1] + uxy[v + 1];
    }
  }

  // Adds every event's unit vector into the sums (x and y side by side) of
  // the candidates its span meets, candidate by candidate in event order;
  // `table` takes the vectors from the table instead of computing them
  // exactly.  Then turns the count steps into counts.
  function sumCandidates(rp, ev, spans, ranges, d0, sums, table) {
    var n = rp.frames, L = rp.lapLength;
    var sxy = sums.xy, dk = sums.k;
    var tab = table ? unitTable() : null;
    var T = 1 << UNIT_TABLE_BITS, toIdx = T / L;
    // Unit vectors laid out by frame index modulo 8, so that the frames of
    // successive candidates (8 apart) lie next to each other.
    var K = Math.ceil(n / 8);
    var uxy = new Float64Array(16 * K);
    var e0 = 0;
    while (e0 < ev.length) {
      var car = ev[e0].car;
      var e1 = e0;
      while (e1 < ev.length && ev[e1].car === car) e1++;
      var cs = car.s;
      if (tab) {
        for (var r = 0; r < 8; r++) {
          for (var ti = r + 8 * Math.ceil((car.first - r) / 8), tat = 2 * (r * K + ((ti - r) >> 3)); ti < n; ti += 8, tat += 2) {
            var ix = 2 * (Math.round(cs[ti] * toIdx) & (T - 1));
            uxy[tat] = tab[ix];
            uxy[tat + 1] = tab[ix + 1];
          }
        }
      } else {
        var lastS = -1, lx = 0, ly = 0;
        for (var i = car.first; i < n; i++) {
          var sv = cs[i];
          if (sv !== lastS) {
            var ang = lapAngle(sv, L);
            lx = Math.cos(ang);
            ly = Math.sin(ang);
            lastS = sv;
          }
          var at = 2 * ((i & 7) * K + (i >> 3));
          uxy[at] = lx;
          uxy[at + 1] = ly;
        }
      }
      // Exact sums take the events one by one, in order; table sums, whose
      // order does not matter, two at a time where their candidates meet.
      var step = table ? 2 : 1;
      for (var ee = e0; ee < e1; ee += step) {
        var two = ee + 1 < e1 && step === 2;
        for (var h = 0; h < ranges.length; h++) {
          var ra = ranges[h], x0 = 2 * (ra[2] - ra[0]);
          var sp = spans[ee];
          var from = sp.a > ra[0] ? sp.a : ra[0];
          var to = sp.b < ra[1] ? sp.b : ra[1];
          var base = spanBase(d0, K, sp.r0, from);
          var from2 = 0, to2 = -1, base2 = 0;
          if (two) {
            var sq = spans[ee + 1];
            from2 = sq.a > ra[0] ? sq.a : ra[0];
            to2 = sq.b < ra[1] ? sq.b : ra[1];
            base2 = spanBase(d0, K, sq.r0, from2);
          }
          var both0 = from > from2 ? from : from2, both1 = to < to2 ? to : to2;
          if (from <= to && from2 <= to2 && both0 <= both1) {
            addPair(sxy, uxy, x0, base, base2, both0, both1);
            addSpan(sxy, uxy, x0, base, from, both0 - 1);
            addSpan(sxy, uxy, x0, base, both1 + 1, to);
            addSpan(sxy, uxy, x0, base2, from2, both0 - 1);
            addSpan(sxy, uxy, x0, base2, both1 + 1, to2);
          } else {
            addSpan(sxy, uxy, x0, base, from, to);
            addSpan(sxy, uxy, x0, base2, from2, to2);
          }
          if (from <= to) { dk[ra[2] + from - ra[0]]++; dk[ra[2] + to + 1 - ra[0]]--; }
          if (from2 <= to2) { dk[ra[2] + from2 - ra[0]]++; dk[ra[2] + to2 + 1 - ra[0]]--; }
        }
      }
      e0 = e1;
    }
    for (var acc = 0, z = 0; z < dk.length - 1; z++) { acc += dk[z]; dk[z] = acc; }
  }

  function findSessionStart(rp) {
    var ev = lapEvents(rp);
    if (ev.length < 3) return;
    var need = Math.max(3, ev.length / 2);
    var minT = Infinity, maxT = -Infinity;
    for (var e = 0; e < ev.length; e++) {
      if (ev[e].t < minT) minT = ev[e].t;
      if (ev[e].t > maxT) maxT = ev[e].t;
    }
    var lo = Math.floor(rp.counter[0] - maxT);
    var hi = Math.ceil(rp.counter[rp.frames - 1] - minT);
    var coarse = coarseSearch(rp, ev, lo, hi, need);
    var best = coarse.best, bestCs = coarse.cs;
    for (var cs = bestCs - 8; cs <= bestCs + 8; cs++) {
      var sc = sessionScore(rp, ev, cs, need);
      if (sc > best) { best = sc; bestCs = cs; }
    }
    if (best > 0.95) rp.sessionStart = bestCs;
    rp.sessionFit = best;
  }

  // ---------------------------------------------------------------- track model

  function nearestFill(vals, has, n) {
    // Fill bins without a value from the nearest bin with one, the bin ahead
    // first; values filled earlier in the pass count.
    for (var b = 0; b < n; b++) {
      if (has[b]) continue;
      for (var d = 1; d < n; d++) {
        var ah = (b + d) % n, bh = around(b - d, n);
        if (has[ah]) { vals[b] = vals[ah]; has[b] = 1; break; }
        if (has[bh]) { vals[b] = vals[bh]; has[b] = 1; break; }
      }
    }
  }

  // The value that would stand at index k of a[lo..hi] sorted ascending;
  // the values are reordered so that none before k is larger and none after
  // it smaller.  Each pass splits around the median of three values; values
  // laid out to defeat that are sorted after 64 passes.
  function selectNth(a, lo, hi, k) {
    for (var pass = 0; lo < hi; pass++) {
      if (pass === 64) { a.subarray(lo, hi + 1).sort(); break; }
      var x = a[(lo + hi) >> 1], l = a[lo], h = a[hi];
      if (l > h) { var t0 = l; l = h; h = t0; }
      if (x < l) x = l; else if (x > h) x = h;
      var i = lo, j = hi;
      while (i <= j) {
        while (a[i] < x) i++;
        while (x < a[j]) j--;
        if (i <= j) { var t = a[i]; a[i] = a[j]; a[j] = t; i++; j--; }
      }
      if (j < k) lo = i;
      if (k < i) hi = j;
    }
    return a[k];
  }

  function buildTrack(rp) {
    var L = rp.lapLength;
    var N = Math.max(64, Math.round(L / 4000));
    var step = L / N;
    var cs = new Float64Array(N), sn = new Float64Array(N), cnt = new Int32Array(N);
    // Up to 4,000 lateral offset samples (mm) per bin.
    var CAP = 4000;
    var offs = new Int16Array(N * CAP), offN = new Int32Array(N);
    var any = false;
    var yawCos = new Float64Array(1024), yawSin = new Float64Array(1024);
    for (var yv = 0; yv < 1024; yv++) { yawCos[yv] = Math.cos(yv * TWO_PI / 1024); yawSin[yv] = Math.sin(yv * TWO_PI / 1024); }
    for (var c = 0; c < rp.cars.length; c++) {
      var car = rp.cars[c];
      if (car.pace) continue;
      var valid = car.valid, prog = car.prog, s = car.s, yaw = car.yaw, lat = car.lat;
      for (var i = 2; i < rp.frames; i += 2) {
        if (!valid[i] || !valid[i - 2] || !(prog[i] - prog[i - 2] > 2500)) continue;
        var b = Math.min(N - 1, Math.floor(s[i] / step));
        cs[b] += yawCos[yaw[i]];
        sn[b] += yawSin[yaw[i]];
        cnt[b]++;
        any = true;
        if (i % 8 === 0 && offN[b] < CAP) offs[b * CAP + offN[b]++] = lat[i];
      }
    }
    if (!any) throw new Error(NO_CARS);

    var head = new Float64Array(N), hasHead = new Uint8Array(N);
    for (var h = 0; h < N; h++) if (cnt[h]) { head[h] = Math.atan2(sn[h], cs[h]); hasHead[h] = 1; }
    var src = hasHead.slice();
    for (var hb = 0; hb < N; hb++) {
      if (src[hb]) continue;
      for (var d = 1; d < N; d++) {
        var ah = (hb + d) % N, bh = around(hb - d, N);
        if (src[ah]) { head[hb] = head[ah]; break; }
        if (src[bh]) { head[hb] = head[bh]; break; }
      }
    }

    var u = new Float64Array(N);
    u[0] = head[0];
    for (var ub = 1; ub < N; ub++) u[ub] = u[ub - 1] + wrap(head[ub] - head[ub - 1]);
    var turn = u[N - 1] + wrap(head[0] - head[N - 1]) - u[0];

    var sm = new Float64Array(N);
    for (var mb = 0; mb < N; mb++) {
      var sum = 0;
      for (var k = mb - 2; k <= mb + 2; k++) {
        if (k < 0) sum += u[k + N] - turn;
        else if (k >= N) sum += u[k - N] + turn;
        else sum += u[k];
      }
      sm[mb] = sum / 5;
    }

    var px = new Float64Array(N + 1), py = new Float64Array(N + 1);
    for (var pb = 0; pb < N; pb++) {
      px[pb + 1] = px[pb] + Math.cos(sm[pb]) * step / 1000;
      py[pb + 1] = py[pb] + Math.sin(sm[pb]) * step / 1000;
    }
    var X = new Float64Array(N), Y = new Float64Array(N);
    for (var xb = 0; xb < N; xb++) {
      X[xb] = px[xb] - px[N] * xb / N;
      Y[xb] = py[xb] - py[N] * xb / N;
    }
    var H = new Float64Array(N);
    for (var hh = 0; hh < N; hh++) {
      var nx = (hh + 1) % N, pv = around(hh - 1, N);
      H[hh] = Math.atan2(Y[nx] - Y[pv], X[nx] - X[pv]);
    }

    var low = new Float64Array(N), high = new Float64Array(N), hasEdge = new Uint8Array(N);
    var anyEdge = false;
    for (var eb = 0; eb < N; eb++) {
      if (offN[eb] < 10) continue;
      // The samples at those places in sorted order, without sorting them.
      var lo0 = eb * CAP, hi0 = lo0 + offN[eb] - 1;
      var kLow = lo0 + Math.floor(offN[eb] * 0.01), kHigh = lo0 + Math.floor(offN[eb] * 0.99);
      low[eb] = selectNth(offs, lo0, hi0, kLow) / 1000;
      // Everything after kLow is now at least as large as it.
      high[eb] = selectNth(offs, kLow, hi0, kHigh) / 1000;
      hasEdge[eb] = 1;
      anyEdge = true;
    }
    var edgeL = null, edgeR = null;
    if (anyEdge) {
      var hasHigh = hasEdge.slice();
      nearestFill(low, hasEdge, N);
      nearestFill(high, hasHigh, N);
      var low2 = new Float64Array(N), high2 = new Float64Array(N);
      for (var wb = 0; wb < N; wb++) {
        var mn = Infinity, mx = -Infinity;
        for (var o = -6; o <= 6; o++) {
          var ob = around(wb + o, N);
          if (low[ob] < mn) mn = low[ob];
          if (high[ob] > mx) mx = high[ob];
        }
        low2[wb] = mn;
        high2[wb] = mx;
      }
      edgeL = new Float64Array(N);
      edgeR = new Float64Array(N);
      for (var gb = 0; gb < N; gb++) {
        var sl = 0, sr = 0;
        for (var go = -6; go <= 6; go++) {
          var gi = around(gb + go, N);
          sl += high2[gi];
          sr += low2[gi];
        }
        edgeL[gb] = Math.min(sl / 13 + 1.5, 40);
        edgeR[gb] = Math.max(sr / 13 - 1.5, -40);
      }
    }

    var sfs = [];
    for (var fc = 0; fc < rp.cars.length; fc++) {
      var lc = rp.cars[fc];
      for (var j = 1; j < lc.lapTimes.length; j++) {
        var f = frameAtMs(rp, lc.lapTimes[j]);
        if (f >= 0 && lc.valid[f]) sfs.push(lc.s[f]);
      }
    }
    sfs.sort(function (p, q) { return p - q; });
    var sf = sfs.length ? sfs[Math.floor(sfs.length / 2)] : 0;

    return { N: N, step: step, X: X, Y: Y, H: H, edgeL: edgeL, edgeR: edgeR, sf: sf, turn: turn };
  }

  function trackPoint(track, s, lat) {
    var N = track.N, L = N * track.step;
    s = ((s % L) + L) % L;
    var q = s / track.step;
    var fq = Math.floor(q);
    var b = around(fq, N), b1 = (b + 1) % N;
    var t = q - fq;
    var x = track.X[b] + (track.X[b1] - track.X[b]) * t;
    var y = track.Y[b] + (track.Y[b1] - track.Y[b]) * t;
    var h = track.H[b] + wrap(track.H[b1] - track.H[b]) * t;
    var l = lat / 1000;
    return { x: x - Math.sin(h) * l, y: y + Math.cos(h) * l, h: h };
  }

  // ---------------------------------------------------------------- incidents

  function label(car) { return '#' + car.number + ' ' + car.name; }

  function findIncidents(rp) {
    var tr = rp.track, N = tr.N, step = tr.step, F = rp.frames;
    var Lm = rp.lapLength / 1000, L = rp.lapLength;
    var greenF = rp.greenMs === null ? -1 : frameAt(rp, rp.greenMs);
    var byId = new Map();
    for (var c = 0; c < rp.cars.length; c++) byId.set(rp.cars[c].id, rp.cars[c]);
    function binOf(s) {
      // A distance inside the lap needs no taking around it.
      var b = Math.floor((s >= 0 && s < L ? s : ((s % L) + L) % L) / step);
      return b >= 0 && b < N ? b : around(b, N);
    }
    function ahead(a, b, f) {
      var d = (b.s[f] - a.s[f]) / 1000;
      return d - Math.round(d / Lm) * Lm;
    }
    var rear = new Set();
    var made = [];

    // Contact, wall and hit.
    var contactFrames = new Map();
    for (var q = 0; q < rp.contacts.length; q++) {
      var cr = rp.contacts[q];
      if (!contactFrames.has(cr.id)) contactFrames.set(cr.id, []);
      contactFrames.get(cr.id).push(cr.f);
    }
    function contactNear(id, f) {
      var list = contactFrames.get(id);
      if (!list) return false;
      var lo = 0, hi = list.length;
      while (lo < hi) { var mid = (lo + hi) >> 1; if (list[mid] < f - 3) lo = mid + 1; else hi = mid; }
      return lo < list.length && list[lo] <= f + 3;
    }
    var groups = new Map();
    for (var r = 0; r < rp.contacts.length; r++) {
      var rec = rp.contacts[r], f = rec.f;
      var car = byId.get(rec.id);
      if (!car || car.pace || !car.valid[f]) continue;
      var partner = null, pAlong = 0, pScore = Infinity;
      for (var o = 0; o < rp.cars.length; o++) {
        var other = rp.cars[o];
        if (other === car || !other.valid[f]) continue;
        var along = ahead(car, other, f);
        var across = (other.lat[f] - car.lat[f]) / 1000;
        if (Math.abs(along) > 6 || Math.abs(across) > 2.6) continue;
        var score = Math.sqrt(along * along + across * across) - (contactNear(other.id, f) ? 100 : 0);
        if (score < pScore) { pScore = score; partner = other; pAlong = along; }
      }
      var mid = false;
      if (!partner && tr.edgeL) {
        var eb = binOf(car.s[f]);
        var lat = car.lat[f] / 1000;
        mid = lat < tr.edgeL[eb] - 2.5 && lat > tr.edgeR[eb] + 2.5;
        if (mid && rec.v < HARD) continue;
      }
      var key = partner ? Math.min(car.id, partner.id) + '-' + Math.max(car.id, partner.id) : String(car.id);
      var g = groups.get(key);
      if (g && f - g.lastF < 108) {
        g.lastF = f;
        if (rec.v > g.inc.v) {
          g.inc.v = rec.v;
          if (g.inc.kind !== 'contact') g.inc.f = f;
        }
        continue;
      }
      var inc;
      if (partner) {
        var cars = [car.id, partner.id];
        var isRear = Math.abs(pAlong) >= 3.5;
        if (isRear && !(pAlong > 0)) cars = [partner.id, car.id];
        inc = { f: f, kind: 'contact', cars: cars, v: rec.v, text: '' };
        if (isRear) rear.add(inc);
      } else {
        inc = { f: f, kind: mid ? 'hit' : 'wall', cars: [car.id], v: rec.v, text: '' };
      }
      groups.set(key, { inc: inc, lastF: f });
      made.push(inc);
    }
    for (var t = 0; t < made.length; t++) {
      var m = made[t], A = label(byId.get(m.cars[0])), hard = m.v >= HARD;
      if (m.kind === 'hit') m.text = A + ' took a hard hit';
      else if (m.kind === 'wall') m.text = A + (m.v < 10 ? ' scraped the wall' : hard ? ' hit the wall hard' : ' hit the wall');
      else {
        var B = label(byId.get(m.cars[1]));
        m.text = rear.has(m) ? A + ' hit ' + B + ' from behind' + (hard ? ' (hard)' : '')
          : A + ' and ' + B + ' made ' + (hard ? 'hard ' : '') + 'side contact';
      }
    }

    // Spins.
    var deg = 180 / Math.PI, yawScale = TWO_PI / 1024;
    function endSpin(car, start, e, maxOff) {
      var outcome = 'stopped';
      var lim = Math.min(F, e + 180);
      for (var k = e; k < lim; k += 3) if (speedAt(car, k) > 60) { outcome = 'saved'; break; }
      if (outcome !== 'saved' && speedAt(car, Math.min(F - 1, e + 180)) > 5) outcome = 'kept going';
      var d = Math.round(maxOff);
      var words;
      if (d >= 90) words = outcome === 'stopped' ? 'spun' : 'spun and kept going';
      else words = 'got ' + d + '° sideways' + (outcome === 'saved' ? ', saved it' : outcome === 'stopped' ? ' and stopped' : '');
      made.push({ f: start, kind: 'spin', cars: [car.id], v: d, text: label(car) + ' ' + words });
    }
    for (var sc = 0; sc < rp.cars.length; sc++) {
      var scar = rp.cars[sc];
      if (scar.pace) continue;
      var spinning = false, sStart = 0, sMax = 0, sLast = 0;
      for (var i = 9; i < F; i += 3) {
        if (!scar.valid[i]) continue;
        var sp = speedAt(scar, i);
        var off = Math.abs(wrap(scar.yaw[i] * yawScale - tr.H[binOf(scar.s[i])])) * deg;
        if (!spinning) {
          if (sp > 40 && off > 25) { spinning = true; sStart = i; sMax = off; sLast = i; }
        } else if (off > 10 && sp > 5) {
          if (off > sMax) sMax = off;
          sLast = i;
        } else if (i - sLast > 36) {
          endSpin(scar, sStart, sLast, sMax);
          spinning = false;
        }
      }
      if (spinning) endSpin(scar, sStart, sLast, sMax);
    }

    // Cars out.
    var startFlags = new Map(), done = new Map();
    for (var fl = 0; fl < rp.flagChanges.length; fl++) {
      var ch = rp.flagChanges[fl];
      if (!startFlags.has(ch.id)) { startFlags.set(ch.id, ch.flags >>> 0); continue; }
      if (done.has(ch.id)) continue;
      if (((ch.flags >>> 0) & ~startFlags.get(ch.id) & 0xffff0000) !== 0) done.set(ch.id, ch.f);
    }
    var outF = new Map();
    for (var oc = 0; oc < rp.cars.length; oc++) {
      var ocar = rp.cars[oc];
      if (ocar.pace || ocar.green === null) continue;
      if (rp.raceLaps > 0 && ocar.lapTimes.length >= rp.raceLaps) continue;
      var of;
      if (done.has(ocar.id)) {
        var g0 = done.get(ocar.id);
        of = g0;
        while (of < F - 1 && of < g0 + 720 && speedAt(ocar, of) > 3) of += 3;
      } else {
        of = -1;
        for (var fm = F - 1; fm > greenF; fm -= 3) {
          if (ocar.valid[fm] && speedAt(ocar, fm) > 3) { of = fm; break; }
        }
        if (of < 0 || of > F - 360) continue;
      }
      var lap = 1;
      for (var lt = 0; lt < ocar.lapTimes.length; lt++) if (frameAt(rp, ocar.lapTimes[lt]) <= of) lap++;
      outF.set(ocar.id, of);
      made.push({ f: of, kind: 'out', cars: [ocar.id], v: lap, text: label(ocar) + ' out on lap ' + lap });
    }

    // Cautions: the pace car back on track after the green.
    var pace = null;
    for (var pc = 0; pc < rp.cars.length; pc++) if (rp.cars[pc].pace) { pace = rp.cars[pc]; break; }
    if (pace && greenF >= 0) {
      var runFrom = -1, given = false;
      for (var cf = greenF + 720; cf < F; cf += 9) {
        // A stretch counts once its moving samples span 180 frames.
        if (speedAt(pace, cf) > 30) {
          if (runFrom < 0) { runFrom = cf; given = false; }
          if (!given && cf - runFrom >= 180) { made.push(caution(runFrom)); given = true; }
        } else {
          runFrom = -1;
        }
      }
    }
    function caution(f0) { return { f: f0, kind: 'caution', cars: [pace.id], v: 0, text: 'Caution: the pace car is out' }; }

    var kept = made.filter(function (x) {
      return !(x.kind === 'wall' && x.v < 10 && outF.has(x.cars[0]) && x.f > outF.get(x.cars[0]));
    });
    kept.sort(function (a, b) { return a.f - b.f; });
    return kept;
  }

  var api = {
    parse: parse,
    trackPoint: trackPoint,
    frameAtMs: frameAtMs,
    FPS: FPS
  };
  root.NR2003Replay = api;
  if (typeof module === 'object' && module && module.exports) module.exports = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
