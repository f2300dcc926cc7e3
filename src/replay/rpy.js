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
  // A car's changes of distance are listed while they number at most one in
  // this many frames.
  var CHANGES_KEPT = 16;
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
      contacts: [], flagChanges: [], lastFlags: new Map(),
      // Per id, the frames where its distance changed, or null once there
      // are more than frames / CHANGES_KEPT.
      changes: []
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
    out.changes = st.changes;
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
  // distance so far.  The frames where a car's distance changes are kept
  // for the session-start search while they are few.
  function storeBlock(st, f0, n, maxS) {
    var live = st.live;
    for (var c = 0; c < live.length; c++) {
      var car = live[c], id = car.id;
      var j0 = car.first > f0 ? car.first - f0 : 0;
      var rowS = st.rowS, s = car.s, changes = st.changes[id];
      var j, k, v;
      if (changes === null) {
        for (j = j0, k = j0 * MAXC + id; j < n; j++, k += MAXC) {
          v = rowS[k];
          if (v > maxS) maxS = v;
          s[f0 + j] = v;
        }
      } else {
        // Distances are 24-bit: -1 starts the first run at the car's first frame.
        var last = f0 + j0 > car.first ? s[f0 + j0 - 1] : -1;
        for (j = j0, k = j0 * MAXC + id; j < n; j++, k += MAXC) {
          v = rowS[k];
          if (v > maxS) maxS = v;
          s[f0 + j] = v;
          if (v !== last) { changes.push(f0 + j); last = v; }
        }
        if (changes.length > st.frames / CHANGES_KEPT) st.changes[id] = null;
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
    st.changes[id] = [];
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

    searchSessionStart(rp, got.changes);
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

  // The bunching scores of `width` candidate counter values from cs0 on,
  // each summed event by event.  A distance repeated from the event before
  // (events of one car at one moment, a car standing still) reuses that
  // event's vector.  The candidates of one event land on frames next to each
  // other, so they are summed together.
  function sessionScores(rp, ev, cs0, width, need) {
    var c0 = rp.counter[0], n = rp.frames, L = rp.lapLength;
    var x = new Float64Array(width), y = new Float64Array(width), k = new Float64Array(width);
    var lastS = new Float64Array(width).fill(-1), cx = new Float64Array(width), cy = new Float64Array(width);
    for (var e = 0; e < ev.length; e++) {
      var t = ev[e].t, valid = ev[e].car.valid, s = ev[e].car.s;
      for (var q = 0; q < width; q++) {
        var i = Math.floor(t + (cs0 + q) - c0 + 0.5);
        if (i < 0 || i >= n || !valid[i]) continue;
        var sv = s[i];
        if (sv !== lastS[q]) { cx[q] = Math.cos(lapAngle(sv, L)); cy[q] = Math.sin(lapAngle(sv, L)); lastS[q] = sv; }
        x[q] += cx[q];
        y[q] += cy[q];
        k[q]++;
      }
    }
    var out = new Float64Array(width);
    for (var r = 0; r < width; r++) out[r] = k[r] >= need ? Math.sqrt(x[r] * x[r] + y[r] * y[r]) / k[r] : 0;
    return out;
  }

  var EPS = Math.pow(2, -53);

  // How many event terms the exact scores of the coarse candidates may sum:
  // enough for every ordinary race, and in proportion to the replay's size,
  // so that a replay whose candidates all score about the same (cars that
  // stand still, lap times piled up at one moment) cannot hold the page.
  function exactBudget(rp, ev) { return (1 << 18) + 32 * (rp.frames + ev.length); }

  // The whole search may cost this many times the replay's size (frames,
  // runs of the cars' distances and lap events) times its logarithm.  Of
  // what is left once the runs are read, with room kept for the single
  // steps, the approximate sums may take SUMS_SHARE; the exact scores and
  // the single steps then stop where the rest is spent.
  var SEARCH_BUDGET = 7;
  var SUMS_SHARE = 0.85;
  function leftOf(limit, work) { return limit.total - (work.steps - limit.from); }

  // Coarse candidates cs = lo + 8m.  Every candidate where fewer than `need`
  // events can land on a valid frame scores 0, so only the stretches of m
  // where enough can are scored: one by one where they are few, else by
  // bounds from parts of the events where the lap events come from cars
  // that drive (partSearch), else, or where the parts stop paying, by
  // approximate sums (boundedSearch).  Each road scores exactly every
  // candidate that may hold the best.
  function coarseSearch(rp, ev, lo, hi, need, work, changes, limit) {
    var c0 = rp.counter[0], n = rp.frames;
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
    var ranges = candidateRanges(spans, need);
    var total = 0;
    for (var g = 0; g < ranges.length; g++) { ranges[g].push(total); total += ranges[g][1] - ranges[g][0] + 1; }
    var groups = eventGroups(ev, spans);
    var counts = candidateCounts(groups, ranges, total);

    // The first candidate is always taken; later ones only when strictly better.
    var firstIn = ranges.length && ranges[0][0] === 0;
    var start = { best: firstIn ? -1 : 0, cs: lo };
    var scored = null;
    if (total * ev.length <= ONE_BY_ONE * (n + ev.length)) scored = allScores(rp, ev, spans, ranges, d0, work);
    else if (racing(ev, changes)) scored = partSearch(rp, ev, spans, groups, ranges, total, counts, d0, work);
    if (!scored) {
      // The approximate sums' budget counts from here.
      limit.from = work.steps;
      scored = boundedSearch(rp, ev, spans, groups, ranges, total, counts, d0, work, changes, limit);
    }
    for (var q = 0; q < scored.m.length; q++) {
      if (scored.score[q] > start.best) { start.best = scored.score[q]; start.cs = lo + 8 * scored.m[q]; }
    }
    if (start.best < 0) start.best = 0;
    return start;
  }

  // Candidates are scored one by one where that sums at most this many
  // terms per frame and lap event.
  var ONE_BY_ONE = 8;

  function allScores(rp, ev, spans, ranges, d0, work) {
    var out = { m: [], score: [] };
    for (var h = 0; h < ranges.length; h++) {
      for (var m = ranges[h][0]; m <= ranges[h][1]; m++) { out.m.push(m); out.score.push(candidateScore(rp, ev, spans, d0, m)); }
    }
    work.steps += out.m.length * ev.length;
    return out;
  }

  // Whether the lap events come mostly from cars that drive: cars whose
  // distance changes in more than one frame in CHANGES_KEPT (the reader
  // lists the changes of the others).
  function racing(ev, changes) {
    var listed = 0;
    for (var e = 0; e < ev.length; e++) if (changes[ev[e].car.id]) listed++;
    return 8 * listed <= ev.length;
  }

  // Every range candidate gets an approximate score with a bound on its
  // error; only candidates whose scores may reach the best can hold it, and
  // only those are scored exactly.  Gives the scored candidates in
  // candidate order ({ m, score }).
  function boundedSearch(rp, ev, spans, groups, ranges, total, counts, d0, work, changes, limit) {
    var approx = approxSums(rp, groups, ranges, d0, total, counts, work, changes, limit);
    // A candidate can hold the exact best only when its score's upper bound
    // reaches the highest lower bound of any; the exact scores' own
    // rounding (sums of up to ev.length terms) counts on both sides.
    var exactErr = 8 * ev.length * EPS;
    var sc = new Float64Array(total), up = new Float64Array(total);
    var floor = -Infinity;
    for (var ai = 0; ai < total; ai++) {
      sc[ai] = Math.sqrt(approx.xy[2 * ai] * approx.xy[2 * ai] + approx.xy[2 * ai + 1] * approx.xy[2 * ai + 1]) / counts[ai];
      var e1 = approx.err[ai] / counts[ai] + exactErr;
      up[ai] = sc[ai] + e1;
      if (sc[ai] - e1 > floor) floor = sc[ai] - e1;
    }
    var near = [], nearScore = [], nearUp = [];
    for (var w = 0; w < ranges.length; w++) {
      for (var mi = ranges[w][0], pi = ranges[w][2]; mi <= ranges[w][1]; mi++, pi++) {
        if (up[pi] >= floor) { near.push(mi); nearScore.push(sc[pi]); nearUp.push(up[pi]); }
      }
    }

    return exactScores(rp, ev, spans, groups, d0, near, nearScore, nearUp, work, limit);
  }

  // The stretches [m0, m1] of candidates where at least `need` spans meet.
  function candidateRanges(spans, need) {
    var used = 0, sp0;
    for (sp0 = 0; sp0 < spans.length; sp0++) if (spans[sp0].a <= spans[sp0].b) used++;
    // Typed arrays sort by value.
    var starts = new Float64Array(used), stops = new Float64Array(used);
    for (sp0 = 0, used = 0; sp0 < spans.length; sp0++) {
      if (spans[sp0].a > spans[sp0].b) continue;
      starts[used] = spans[sp0].a;
      stops[used++] = spans[sp0].b + 1;
    }
    starts.sort();
    stops.sort();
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
    return ranges;
  }

  // Events of one car whose times round to the same frame land on one frame
  // for every candidate: one group per car and such frame, in the order of
  // its first event, with the number of events it stands for.  A car's
  // events are next to each other, so are its groups.
  function eventGroups(ev, spans) {
    var groups = [], car = null, at = null;
    for (var e = 0; e < ev.length; e++) {
      if (ev[e].car !== car) { car = ev[e].car; at = new Map(); }
      var sp = spans[e];
      var g = at.get(sp.r0);
      if (g === undefined) {
        at.set(sp.r0, groups.length);
        groups.push({ car: car, r0: sp.r0, a: sp.a, b: sp.b, w: 1, e0: e });
      } else {
        groups[g].w++;
      }
    }
    return groups;
  }

  // The first of the ranges (sorted, apart) that ends at m or later.
  function rangeFrom(ranges, m) {
    var lo = 0, hi = ranges.length;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (ranges[mid][1] < m) lo = mid + 1; else hi = mid;
    }
    return lo;
  }
  // How many range candidates lie below m.
  function rangeIndex(ranges, m) {
    var h = rangeFrom(ranges, m);
    if (h === ranges.length) return h ? ranges[h - 1][2] + ranges[h - 1][1] - ranges[h - 1][0] + 1 : 0;
    return ranges[h][2] + (m > ranges[h][0] ? m - ranges[h][0] : 0);
  }

  // How many events land on a valid frame, per range candidate.
  function candidateCounts(groups, ranges, total) {
    var dk = new Int32Array(total + 1);
    for (var g = 0; g < groups.length; g++) {
      var gr = groups[g];
      if (gr.a > gr.b) continue;
      dk[rangeIndex(ranges, gr.a)] += gr.w;
      dk[rangeIndex(ranges, gr.b + 1)] -= gr.w;
    }
    for (var acc = 0, z = 0; z < total; z++) { acc += dk[z]; dk[z] = acc; }
    return dk;
  }

  // The exact scores of the near candidates (in candidate order), each the
  // sum of its events' exact unit vectors in event order, as sessionScores
  // forms it.  When there are too many to score one by one within the
  // budget, candidates whose groups all land on the same distances share one
  // score (their sums are formed from the same terms in the same order, so
  // they are equal to the last bit).  When even those are too many, the
  // scores cannot be told apart at the approximation's precision, and the
  // budget chooses which to score (bestFirst).  `nearUp` bounds each near
  // candidate's exact score from above.
  function exactScores(rp, ev, spans, groups, d0, near, nearScore, nearUp, work, limit) {
    var budget = Math.min(exactBudget(rp, ev), Math.max(ev.length, leftOf(limit, work) - limit.reserve));
    var out = { m: near, score: new Float64Array(near.length) };
    var q;
    if (near.length * ev.length <= budget) {
      for (q = 0; q < near.length; q++) out.score[q] = candidateScore(rp, ev, spans, d0, near[q]);
      work.steps += near.length * ev.length;
      return out;
    }
    var items = near, score = nearScore, up = nearUp;
    if (near.length * groups.length <= budget) {
      var shared = sameLandings(groups, d0, near);
      work.steps += near.length * groups.length;
      budget -= near.length * groups.length;
      if (shared.reps.length * ev.length <= budget) {
        var repScore = new Float64Array(shared.reps.length);
        for (q = 0; q < shared.reps.length; q++) repScore[q] = candidateScore(rp, ev, spans, d0, shared.reps[q]);
        for (q = 0; q < near.length; q++) out.score[q] = repScore[shared.which[q]];
        work.steps += shared.reps.length * ev.length;
        return out;
      }
      // One item a class: its first candidate, its highest scores.
      items = shared.reps;
      score = new Float64Array(items.length).fill(-Infinity);
      up = new Float64Array(items.length).fill(-Infinity);
      for (q = 0; q < near.length; q++) {
        var k = shared.which[q];
        if (nearScore[q] > score[k]) score[k] = nearScore[q];
        if (nearUp[q] > up[k]) up[k] = nearUp[q];
      }
    }
    return bestFirst(rp, ev, spans, d0, items, score, up, budget, work);
  }

  // Within the budget: first the candidate of the highest approximate score
  // (the earliest of equal ones), for a best score found; then, in candidate
  // order, every one whose exact score may still reach the best so far, so
  // that of candidates that cannot be told apart the earliest are scored
  // before the budget runs out.  Gives the scored candidates in candidate
  // order.
  function bestFirst(rp, ev, spans, d0, items, score, up, budget, work) {
    var each = ev.length, left = Math.max(each, budget);
    var got = new Float64Array(items.length).fill(NaN), best, j, top = 0;
    for (j = 1; j < items.length; j++) if (score[j] > score[top]) top = j;
    got[top] = best = candidateScore(rp, ev, spans, d0, items[top]);
    left -= each;
    for (j = 0; j < items.length && left >= each; j++) {
      if (got[j] === got[j] || up[j] < best) continue;
      got[j] = candidateScore(rp, ev, spans, d0, items[j]);
      if (got[j] > best) best = got[j];
      left -= each;
    }
    var out = { m: [], score: [] };
    for (j = 0; j < items.length; j++) {
      if (got[j] === got[j]) { out.m.push(items[j]); out.score.push(got[j]); }
    }
    work.steps += out.m.length * each;
    return out;
  }

  // The candidates of `ms` sorted into classes whose groups land, one by
  // one, on the same distances (or all outside the recording): `reps` the
  // first candidate of each class, `which` each candidate's class.
  function sameLandings(groups, d0, ms) {
    var G = groups.length;
    function landing(g, m) {
      var gr = groups[g];
      return m < gr.a || m > gr.b ? -1 : gr.car.s[d0 + gr.r0 + 8 * m];
    }
    function same(m1, m2) {
      for (var g = 0; g < G; g++) if (landing(g, m1) !== landing(g, m2)) return false;
      return true;
    }
    var reps = [], which = new Int32Array(ms.length), byHash = new Map();
    for (var q = 0; q < ms.length; q++) {
      var h = 0x811c9dc5;
      for (var g = 0; g < G; g++) h = Math.imul(h ^ landing(g, ms[q]), 16777619);
      var list = byHash.get(h);
      if (!list) byHash.set(h, list = []);
      var cls = -1;
      for (var j = 0; j < list.length && cls < 0; j++) if (same(reps[list[j]], ms[q])) cls = list[j];
      if (cls < 0) { cls = reps.length; reps.push(ms[q]); list.push(cls); }
      which[q] = cls;
    }
    return { reps: reps, which: which };
  }

  // One coarse candidate's exact score: the sum of the events' exact unit
  // vectors in event order, formed as sessionScores forms it.
  function candidateScore(rp, ev, spans, d0, m) {
    var L = rp.lapLength, x = 0, y = 0, k = 0, lastS = -1, cx = 0, cy = 0;
    for (var e = 0; e < ev.length; e++) {
      var sp = spans[e];
      if (m < sp.a || m > sp.b) continue;
      var sv = ev[e].car.s[d0 + sp.r0 + 8 * m];
      if (sv !== lastS) { cx = Math.cos(lapAngle(sv, L)); cy = Math.sin(lapAngle(sv, L)); lastS = sv; }
      x += cx;
      y += cy;
      k++;
    }
    return Math.sqrt(x * x + y * y) / k;
  }

  // ---- bounds from a part of the events
  //
  // For any part S of the events that land at a candidate, k of them in
  // all, |sum over all| <= |sum over S| + (k - k_S): the candidate's score
  // is at most 1 - (k_S - |sum over S|) / k.  In a race the best scores lie
  // close to 1, and a few events already bound almost every other
  // candidate far below them.  So all candidates are bounded by a part of
  // the groups, a few of the best by that part are scored exactly, and the
  // candidates whose bound falls short of the best score found are dropped;
  // the rest are bounded again by four times as many groups.  Those left
  // are taken one by one: bounded besides by the groups that lay furthest
  // off at the one before, then by parts of their own, four times larger
  // each, and scored exactly where even a part of half the events leaves
  // their bound at the best score.  Every candidate that may hold the best
  // is scored, so the search finds what the plain one finds.

  // Groups in the first part, and how much larger each next part is.
  var PART_FIRST = 8;
  var PART_GROWTH = 4;
  // The candidates best by the first part are raced for a best score found
  // early, which drops the most: each round sums them over a part four
  // times larger and keeps the best quarter by that, down to the few that
  // are scored exactly.  Later parts score their best one when it may raise
  // the best score.
  var PROBES = 256;
  var PICKS = 2;
  // Groups that bound each of the candidates taken one by one besides
  // its part.
  var WITNESSES = 8;
  // The parts are summed for all live candidates at once while the next
  // adds at most this many groups; beyond, the candidates are taken one by
  // one (neighbours that lie off the same way are dropped by the same few
  // groups, where a larger part for all would sum many).
  var BULK_PART = 24;
  // The parts may cost this many terms per frame and lap event before the
  // search gives them up for the approximate sums.
  var PART_BUDGET = 16;
  // The parts' unit vectors: a table of 2^PART_TABLE_BITS angles, turned
  // on by the rest of the angle d (below 2π / 4096) as by cos d = 1 - d²/2
  // and sin d = d, which lie within d³/6 (6e-10) of the true values; with
  // the roundings of the table and of the exact scores' own angles, a
  // vector lies within this of the exact score's.
  var PART_TABLE_BITS = 12;
  var PART_TERM_ERR = 1e-9;

  function partTable() {
    var T = 1 << PART_TABLE_BITS, tab = new Float64Array(2 * T);
    for (var j = 0; j < T; j++) { tab[2 * j] = Math.cos(j * TWO_PI / T); tab[2 * j + 1] = Math.sin(j * TWO_PI / T); }
    return tab;
  }

  // The groups in an order that spreads every part over the cars and the
  // race: steps of about G / φ² (the golden section), prime to G so that
  // each group comes once.
  function spreadOrder(G) {
    var step = Math.max(1, Math.round(G * 0.381966));
    while (gcd(step, G) !== 1) step++;
    var order = new Int32Array(G);
    for (var j = 0, x = 0; j < G; j++, x = (x + step) % G) order[j] = x;
    return order;
  }
  function gcd(a, b) { while (b) { var t = a % b; a = b; b = t; } return a; }

  // The order in which the groups join the parts: every other one from
  // the spread order, the others the groups whose laps stand out most.
  // Where cars lap alike (a field that runs nose to tail at one pace), a
  // wrong session start moves every car by the same distance, and only the
  // laps whose time is unlike the car's others (the start, a caution, a
  // stop, the last lap) tell it from the right one.  An event stands out by
  // how far its own lap and the next one lie from the car's median lap time.
  var ODD_CAP = (1 << 20) - 1;
  function partOrder(ev, groups) {
    var G = groups.length, spread = spreadOrder(G), odd = new Float64Array(ev.length), e, j;
    for (e = 0; e < ev.length;) {
      var lt = ev[e].car.lapTimes, laps = new Float64Array(lt.length - 1);
      for (j = 1; j < lt.length; j++) laps[j - 1] = lt[j] - lt[j - 1];
      var med = laps.slice().sort()[laps.length >> 1];
      for (j = 1; j < lt.length; j++, e++) {
        odd[e] = Math.max(Math.abs(laps[j - 1] - med), j + 1 < lt.length ? Math.abs(laps[j] - med) : Infinity);
      }
    }
    // Most odd first, of equal ones the first group: keys of the oddness
    // (whole ms, at most about 17 minutes told apart) above the group's
    // index, sorted as numbers.
    var keys = new Float64Array(G), byOdd = new Int32Array(G), g;
    for (g = 0; g < G; g++) keys[g] = (ODD_CAP - Math.min(ODD_CAP, Math.round(odd[groups[g].e0]))) * 4294967296 + g;
    keys.sort();
    for (g = 0; g < G; g++) byOdd[g] = keys[g] % 4294967296;
    var order = new Int32Array(G), taken = new Uint8Array(G), a = 0, b = 0;
    for (j = 0; j < G; j++) {
      var from = j & 1 ? byOdd : spread, at = j & 1 ? b : a;
      while (taken[from[at]]) at++;
      order[j] = from[at];
      taken[from[at]] = 1;
      if (j & 1) b = at + 1; else a = at + 1;
    }
    return order;
  }

  // The first of `n` sorted values of `arr` that is at least v.
  function lowerBound(arr, n, v) {
    var lo = 0, hi = n;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (arr[mid] < v) lo = mid + 1; else hi = mid;
    }
    return lo;
  }

  // Adds group gr's vector (times its weight) and its weight at each of
  // the candidates ms[from] to ms[to - 1] that it reaches into out (x, y, k)
  // at the same index; `sorted`: ms rises, so that those the group reaches
  // end at the first past its last.  Gives the terms it visited.  The hot
  // loops of the search are small functions called many times, which the
  // script engine compiles early.
  function addGroup(ps, gr, ms, from, to, sorted, out) {
    var a = gr.a, b = gr.b, s = gr.car.s, base = ps.d0 + gr.r0, w = gr.w;
    var ox = out.x, oy = out.y, ok = out.k, tab = ps.tab, toT = ps.toT, rest = ps.rest, q = from;
    for (; q < to; q++) {
      var m = ms[q];
      if (m < a) continue;
      if (m > b) { if (sorted) break; continue; }
      // Distances lie below the lap length: u below the table's size.
      var u = s[base + 8 * m] * toT, i = u | 0, d = (u - i) * rest, cd = 1 - d * d * 0.5;
      var c = tab[2 * i], sn = tab[2 * i + 1];
      ox[q] += w * (c * cd - sn * d);
      oy[q] += w * (sn * cd + c * d);
      ok[q] += w;
    }
    return q - from + 1;
  }

  // The sums of the groups order[from] to order[to - 1] at the live
  // candidates 0 to n - 1 (sorted), into out at their live index.
  function addLive(ps, order, from, to, n, out) {
    var terms = 0;
    for (var j = from; j < to; j++) {
      var gr = ps.groups[order[j]];
      if (gr.a <= gr.b) terms += addGroup(ps, gr, ps.am, lowerBound(ps.am, n, gr.a), n, true, out);
    }
    return terms;
  }

  // The same sums at the candidates m of ms[0] to ms[nm - 1], into out at
  // their index in ms.
  function addListed(ps, order, from, to, ms, nm, out) {
    for (var j = from; j < to; j++) addGroup(ps, ps.groups[order[j]], ms, 0, nm, false, out);
    return (to - from) * nm;
  }

  // Group gr's vector at candidate m, by the same table, into v (x, y);
  // false where the group does not land.
  function groupVector(ps, gr, m, v) {
    if (m < gr.a || m > gr.b) return false;
    var u = gr.car.s[ps.d0 + gr.r0 + 8 * m] * ps.toT, i = u | 0, d = (u - i) * ps.rest, cd = 1 - d * d * 0.5;
    var c = ps.tab[2 * i], sn = ps.tab[2 * i + 1];
    v[0] = c * cd - sn * d;
    v[1] = sn * cd + c * d;
    return true;
  }

  function sums(n) { return { x: new Float64Array(n), y: new Float64Array(n), k: new Float64Array(n) }; }

  // The live candidates whose part sums are longest (a longer sum where
  // more of the part lands: at the session start of a race nearly every
  // lap event lands, and lands at one spot), at most `want` of them, in
  // candidate order.
  function bestByPart(live, n, want) {
    var x = live.x, y = live.y, k = live.k, z, out = [];
    if (want === 1) {
      var top = -1, topLen = -1;
      for (z = 0; z < n; z++) {
        var l = k[z] > 0 ? Math.sqrt(x[z] * x[z] + y[z] * y[z]) : -1;
        if (l > topLen) { topLen = l; top = z; }
      }
      if (top >= 0) out.push(top);
      return out;
    }
    var len = new Float64Array(n);
    for (z = 0; z < n; z++) len[z] = k[z] > 0 ? Math.sqrt(x[z] * x[z] + y[z] * y[z]) : -1;
    if (n <= want) {
      for (z = 0; z < n; z++) if (len[z] >= 0) out.push(z);
      return out;
    }
    var cut = selectNth(len.slice(), 0, n - 1, n - want), over = 0;
    for (z = 0; z < n; z++) if (len[z] > cut) over++;
    for (z = 0, want -= over; z < n; z++) {
      if (len[z] < 0 || len[z] < cut) continue;
      if (len[z] === cut) { if (want <= 0) continue; want--; }
      out.push(z);
    }
    return out;
  }

  // The race of the first part's best (live indices `zs`, summed over the
  // first `size` groups): gives their m in the order of the last round,
  // best first.
  function probeBest(ps, live, zs, size, E, work) {
    var G = ps.groups.length, n = zs.length, pr = sums(n), ms = new Int32Array(n), q;
    for (q = 0; q < n; q++) { ms[q] = ps.am[zs[q]]; pr.x[q] = live.x[zs[q]]; pr.y[q] = live.y[zs[q]]; pr.k[q] = live.k[zs[q]]; }
    var len = function (i) { return Math.sqrt(pr.x[i] * pr.x[i] + pr.y[i] * pr.y[i]); };
    // Longest sums first (of equal ones the earliest candidate).
    function rank() {
      var idx = [];
      for (var i = 0; i < n; i++) idx.push(i);
      idx.sort(function (i1, i2) { return len(i2) - len(i1) || ms[i1] - ms[i2]; });
      [pr.x, pr.y, pr.k, ms].forEach(function (arr) {
        var was = arr.slice(0, n);
        for (var j = 0; j < n; j++) arr[j] = was[idx[j]];
      });
      work.steps += n;
    }
    rank();
    for (var from = size; n > PICKS && from < G && 2 * from < E;) {
      var to = Math.min(G, from * PART_GROWTH);
      work.steps += addListed(ps, ps.order, from, to, ms, n, pr);
      from = to;
      rank();
      n = Math.max(PICKS, Math.ceil(n / PART_GROWTH));
    }
    return ms.subarray(0, n);
  }

  // The groups order[from] to order[to - 1] that lie furthest at candidate
  // m from the direction (x, y): at most wit.length of them, into wit;
  // gives how many.
  function witnesses(ps, from, to, m, x, y, wit) {
    var len = Math.sqrt(x * x + y * y), ux = x / len, uy = y / len, v = ps.v;
    var W = wit.length, nw = 0, off = ps.off, t;
    for (var j = from; j < to; j++) {
      var g = ps.order[j];
      if (!groupVector(ps, ps.groups[g], m, v)) continue;
      var d = 1 - (v[0] * ux + v[1] * uy);
      if (nw === W && d <= off[W - 1]) continue;
      for (t = nw < W ? nw++ : W - 1; t > 0 && off[t - 1] < d; t--) { off[t] = off[t - 1]; wit[t] = wit[t - 1]; }
      off[t] = d;
      wit[t] = g;
    }
    return nw;
  }

  // How far the sum of a candidate's part (x, y, weight k) and the
  // witnesses wit[0] to wit[nw - 1] falls short of its weight.
  function witnessDeficit(ps, wit, nw, m, x, y, k) {
    var v = ps.v;
    for (var t = 0; t < nw; t++) {
      var gr = ps.groups[wit[t]];
      if (!groupVector(ps, gr, m, v)) continue;
      x += gr.w * v[0];
      y += gr.w * v[1];
      k += gr.w;
    }
    return k - Math.sqrt(x * x + y * y);
  }

  // Keeps the live candidates (0 to n - 1, not scored) whose bound reaches
  // `floor`, in order; gives how many.
  function keepLive(live, am, ap, n, counts, floor) {
    var sx = live.x, sy = live.y, sk = live.k, kept = 0;
    for (var z = 0; z < n; z++) {
      if (sk[z] < 0 || 1 - (sk[z] - Math.sqrt(sx[z] * sx[z] + sy[z] * sy[z])) / counts[ap[z]] < floor) continue;
      am[kept] = am[z]; ap[kept] = ap[z]; sx[kept] = sx[z]; sy[kept] = sy[z]; sk[kept] = sk[z];
      kept++;
    }
    return kept;
  }

  // Gives the scored candidates in candidate order ({ m, score }), among
  // them every one that may hold the best score, or null when the parts
  // stop paying (the scores lie far from 1, as where cars stand) and the
  // approximate sums are to take over.
  function partSearch(rp, ev, spans, groups, ranges, total, counts, d0, work) {
    var G = groups.length, E = ev.length;
    var cap = work.steps + PART_BUDGET * (rp.frames + E);
    // Rounding of the parts' sums and of the exact scores, both ways, and
    // the parts' vectors.
    var margin = 16 * (E + 1) * EPS + PART_TERM_ERR;
    // The live candidates, in candidate order: m, range index, part sums
    // (a weight of -1 marks one scored exactly).
    var n = total, am = new Int32Array(n), ap = new Int32Array(n), z, t;
    for (var h = 0, q = 0; h < ranges.length; h++) {
      for (var m = ranges[h][0], p = ranges[h][2]; m <= ranges[h][1]; m++, p++, q++) { am[q] = m; ap[q] = p; }
    }
    var ps = {
      groups: groups, order: partOrder(ev, groups), d0: d0, am: am,
      tab: partTable(), toT: (1 << PART_TABLE_BITS) / rp.lapLength, rest: TWO_PI / (1 << PART_TABLE_BITS),
      v: new Float64Array(2), off: new Float64Array(WITNESSES)
    };
    var live = sums(n), sx = live.x, sy = live.y, sk = live.k;
    var scoredM = [], scoredS = [], floor = -Infinity;
    function scored(mm, sc) {
      scoredM.push(mm);
      scoredS.push(sc);
      if (sc > floor) floor = sc;
    }
    // `done`: the groups summed so far, order[0] to order[done - 1].
    var done = 0, next;
    for (var size = Math.min(G, PART_FIRST, Math.floor(E / 3)); n > 0 && size >= 4; size = next) {
      var first = done === 0;
      work.steps += addLive(ps, ps.order, done, size, n, live);
      done = size;
      var top = bestByPart(live, n, first ? PROBES : 1), picks = [];
      work.steps += n;
      if (first) {
        var raced = probeBest(ps, live, top, size, E, work);
        for (t = 0; t < Math.min(PICKS, raced.length); t++) picks.push(lowerBound(am, n, raced[t]));
      } else if (top.length && Math.sqrt(sx[top[0]] * sx[top[0]] + sy[top[0]] * sy[top[0]]) / sk[top[0]] > floor) {
        picks.push(top[0]);
      }
      for (t = 0; t < picks.length; t++) {
        scored(am[picks[t]], candidateScore(rp, ev, spans, d0, am[picks[t]]));
        work.steps += E;
        sk[picks[t]] = -1;
      }
      work.steps += n;
      n = keepLive(live, am, ap, n, counts, floor - margin);
      // On to the last candidates one by one once the next part would
      // hold half the events or more, or cost more per candidate than
      // BULK_PART groups.
      next = Math.min(G, size * PART_GROWTH);
      if (n <= PICKS || 2 * next >= E || next - size > BULK_PART) break;
      // Not worth going on when the part that can drop the candidates far
      // from the best would pass the budget: their bounds fall by about the
      // part's weight, and the best score lets them fall by 1 - best of
      // their own weight.
      var needed = Math.min(G, Math.max(next, 3 * (1 - floor) * G));
      if (work.steps + n * (needed - size) > cap) return null;
    }
    // The last live candidates, in candidate order.  Each is bounded first
    // by its part and the witnesses found at the one before (a wrong start
    // that puts some cars off the spot does so at its neighbours too); where
    // that bound reaches the best score, by parts of its own, each four
    // times larger, the deepest giving the witnesses for the next ones; and
    // where even the part of half the events reaches it, it is scored
    // exactly.
    var wit = new Int32Array(WITNESSES), nw = 0, one = sums(1), ms1 = new Int32Array(1);
    for (z = 0; z < n; z++) {
      var mz = am[z], count = counts[ap[z]];
      if (nw) {
        work.steps += nw;
        if (1 - witnessDeficit(ps, wit, nw, mz, sx[z], sy[z], sk[z]) / count < floor - margin) continue;
      }
      // Its own parts (below twice the events), its witnesses and its
      // exact score.
      if (work.steps + 3 * E + G > cap) return null;
      one.x[0] = sx[z]; one.y[0] = sy[z]; one.k[0] = sk[z]; ms1[0] = mz;
      var deep = done, dropped = false;
      while (!dropped && 2 * deep < E && deep < G) {
        var to = Math.min(G, Math.max(PART_FIRST, deep * PART_GROWTH));
        work.steps += addListed(ps, ps.order, deep, to, ms1, 1, one);
        deep = to;
        dropped = 1 - (one.k[0] - Math.sqrt(one.x[0] * one.x[0] + one.y[0] * one.y[0])) / count < floor - margin;
      }
      // With no deeper part, the witnesses come from all the groups left.
      var upTo = deep > done ? deep : G;
      nw = witnesses(ps, done, upTo, mz, one.x[0], one.y[0], wit);
      work.steps += upTo - done;
      if (dropped) continue;
      scored(mz, candidateScore(rp, ev, spans, d0, mz));
      work.steps += E;
    }
    var idx = scoredM.map(function (_, i) { return i; }).sort(function (i1, i2) { return scoredM[i1] - scoredM[i2]; });
    return { m: idx.map(function (i) { return scoredM[i]; }), score: idx.map(function (i) { return scoredS[i]; }) };
  }

  // ---- approximate sums, car by car
  //
  // A car's distance is piecewise constant: it changes only where the file
  // gives the car a new state.  Over a run that lasts for many frames, every
  // candidate whose landing frame for a group lies in the run finds the same
  // vector, so the group adds that vector over a stretch of candidates: two
  // entries of a difference array, however long the run.  Where the runs are
  // short (a car driving), the group's vectors are added candidate by
  // candidate from a table.  A car whose runs are short and whose groups are
  // many is summed by transforms instead, when that costs less.  Every vector
  // is rounded to a multiple of 1/Q, so that the sums are of whole numbers
  // below 2^53 and exact in any order; what a vector may lie from the exact
  // one is counted per candidate.

  // Runs shorter than this are summed candidate by candidate.
  var LONG_RUN = 16;
  // How far a table vector can lie from the exact one: the nearest entry is
  // at most half a step of angle away (a chord no longer than that), with
  // room for the rounding of both.
  var UNIT_TABLE_BITS = 14;
  var UNIT_TABLE_ERR = Math.PI / (1 << UNIT_TABLE_BITS) + 1e-12;

  // The pieces of a car's frames from its first on: runs of LONG_RUN frames
  // or more (kind 1), and stretches of shorter runs (kind 0); `runs` how many
  // runs there are, `dense` the frames in stretches.  `listed`, when given,
  // holds the first frame of every run; else the distances are walked.
  function carPieces(car, n, listed) {
    var s = car.s, starts = [], kinds = [], runs = 0, dense = 0, from = -1;
    for (var i = car.first, r = 1; i < n; r++) {
      var j;
      if (listed) {
        j = r < listed.length ? listed[r] : n;
      } else {
        j = i + 1;
        while (j < n && s[j] === s[i]) j++;
      }
      runs++;
      if (j - i >= LONG_RUN) {
        if (from >= 0) { starts.push(from); kinds.push(0); dense += i - from; from = -1; }
        starts.push(i);
        kinds.push(1);
      } else if (from < 0) {
        from = i;
      }
      i = j;
    }
    if (from >= 0) { starts.push(from); kinds.push(0); dense += n - from; }
    return { starts: starts, kinds: kinds, runs: runs, dense: dense };
  }

  // The groups of each car, with its pieces and what each road would cost.
  function carPlans(rp, groups, blocks, d0, work, changes) {
    var n = rp.frames, plans = [];
    for (var g = 0; g < groups.length; g++) {
      var last = plans[plans.length - 1];
      if (last && last.car === groups[g].car) last.groups.push(groups[g]);
      else plans.push({ car: groups[g].car, groups: [groups[g]] });
    }
    var perBlock = 0;
    for (var b = 0; b < blocks.length; b++) perBlock += 2 * blocks[b].P * Math.log2(blocks[b].P) + blocks[b].K;
    for (var c = 0; c < plans.length; c++) {
      var pl = plans[c];
      var listed = changes[pl.car.id] || null;
      pl.pieces = carPieces(pl.car, n, listed);
      work.steps += listed ? listed.length : n - pl.car.first;
      // Each group visits every piece and adds a table vector for every
      // candidate that lands in a stretch.
      pl.sums = pl.groups.length * (pl.pieces.starts.length + 2 + Math.ceil(pl.pieces.dense / 8)) + pl.pieces.dense;
      var residues = new Set();
      pl.weight = 0;
      for (var j = 0; j < pl.groups.length; j++) { residues.add(residueOf(d0, pl.groups[j])); pl.weight += pl.groups[j].w; }
      pl.transforms = residues.size * perBlock;
    }
    return plans;
  }

  // The roads: transforms for the cars they make cheaper, when the savings
  // pay for the transforms back; sums for the others, as long as the budget
  // lasts: beyond it, the cars whose events cost the most each are left out
  // of the approximate sums, and their events count in full in the sums'
  // error.  Gives whether any car takes the transforms.
  function chooseRoads(plans, blocks, budget) {
    var back = 0, saved = 0, c;
    for (var b = 0; b < blocks.length; b++) back += blocks[b].P * Math.log2(blocks[b].P);
    for (c = 0; c < plans.length; c++) if (plans[c].transforms < plans[c].sums) saved += plans[c].sums - plans[c].transforms;
    var fft = saved > back;
    var spent = fft ? back : 0;
    for (c = 0; c < plans.length; c++) {
      plans[c].road = fft && plans[c].transforms < plans[c].sums ? 'fft' : 'sum';
      plans[c].cost = plans[c].road === 'fft' ? plans[c].transforms : plans[c].sums;
      spent += plans[c].cost;
    }
    if (spent > budget) {
      var each = function (p) { return p.cost / p.weight; };
      var order = plans.slice().sort(function (p, q) { return each(q) - each(p) || p.car.id - q.car.id; });
      for (c = 0; c < order.length && spent > budget; c++) { order[c].road = 'none'; spent -= order[c].cost; }
      fft = plans.some(function (p) { return p.road === 'fft'; });
    }
    return fft;
  }

  // Every range candidate's vector sum (x and y side by side) and a bound on
  // how far each lies from the exact sum of its events' unit vectors.
  function approxSums(rp, groups, ranges, d0, total, counts, work, changes, limit) {
    var n = rp.frames, K = Math.ceil(n / 8);
    var blocks = fftBlocks(ranges, K);
    var plans = carPlans(rp, groups, blocks, d0, work, changes);
    var size = n, weight = 0;
    for (var c = 0; c < plans.length; c++) size += plans[c].pieces.runs;
    for (var g = 0; g < groups.length; g++) weight += groups[g].w;
    size += weight;
    limit.total = SEARCH_BUDGET * size * Math.log2(size + 2);
    var fft = chooseRoads(plans, blocks, SUMS_SHARE * (leftOf(limit, work) - limit.reserve));

    // Whole multiples of 1/Q: every partial sum stays below 4 x weight x Q.
    var Q = Math.pow(2, Math.min(30, Math.floor(50 - Math.log2(weight + 1))));
    var acc = {
      Q: Q, K: K, d0: d0, ranges: ranges,
      direct: new Float64Array(2 * total), diff: new Float64Array(2 * total + 2),
      tabled: new Float64Array(total + 1), left: new Float64Array(total + 1),
      tab: null, uxy: null
    };
    for (c = 0; c < plans.length; c++) {
      var pl = plans[c];
      if (pl.road === 'sum') pieceSums(rp, pl, acc, work);
      else if (pl.road === 'none') leftOut(pl, acc, work);
    }
    var fxy = null, ferr = null;
    if (fft) {
      fxy = new Float64Array(2 * total);
      ferr = new Float64Array(total);
      fftSums(rp, plans.filter(function (p) { return p.road === 'fft'; }), ranges, blocks, d0, fxy, ferr, work);
    }

    var xy = new Float64Array(2 * total), err = new Float64Array(total);
    var qErr = Math.SQRT1_2 / Q;
    var sx = 0, sy = 0, st = 0, sl = 0;
    for (var p = 0; p < total; p++) {
      sx += acc.diff[2 * p];
      sy += acc.diff[2 * p + 1];
      st += acc.tabled[p];
      sl += acc.left[p];
      xy[2 * p] = (acc.direct[2 * p] + sx) / Q;
      xy[2 * p + 1] = (acc.direct[2 * p + 1] + sy) / Q;
      err[p] = counts[p] * (qErr + 4 * EPS) + st * UNIT_TABLE_ERR + sl;
      if (fxy) {
        xy[2 * p] += fxy[2 * p];
        xy[2 * p + 1] += fxy[2 * p + 1];
        err[p] += ferr[p];
      }
    }
    work.steps += total;
    return { xy: xy, err: err };
  }

  // The unit vectors of 2^UNIT_TABLE_BITS angles, in multiples of 1/Q.
  function unitTable(Q) {
    var T = 1 << UNIT_TABLE_BITS, tab = new Float64Array(2 * T);
    for (var j = 0; j < T; j++) {
      tab[2 * j] = Math.round(Math.cos(j * TWO_PI / T) * Q);
      tab[2 * j + 1] = Math.round(Math.sin(j * TWO_PI / T) * Q);
    }
    return tab;
  }

  // Where in the table vectors candidate m of a group finds its frame: at
  // the result + 2m, for m from `from` on.  The vectors are laid out by
  // frame index modulo 8, so that the frames of successive candidates (8
  // apart) lie next to each other.
  function spanBase(d0, K, r0, from) {
    var fi = d0 + r0 + 8 * from;
    return 2 * ((fi & 7) * K + (fi >> 3)) - 2 * from;
  }
  // One group's vectors, times its weight, into candidates m0 to m1 (sums at x0 + 2m).
  function addSpan(sxy, uxy, x0, base, w, m0, m1) {
    for (var x = x0 + 2 * m0, u = base + 2 * m0, xe = x0 + 2 * m1; x <= xe; x += 2, u += 2) {
      sxy[x] += w * uxy[u];
      sxy[x + 1] += w * uxy[u + 1];
    }
  }

  // The last piece that starts at frame f or before.
  function pieceAt(starts, f) {
    var lo = 0, hi = starts.length - 1;
    while (lo < hi) {
      var mid = (lo + hi + 1) >> 1;
      if (starts[mid] <= f) lo = mid; else hi = mid - 1;
    }
    return lo;
  }

  // One car's groups summed by its pieces.  A group lands on frame
  // base + 8m for candidate m, from its span's first candidate to its last.
  function pieceSums(rp, pl, acc, work) {
    var car = pl.car, s = car.s, n = rp.frames, L = rp.lapLength, Q = acc.Q, K = acc.K;
    var starts = pl.pieces.starts, kinds = pl.pieces.kinds, np = starts.length;
    var ranges = acc.ranges, diff = acc.diff, direct = acc.direct, tabled = acc.tabled;
    var vx = new Float64Array(np), vy = new Float64Array(np), p, f;
    for (p = 0; p < np; p++) {
      var end = p + 1 < np ? starts[p + 1] : n;
      if (kinds[p]) {
        vx[p] = Math.round(Math.cos(lapAngle(s[starts[p]], L)) * Q);
        vy[p] = Math.round(Math.sin(lapAngle(s[starts[p]], L)) * Q);
        continue;
      }
      if (!acc.uxy) { acc.uxy = new Float64Array(16 * K); acc.tab = unitTable(Q); }
      var uxy = acc.uxy, tab = acc.tab, T = 1 << UNIT_TABLE_BITS, toIdx = T / L;
      for (f = starts[p]; f < end; f++) {
        var ix = 2 * (Math.round(s[f] * toIdx) & (T - 1)), at = 2 * ((f & 7) * K + (f >> 3));
        uxy[at] = tab[ix];
        uxy[at + 1] = tab[ix + 1];
      }
    }
    work.steps += np + pl.pieces.dense;
    for (var g = 0; g < pl.groups.length; g++) {
      var gr = pl.groups[g];
      if (gr.a > gr.b) continue;
      var base = acc.d0 + gr.r0, w = gr.w, lastF = base + 8 * gr.b;
      var cx = 0, cy = 0, i;
      for (p = pieceAt(starts, base + 8 * gr.a); p < np && starts[p] <= lastF; p++) {
        var ms = Math.max(gr.a, Math.ceil((starts[p] - base) / 8));
        var me = Math.min(gr.b, Math.ceil(((p + 1 < np ? starts[p + 1] : n) - base) / 8) - 1);
        work.steps++;
        if (ms > me) continue;
        var nx = kinds[p] ? vx[p] : 0, ny = kinds[p] ? vy[p] : 0;
        i = rangeIndex(ranges, ms);
        if (nx !== cx || ny !== cy) {
          diff[2 * i] += w * (nx - cx);
          diff[2 * i + 1] += w * (ny - cy);
          cx = nx;
          cy = ny;
        }
        if (kinds[p]) continue;
        tabled[i] += w;
        tabled[rangeIndex(ranges, me + 1)] -= w;
        for (var h = rangeFrom(ranges, ms); h < ranges.length && ranges[h][0] <= me; h++) {
          var from = ms > ranges[h][0] ? ms : ranges[h][0], to = me < ranges[h][1] ? me : ranges[h][1];
          if (from > to) continue;
          addSpan(direct, acc.uxy, 2 * (ranges[h][2] - ranges[h][0]), spanBase(acc.d0, K, gr.r0, from), w, from, to);
          work.steps += to - from + 1;
        }
      }
      if (cx !== 0 || cy !== 0) {
        i = rangeIndex(ranges, gr.b + 1);
        diff[2 * i] -= w * cx;
        diff[2 * i + 1] -= w * cy;
      }
    }
  }

  // A car left out of the sums: each of its events may be anywhere.
  function leftOut(pl, acc, work) {
    for (var g = 0; g < pl.groups.length; g++) {
      var gr = pl.groups[g];
      if (gr.a > gr.b) continue;
      acc.left[rangeIndex(acc.ranges, gr.a)] += gr.w;
      acc.left[rangeIndex(acc.ranges, gr.b + 1)] -= gr.w;
    }
    work.steps += pl.groups.length;
  }

  // ---- the same sums by fast Fourier transforms
  //
  // Candidate m finds group g (of car c, frame d0 + r0 = 8β + q) at frame
  // 8(β + m) + q, so per car and residue q the sums are a correlation of the
  // groups' weights, placed at their β, with the car's unit vectors at the
  // frames 8j + q.  The range candidates are taken in blocks of nearby
  // candidates; per block, one transform of each car's and residue's weights
  // and vectors, their products added up, and one transform back.

  // Blocks of ranges, each spanning [mA, mB] of at most about 2K candidates.
  function fftBlocks(ranges, K) {
    var blocks = [];
    for (var h = 0; h < ranges.length; h++) {
      var last = blocks[blocks.length - 1];
      if (last && ranges[h][1] - last.mA < 2 * K) { last.mB = ranges[h][1]; last.h1 = h; continue; }
      blocks.push({ mA: ranges[h][0], mB: ranges[h][1], h0: h, h1: h, K: K });
    }
    for (var b = 0; b < blocks.length; b++) {
      var P = 2;
      while (P < K + blocks[b].mB - blocks[b].mA + 1) P *= 2;
      blocks[b].P = P;
    }
    return blocks;
  }

  function residueOf(d0, gr) { var f = d0 + gr.r0; return ((f % 8) + 8) % 8; }

  // The unit roots e^(2πit/P) for t below P/2, each computed on its own.
  function twiddles(P) {
    var tw = new Float64Array(P);
    for (var t = 0; t < P / 2; t++) { tw[2 * t] = Math.cos(TWO_PI * t / P); tw[2 * t + 1] = Math.sin(TWO_PI * t / P); }
    return tw;
  }

  // In-place radix-2 transform of re + i im (length a power of two, `tw`
  // its unit roots); the inverse without its division by the length.
  function fft(re, im, tw, inverse) {
    var P = re.length;
    for (var i = 1, j = 0; i < P; i++) {
      var bit = P >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) {
        var tr = re[i]; re[i] = re[j]; re[j] = tr;
        var tm = im[i]; im[i] = im[j]; im[j] = tm;
      }
    }
    var sign = inverse ? 1 : -1;
    for (var len = 2; len <= P; len *= 2) {
      var half = len >> 1, stride = P / len;
      for (var s = 0; s < P; s += len) {
        for (var k = 0; k < half; k++) {
          var wr = tw[2 * k * stride], wi = sign * tw[2 * k * stride + 1];
          var a = s + k, b = a + half;
          var xr = re[b] * wr - im[b] * wi, xi = re[b] * wi + im[b] * wr;
          re[b] = re[a] - xr; im[b] = im[a] - xi;
          re[a] += xr; im[a] += xi;
        }
      }
    }
  }

  // Every range candidate's vector sum by transforms, with exact unit
  // vectors.  The error of a sum computed this way is bounded by a small
  // multiple of log2 P times the unit round-off times the norms of what is
  // correlated (‖weights‖₂‖vectors‖₁ + 2‖weights‖₁‖vectors‖₂ per car and
  // residue, the weights' norms over the block); the bound taken here is
  // far above that: 80 log2 P times the round-off times those norms.
  // `plans` the cars to sum; the sums go to sxy, each candidate's bound to err.
  function fftSums(rp, plans, ranges, blocks, d0, sxy, err, work) {
    var n = rp.frames, L = rp.lapLength;
    for (var bi = 0; bi < blocks.length; bi++) {
      var bl = blocks[bi], P = bl.P, K = bl.K, mA = bl.mA, mB = bl.mB;
      var zr = new Float64Array(P), zi = new Float64Array(P);
      var ar = new Float64Array(P), ai = new Float64Array(P), vr = new Float64Array(P), vi = new Float64Array(P);
      var logP = Math.log2(P), norms = 0, tw = twiddles(P);
      for (var c = 0; c < plans.length; c++) {
        var car = plans[c].car, cg = plans[c].groups;
        for (var q = 0; q < 8; q++) {
          // Weights at t = β + mB for the groups this block can reach.
          ar.fill(0); ai.fill(0);
          var w1 = 0, w2 = 0, any = false;
          for (var j = 0; j < cg.length; j++) {
            var gr = cg[j];
            if (gr.a > gr.b || gr.b < mA || gr.a > mB || residueOf(d0, gr) !== q) continue;
            var t = (d0 + gr.r0 - q) / 8 + mB;
            ar[t] += gr.w;
            any = true;
          }
          if (!any) continue;
          for (var t2 = 0; t2 < P; t2++) { w1 += ar[t2]; w2 += ar[t2] * ar[t2]; }
          // The car's vectors at frames 8j + q, placed at -j (mod P).
          vr.fill(0); vi.fill(0);
          var v1 = 0, lastS = -1, cx = 0, cy = 0;
          for (var jj = 0, f = q; jj < K && f < n; jj++, f += 8) {
            if (f < car.first) continue;
            var sv = car.s[f];
            if (sv !== lastS) { cx = Math.cos(lapAngle(sv, L)); cy = Math.sin(lapAngle(sv, L)); lastS = sv; }
            var at = jj ? P - jj : 0;
            vr[at] = cx;
            vi[at] = cy;
            v1++;
          }
          fft(ar, ai, tw, false);
          fft(vr, vi, tw, false);
          for (var z = 0; z < P; z++) {
            zr[z] += ar[z] * vr[z] - ai[z] * vi[z];
            zi[z] += ar[z] * vi[z] + ai[z] * vr[z];
          }
          norms += Math.sqrt(w2) * v1 + 2 * w1 * Math.sqrt(v1);
          work.steps += 2 * P * logP + K;
        }
      }
      fft(zr, zi, tw, true);
      work.steps += P * logP;
      work.transforms++;
      var errBlock = Math.SQRT2 * 8 * 10 * logP * EPS * norms;
      // The sums are rounded to a grid far coarser than that error, so that
      // candidates whose exact sums are equal mostly get equal sums here too
      // (but where they straddle a line of the grid).
      var grid = Math.pow(2, Math.max(-60, Math.ceil(Math.log2(1024 * errBlock + Number.MIN_VALUE))));
      // Candidate m sits at mB - m.
      for (var h = bl.h0; h <= bl.h1; h++) {
        for (var m = ranges[h][0], p = ranges[h][2]; m <= ranges[h][1]; m++, p++) {
          sxy[2 * p] = Math.round(zr[mB - m] / P / grid) * grid;
          sxy[2 * p + 1] = Math.round(zi[mB - m] / P / grid) * grid;
          err[p] = errBlock + grid * Math.SQRT1_2;
        }
      }
    }
  }

  // The search counts its work as it goes: `steps`, the terms it sums (a
  // measure of its cost that does not depend on the clock), and
  // `transforms`, the blocks it summed by transforms.  The count starts
  // afresh at every parse, so nothing from outside changes what the search
  // may spend.  Where a test or a benchmark has put an object at the global
  // NR2003ReplayWork, the count of the last search is copied into it, with
  // the search's time in ms; that is all it is used for.
  function searchSessionStart(rp, changes) {
    var sink = workSink(), work = { steps: 0, transforms: 0 };
    var clock = sink && typeof performance !== 'undefined' ? performance : Date;
    var t0 = sink ? clock.now() : 0;
    findSessionStart(rp, work, changes);
    if (!sink) return;
    try {
      sink.steps = work.steps;
      sink.transforms = work.transforms;
      sink.ms = clock.now() - t0;
    } catch (e) {
      // An object that takes no values reads nothing.
    }
  }

  function workSink() {
    try {
      var sink = root.NR2003ReplayWork;
      return sink && typeof sink === 'object' ? sink : null;
    } catch (e) {
      return null;
    }
  }

  // `changes`: per car id, the frames where its distance changes, or null
  // where the car's distance has to be walked frame by frame.
  function findSessionStart(rp, work, changes) {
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
    // `total` is set once the cars' runs are read (approxSums): the size needs them.
    var limit = { total: Infinity, from: work.steps, reserve: 17 * ev.length };
    var coarse = coarseSearch(rp, ev, lo, hi, need, work, changes, limit);
    var best = coarse.best, bestCs = coarse.cs;
    // Each improvement carries the single steps on to 8 past it.  Scores
    // that creep up by their last bits alone (every candidate alike) could
    // carry them across the whole range: they stop when the budget is spent.
    var steps = Math.max(17, Math.floor(Math.min(exactBudget(rp, ev), leftOf(limit, work)) / ev.length));
    // The candidates up to the best so far + 8 are scored in one pass; a
    // better one among them may end the search sooner.
    for (var cs = bestCs - 8; cs <= bestCs + 8 && steps > 0;) {
      var width = Math.min(bestCs + 8 - cs + 1, steps);
      var sc = sessionScores(rp, ev, cs, width, need);
      work.steps += width * ev.length;
      for (var q = 0; q < width && cs <= bestCs + 8; q++, cs++, steps--) {
        if (sc[q] > best) { best = sc[q]; bestCs = cs; }
      }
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
