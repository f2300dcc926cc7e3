/*
 * Replay viewer: a top-down map of the track with every car, playback
 * controls, the running order with gaps and speeds, the incident list and the
 * race's results.  A classic script: publishes the global ReplayViewer with
 * one operation, mount(host, replay, options).  It needs the reader's global
 * NR2003Replay, looked up when it mounts.
 */
(function (root) {
  'use strict';

  var FPS = 36;
  var HARD = 50;
  var SPEEDS = [0.25, 0.5, 1, 2, 4, 8, 16];
  var KIND_COLORS = { contact: '#f59e0b', wall: '#ef4444', hit: '#ef4444', spin: '#a855f7', out: '#6b7280', caution: '#facc15' };
  var FLASH_RGB = { spin: '168,85,247', contact: '245,158,11', wall: '239,68,68', hit: '239,68,68' };
  var SCALE_STEPS = [10, 25, 50, 100, 250, 500, 1000];
  var FONT = '"Segoe UI", system-ui, sans-serif';
  var MINUS = '\u2212';

  var STYLE = [
    '.rv{--rv-bg:#0c0c0e;--rv-panel:#151518;--rv-panel2:#202024;--rv-line:#2d2d33;--rv-ink:#ececee;--rv-muted:#9a9aa3;--rv-accent:#e10600;--rv-gold:#f59e0b;',
    'display:flex;flex-direction:column;width:100%;height:100%;background:var(--rv-bg);color:var(--rv-ink);font-family:' + FONT + ';font-size:13px;box-sizing:border-box;overflow:hidden}',
    '.rv *{box-sizing:border-box}',
    '.rv button,.rv select{font:inherit;color:var(--rv-ink);background:var(--rv-panel2);border:1px solid var(--rv-line);border-radius:6px;padding:5px 10px;cursor:pointer}',
    '.rv button:hover{border-color:var(--rv-muted)}',
    '.rv button.rv-primary{background:var(--rv-accent);border-color:var(--rv-accent);color:#fff;font-weight:600;min-width:72px}',
    '.rv button.on{background:var(--rv-gold);border-color:var(--rv-gold);color:#111}',
    '.rv-head{display:flex;align-items:center;gap:14px;padding:8px 14px;background:var(--rv-panel);border-bottom:1px solid var(--rv-line)}',
    '.rv-brand{display:flex;align-items:center;gap:6px;font-weight:600;white-space:nowrap}',
    '.rv-badge{background:var(--rv-accent);color:#fff;font-weight:800;font-size:11px;padding:2px 5px;border-radius:4px}',
    '.rv-meta{flex:1;min-width:0;overflow:hidden;text-overflow:ellipsis;white-space:nowrap;color:var(--rv-muted)}',
    '.rv-meta b{color:var(--rv-ink)}',
    '.rv-laps{font-weight:600;white-space:nowrap}',
    '.rv-main{flex:1;display:flex;min-height:0}',
    '.rv-map{position:relative;flex:1;min-width:0;overflow:hidden;cursor:default}',
    '.rv-map canvas{position:absolute;left:0;top:0;width:100%;height:100%;display:block}',
    '.rv-map.grabbing{cursor:grabbing}',
    '.rv-tools{position:absolute;left:10px;top:10px;display:flex;gap:6px}',
    '.rv-card{position:absolute;left:10px;bottom:10px;background:rgba(21,21,24,.92);border:1px solid var(--rv-line);border-radius:8px;padding:8px 10px;min-width:190px}',
    '.rv-card .rv-card-head{display:flex;align-items:center;gap:8px;font-weight:600;margin-bottom:6px}',
    '.rv-card dl{display:grid;grid-template-columns:auto auto;gap:2px 14px;margin:0}',
    '.rv-card dt{color:var(--rv-muted)}.rv-card dd{margin:0;text-align:right;font-variant-numeric:tabular-nums}',
    '.rv-side{width:330px;flex:none;contain:strict;display:flex;flex-direction:column;background:var(--rv-panel);border-left:1px solid var(--rv-line);min-height:0}',
    '.rv-tabs{display:flex;border-bottom:1px solid var(--rv-line)}',
    '.rv-tabs button{flex:1;border:0;border-radius:0;background:transparent;padding:8px 4px;border-bottom:2px solid transparent;color:var(--rv-muted)}',
    '.rv-tabs button.active{color:var(--rv-ink);border-bottom-color:var(--rv-accent)}',
    '.rv-pane{flex:1;overflow:auto;min-height:0}',
    '.rv table{width:100%;border-collapse:collapse;table-layout:fixed}',
    '.rv-order th:nth-child(1){width:34px}.rv-order th:nth-child(2){width:48px}.rv-order th:nth-child(4){width:74px}.rv-order th:nth-child(5){width:46px}',
    '.rv-results th:nth-child(1){width:38px}.rv-results th:nth-child(2){width:52px}.rv-results th:nth-child(4){width:42px}.rv-results th:nth-child(5){width:104px}',
    '.rv th{position:sticky;top:0;background:var(--rv-panel);color:var(--rv-muted);font-weight:600;text-align:left;padding:5px 6px;border-bottom:1px solid var(--rv-line)}',
    '.rv td{padding:3px 6px;border-bottom:1px solid var(--rv-line);white-space:nowrap;overflow:hidden;text-overflow:ellipsis;max-width:140px}',
    '.rv tbody tr{cursor:pointer}.rv tbody tr:hover{background:var(--rv-panel2)}',
    '.rv tr.sel,.rv .rv-inc.now{background:#2a2310}',
    '.rv td.num{text-align:right;font-variant-numeric:tabular-nums}',
    '.rv-chip{display:inline-block;min-width:30px;padding:1px 4px;border-radius:4px;text-align:center;color:#fff;font-weight:700;text-shadow:0 1px 2px rgba(0,0,0,.8)}',
    '.rv-inc{padding:6px 10px;border-bottom:1px solid var(--rv-line);cursor:pointer}.rv-inc:hover{background:var(--rv-panel2)}',
    '.rv-inc-time{color:var(--rv-muted);font-variant-numeric:tabular-nums;margin-right:6px}',
    '.rv-dot{display:inline-block;width:8px;height:8px;border-radius:50%;margin-right:6px;vertical-align:middle}',
    '.rv-inc-lap{color:var(--rv-muted);font-size:12px;margin-top:2px}',
    '.rv-empty{padding:12px;color:var(--rv-muted)}',
    '.rv-summary{padding:8px 10px}',
    '.rv .notrun{color:#f87171}',
    '.rv-pen h4{margin:10px 10px 4px}.rv-pen div{padding:2px 10px}',
    '.rv-foot{display:flex;align-items:center;gap:8px;padding:8px 14px;background:var(--rv-panel);border-top:1px solid var(--rv-line)}',
    '.rv-foot input[type=range]{flex:1;accent-color:var(--rv-accent)}',
    '.rv-clock{font-variant-numeric:tabular-nums;white-space:nowrap;color:var(--rv-muted)}'
  ].join('\n');

  // ---------------------------------------------------------------- helpers

  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  }

  function fmtTime(sec) {
    if (!(sec > 0)) sec = 0;
    var tenths = Math.floor(sec * 10 + 0.5);
    var min = Math.floor(tenths / 600);
    var rest = ((tenths - min * 600) / 10).toFixed(1);
    while (rest.length < 4) rest = '0' + rest;
    return min + ':' + rest;
  }

  function speedAt(car, i) {
    var k = i - 9 > 0 ? i - 9 : 0;
    if (!(i > k) || !car.valid[i] || !car.valid[k]) return 0;
    var v = (car.prog[i] - car.prog[k]) / (i - k) * FPS / 1000 * 2.236936;
    return v > 0 ? v : 0;
  }

  function lapsDone(car, ms) {
    var n = 0;
    for (var k = 0; k < car.lapTimes.length; k++) if (car.lapTimes[k] <= ms) n++;
    return n;
  }

  function finishTime(rp, car, ms) {
    var lt = car.lapTimes;
    if (rp.raceLaps > 0 && lt.length === rp.raceLaps && lt[lt.length - 1] <= ms) return lt[lt.length - 1];
    return null;
  }

  function lapDuration(car, k) {
    // Lap k (1-based) runs from the previous lap time, or the green, to its own.
    var from = k === 1 ? car.green : car.lapTimes[k - 2];
    return (car.lapTimes[k - 1] - from) / 1000;
  }

  function noZeros(v) {
    var t = String(v);
    var m = /^0+(?=.)/.exec(t);
    return m ? t.slice(m[0].length) : t;
  }

  function statusText(status) {
    var s = status === undefined || status === null ? '' : String(status);
    return s.toLowerCase() === 'disco' ? 'Disconnected' : s;
  }

  function isRunning(status) { return String(status === undefined || status === null ? '' : status).toLowerCase() === 'running'; }

  // ---------------------------------------------------------------- race state

  function raceState(rp, i) {
    var ms = rp.ms(i);
    var order = [];
    for (var c = 0; c < rp.cars.length; c++) {
      var car = rp.cars[c];
      if (car.pace || !car.valid[i]) continue;
      order.push({ car: car, fin: finishTime(rp, car, ms), prog: car.prog[i] });
    }
    order.sort(function (a, b) {
      if (a.fin !== null && b.fin !== null) return a.fin - b.fin;
      if (a.fin !== null) return -1;
      if (b.fin !== null) return 1;
      return b.prog - a.prog;
    });
    var lead = order[0];
    for (var k = 0; k < order.length; k++) {
      var o = order[k];
      o.lapsDown = lead ? Math.floor((lead.prog - o.prog) / rp.lapLength) : 0;
      if (k === 0) { o.gap = o.fin !== null ? 'Winner' : 'Leader'; continue; }
      if (lead.fin !== null) {
        o.gap = o.fin !== null ? '+' + ((o.fin - lead.fin) / 1000).toFixed(3) : '';
      } else if (lead.prog - o.prog >= rp.lapLength) {
        o.gap = MINUS + o.lapsDown + ' L';
      } else {
        o.gap = '+' + ((i - reachedAt(lead.car, o.prog, i)) / FPS).toFixed(2);
      }
    }
    return { ms: ms, order: order };
  }

  // The first frame at which `car` had covered `dist`, by bisection over 0..i.
  function reachedAt(car, dist, i) {
    var lo = 0, hi = i;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (car.prog[mid] >= dist) hi = mid; else lo = mid + 1;
    }
    return lo;
  }

  // ---------------------------------------------------------------- mount

  function mount(host, rp, options) {
    var R = root.NR2003Replay;
    var opts = options || {};
    var onClose = typeof opts.onClose === 'function' ? opts.onClose : null;
    var results = opts.results && Array.isArray(opts.results.rows) && opts.results.rows.length ? opts.results : null;
    var tr = rp.track;
    var last = Math.max(0, rp.frames - 1);

    if (!document.getElementById('rv-style')) {
      var st = document.createElement('style');
      st.id = 'rv-style';
      st.textContent = STYLE;
      document.head.appendChild(st);
    }

    // Car colours.
    var field = rp.cars.filter(function (c) { return !c.pace; });
    field.forEach(function (c, i) { c.color = 'hsl(' + ((i * 360 / field.length + 8) % 360) + ',72%,48%)'; });
    rp.cars.forEach(function (c) { if (c.pace) c.color = '#f59e0b'; });

    var first = 0;
    for (var fi = 0; fi < rp.frames; fi++) {
      var any = false;
      for (var ci = 0; ci < rp.cars.length; ci++) if (rp.cars[ci].valid[fi]) { any = true; break; }
      if (any) { first = fi; break; }
    }

    var S = {
      t: first, playing: false, speed: 1, sel: field[0] || rp.cars[0] || null, follow: false, showNames: false,
      view: { cx: 0, cy: 0, scale: 1, fitted: true }, board: -1, seeking: false, w: 1, h: 1, dpr: 1
    };

    // Results rows matched to cars; incidents as shown.
    var rowCar = [];
    var rowOf = new Map();
    if (results) {
      results.rows.forEach(function (row, k) {
        var car = null;
        for (var c = 0; c < field.length; c++) if (noZeros(row.car) === String(field[c].number)) { car = field[c]; break; }
        rowCar[k] = car;
        if (car && !rowOf.has(car)) rowOf.set(car, row);
      });
    }
    var byId = new Map(rp.cars.map(function (c) { return [c.id, c]; }));
    var incidents = rp.incidents.map(function (inc) {
      var text = inc.text;
      if (inc.kind === 'out') {
        var row = rowOf.get(byId.get(inc.cars[0]));
        if (row && !isRunning(row.status) && statusText(row.status)) text += ' (' + statusText(row.status) + ')';
      }
      return { inc: inc, text: text };
    });
    var outFrame = new Map();
    rp.incidents.forEach(function (inc) { if (inc.kind === 'out' && !outFrame.has(inc.cars[0])) outFrame.set(inc.cars[0], inc.f); });

    // ------------------------------------------------------------ markup

    host.textContent = '';
    var rootEl = el('div', 'rv');
    var head = el('div', 'rv-head');
    var brand = el('div', 'rv-brand');
    brand.appendChild(el('span', 'rv-badge', 'NR'));
    brand.appendChild(el('span', null, 'Replay'));
    var meta = el('div', 'rv-meta');
    var trackName = rp.trackName ? rp.trackName.charAt(0).toUpperCase() + rp.trackName.slice(1) : '?';
    meta.appendChild(el('b', null, trackName));
    var metaParts = [rp.mod || '?', field.length + ' cars', (rp.lapLength / 1609344).toFixed(3) + ' mi'];
    if (opts.title) metaParts.push(String(opts.title));
    meta.appendChild(document.createTextNode(' · ' + metaParts.join(' · ')));
    var lapsEl = el('div', 'rv-laps');
    head.appendChild(brand);
    head.appendChild(meta);
    head.appendChild(lapsEl);
    if (onClose) {
      var closeBtn = el('button', 'rv-close', 'Close');
      closeBtn.addEventListener('click', function () { onClose(); });
      head.appendChild(closeBtn);
    }

    var main = el('div', 'rv-main');
    var mapEl = el('div', 'rv-map');
    var canvas = document.createElement('canvas');
    mapEl.appendChild(canvas);
    var tools = el('div', 'rv-tools');
    var fitBtn = el('button', null, 'Whole track'); fitBtn.title = 'Show the whole track (F)';
    var followBtn = el('button', null, 'Follow car'); followBtn.title = 'Follow the selected car (C)';
    var namesBtn = el('button', null, 'Names'); namesBtn.title = 'Show names on the map (N)';
    tools.appendChild(fitBtn); tools.appendChild(followBtn); tools.appendChild(namesBtn);
    mapEl.appendChild(tools);
    var card = el('div', 'rv-card');
    card.hidden = true;
    mapEl.appendChild(card);

    var side = el('div', 'rv-side');
    var tabs = el('div', 'rv-tabs');
    var panes = {};
    var tabBtns = {};
    function addTab(key, label) {
      var b = el('button', null, label);
      b.dataset.tab = key;
      b.addEventListener('click', function () { showTab(key); });
      tabs.appendChild(b);
      tabBtns[key] = b;
      var p = el('div', 'rv-pane');
      p.dataset.pane = key;
      panes[key] = p;
    }
    addTab('order', 'Running order');
    addTab('incidents', incidents.length ? 'Incidents (' + incidents.length + ')' : 'Incidents');
    if (results) addTab('results', 'Results');
    side.appendChild(tabs);
    Object.keys(panes).forEach(function (k) { side.appendChild(panes[k]); });
    function showTab(key) {
      Object.keys(panes).forEach(function (k) {
        panes[k].hidden = k !== key;
        tabBtns[k].classList.toggle('active', k === key);
      });
    }
    main.appendChild(mapEl);
    main.appendChild(side);

    var foot = el('div', 'rv-foot');
    var backBtn = el('button', null, '⟲ 10s'); backBtn.title = 'Back 10 s (←)';
    var playBtn = el('button', 'rv-primary', 'Play'); playBtn.title = 'Play / pause (Space)';
    var fwdBtn = el('button', null, '10s ⟳'); fwdBtn.title = 'Forward 10 s (→)';
    var speedSel = document.createElement('select');
    speedSel.title = 'Playback speed';
    SPEEDS.forEach(function (v) {
      var o = el('option', null, v + '×');
      o.value = String(v);
      if (v === 1) o.selected = true;
      speedSel.appendChild(o);
    });
    var slider = document.createElement('input');
    slider.type = 'range';
    slider.min = '0';
    slider.max = String(last);
    slider.step = '1';
    slider.value = String(first);
    var clock = el('span', 'rv-clock');
    [backBtn, playBtn, fwdBtn, speedSel, slider, clock].forEach(function (x) { foot.appendChild(x); });

    rootEl.appendChild(head);
    rootEl.appendChild(main);
    rootEl.appendChild(foot);
    host.appendChild(rootEl);

    // Running order table.
    var orderTable = el('table', 'rv-order');
    var oh = el('thead');
    var ohr = el('tr');
    ['#', 'Car', 'Driver', 'Gap', 'mph'].forEach(function (h) { ohr.appendChild(el('th', null, h)); });
    oh.appendChild(ohr);
    orderTable.appendChild(oh);
    var orderBody = el('tbody');
    orderTable.appendChild(orderBody);
    panes.order.appendChild(orderTable);

    function chip(car, text) {
      var c = el('span', 'rv-chip', text === undefined ? car.number : text);
      c.style.background = car.color;
      return c;
    }

    // Incident list (built once).
    var incEls = [];
    if (!incidents.length) {
      panes.incidents.appendChild(el('div', 'rv-empty', 'No incidents: no contact, spins or cars out in this replay.'));
    }
    incidents.forEach(function (x) {
      var inc = x.inc;
      var item = el('div', 'rv-inc');
      var line = el('div');
      line.appendChild(el('span', 'rv-inc-time', fmtTime((inc.f - first) / FPS)));
      var dot = el('span', 'rv-dot');
      dot.style.background = KIND_COLORS[inc.kind] || '#9a9aa3';
      line.appendChild(dot);
      line.appendChild(el('span', 'rv-inc-text', x.text));
      item.appendChild(line);
      item.appendChild(el('div', 'rv-inc-lap', lapLabel(inc)));
      item.addEventListener('click', function () {
        S.t = Math.max(first, inc.f - 108);
        var car = byId.get(inc.cars[0]);
        if (car) selectAndFollow(car);
        redraw(true);
      });
      incEls.push({ el: item, f: inc.f });
      panes.incidents.appendChild(item);
    });

    function lapLabel(inc) {
      var ms = rp.ms(inc.f);
      if (rp.greenMs !== null && ms < rp.greenMs) return 'Pace laps';
      var car = byId.get(inc.cars[0]);
      if (!car || car.pace) return '';
      var n = lapsDone(car, ms) + 1;
      if (rp.raceLaps > 0 && n > rp.raceLaps) return 'After the finish';
      return 'Lap ' + n;
    }

    // Results pane (built once).
    if (results) {
      var sum = el('div', 'rv-summary');
      if (Number(results.cautions)) {
        sum.appendChild(document.createTextNode('Cautions: '));
        sum.appendChild(el('b', null, results.cautions));
        sum.appendChild(document.createElement('br'));
      }
      if (Number(results.leadChanges)) {
        sum.appendChild(document.createTextNode('Lead changes: '));
        sum.appendChild(el('b', null, results.leadChanges));
      }
      panes.results.appendChild(sum);
      var rt = el('table', 'rv-results');
      var rh = el('thead');
      var rhr = el('tr');
      ['Fin', 'Car', 'Driver', 'Laps', 'Status'].forEach(function (h) { rhr.appendChild(el('th', null, h)); });
      rh.appendChild(rhr);
      rt.appendChild(rh);
      var rb = el('tbody');
      results.rows.forEach(function (row, k) {
        var r = el('tr');
        var car = rowCar[k];
        r.appendChild(el('td', 'num', row.finish));
        var cc = el('td');
        if (car) cc.appendChild(chip(car, row.car)); else cc.textContent = row.car === undefined || row.car === null ? '' : String(row.car);
        r.appendChild(cc);
        r.appendChild(el('td', null, row.driver));
        r.appendChild(el('td', 'num', row.laps));
        r.appendChild(el('td', isRunning(row.status) ? null : 'notrun', statusText(row.status)));
        r.addEventListener('click', function () {
          if (!car) return;
          selectAndFollow(car);
          redraw(true);
        });
        rb.appendChild(r);
      });
      rt.appendChild(rb);
      panes.results.appendChild(rt);
      var pens = Array.isArray(results.penalties) ? results.penalties : [];
      if (pens.length) {
        var pd = el('div', 'rv-pen');
        pd.appendChild(el('h4', null, 'Penalties'));
        pens.forEach(function (p) {
          pd.appendChild(el('div', null, 'Lap ' + p.lap + ' · #' + p.car + ' · ' + p.infraction + ' → ' + p.penalty));
        });
        panes.results.appendChild(pd);
      }
    }
    showTab('order');

    // ------------------------------------------------------------ side panel

    function gapFor(o, state) {
      var f = outFrame.get(o.car.id);
      if (f === undefined || Math.floor(S.t) < f) return o.gap;
      // A row without a status gives no reason of its own.
      var row = rowOf.get(o.car);
      var status = row ? statusText(row.status) : '';
      var st = row ? String(row.status === undefined || row.status === null ? '' : row.status).toLowerCase() : '';
      var reason = status && st !== 'running' && st !== 'disco' ? status : 'Out';
      return o.lapsDown >= 1 ? MINUS + o.lapsDown + ' L · ' + reason : reason;
    }

    // Running-order rows are kept and only their changed texts rewritten.
    var rowPool = [];
    function fillRows(list) {
      while (rowPool.length < list.length) {
        var r = { tr: el('tr'), tds: [], car: null, chip: null };
        for (var k = 0; k < 5; k++) {
          var td = el('td', k === 0 || k >= 3 ? 'num' : null);
          r.tds.push(td);
          r.tr.appendChild(td);
        }
        r.chip = el('span', 'rv-chip');
        r.tds[1].appendChild(r.chip);
        (function (row) {
          row.tr.addEventListener('click', function () { if (row.car) { selectAndFollow(row.car); redraw(true); } });
        })(r);
        rowPool.push(r);
      }
      for (var n = 0; n < rowPool.length; n++) {
        var row = rowPool[n];
        if (n >= list.length) {
          if (row.tr.parentNode) orderBody.removeChild(row.tr);
          row.car = null;
          continue;
        }
        var item = list[n];
        if (!row.tr.parentNode) orderBody.appendChild(row.tr);
        if (row.car !== item.car) row.chip.style.background = item.car.color;
        row.car = item.car;
        var cls = item.car === S.sel ? 'sel' : '';
        if (row.tr.className !== cls) row.tr.className = cls;
        for (var ci = 0; ci < 5; ci++) {
          var node = ci === 1 ? row.chip : row.tds[ci];
          var txt = String(item.cells[ci]);
          if (node.textContent !== txt) node.textContent = txt;
        }
      }
    }

    function drawBoard() {
      var i = S.board;
      var state = raceState(rp, i);
      var order = state.order;
      S.order = order;
      var list = order.map(function (o, k) {
        return { car: o.car, cells: [k + 1, o.car.number, o.car.name, gapFor(o, state), Math.round(speedAt(o.car, i))] };
      });
      var pace = null;
      for (var c = 0; c < rp.cars.length; c++) if (rp.cars[c].pace) { pace = rp.cars[c]; break; }
      if (pace && pace.valid[i]) list.push({ car: pace, cells: ['', 'P', 'Pace car', '', Math.round(speedAt(pace, i))] });
      fillRows(list);

      // Lap counter.
      var lead = order[0];
      var leadLaps = lead ? lapsDone(lead.car, state.ms) : 0;
      if (!rp.raceLaps) lapsEl.textContent = '';
      else if (rp.greenMs !== null && state.ms < rp.greenMs) lapsEl.textContent = 'Pace laps · ' + rp.raceLaps + ' to go';
      else if (leadLaps >= rp.raceLaps) lapsEl.textContent = 'Finished · ' + rp.raceLaps + ' laps';
      else lapsEl.textContent = 'Lap ' + Math.min(leadLaps + 1, rp.raceLaps) + ' / ' + rp.raceLaps;

      clock.textContent = fmtTime((i - first) / FPS) + ' / ' + fmtTime((last - first) / FPS);
      if (!S.seeking) slider.value = String(i);
      incEls.forEach(function (x) { x.el.classList.toggle('now', i >= x.f - 36 && i <= x.f + 108); });

      // Car card.
      var car = S.sel;
      if (!car || !car.valid[i]) { card.hidden = true; return; }
      card.hidden = false;
      card.textContent = '';
      var ch = el('div', 'rv-card-head');
      ch.appendChild(chip(car));
      ch.appendChild(el('span', null, car.name));
      card.appendChild(ch);
      var dl = el('dl');
      function row(k, v) { dl.appendChild(el('dt', null, k)); dl.appendChild(el('dd', null, v)); }
      if (!car.pace) {
        var pos = order.findIndex(function (o) { return o.car === car; });
        row('Position', (pos + 1) + ' of ' + order.length);
        var ld = lapsDone(car, state.ms);
        row('Laps done', ld);
        var lastLap = ld >= 1 && car.green !== null ? lapDuration(car, ld) : null;
        var best = null;
        for (var k = 2; k <= ld; k++) { var d = lapDuration(car, k); if (best === null || d < best) best = d; }
        row('Last lap', lastLap === null ? '—' : lastLap.toFixed(3) + ' s');
        row('Best lap', best === null ? '—' : best.toFixed(3) + ' s');
      }
      row('Speed', speedAt(car, i).toFixed(1) + ' mph');
      card.appendChild(dl);
    }

    // ------------------------------------------------------------ map

    var ctx = canvas.getContext('2d');
    var edges = null;
    if (tr && tr.edgeL && tr.edgeR) {
      var left = [], right = [];
      for (var b = 0; b <= tr.N; b++) {
        var bb = b % tr.N;
        left.push(R.trackPoint(tr, bb * tr.step, tr.edgeL[bb] * 1000));
        right.push(R.trackPoint(tr, bb * tr.step, tr.edgeR[bb] * 1000));
      }
      var sfBin = ((Math.floor(tr.sf / tr.step) % tr.N) + tr.N) % tr.N;
      edges = {
        left: left, right: right,
        sfA: R.trackPoint(tr, tr.sf, tr.edgeL[sfBin] * 1000),
        sfB: R.trackPoint(tr, tr.sf, tr.edgeR[sfBin] * 1000)
      };
    }
    var drawn = [];

    function sx(x) { return S.w / 2 + (x - S.view.cx) * S.view.scale; }
    function sy(y) { return S.h / 2 - (y - S.view.cy) * S.view.scale; }

    function placeAt(car, t) {
      var i = Math.floor(t), u = t - i, j = Math.min(i + 1, last);
      if (!car.valid[i]) return null;
      var prog = car.prog[i], lat = car.lat[i], yaw = car.yaw[i];
      if (car.valid[j] && Math.abs(car.prog[j] - car.prog[i]) < 200000) {
        prog += (car.prog[j] - prog) * u;
        lat += (car.lat[j] - lat) * u;
        var dy = car.yaw[j] - yaw;
        dy -= 1024 * Math.round(dy / 1024);
        yaw += dy * u;
      }
      var p = R.trackPoint(tr, prog, lat);
      return { x: p.x, y: p.y, a: yaw * 2 * Math.PI / 1024 };
    }

    function fit() {
      var minX = Infinity, maxX = -Infinity, minY = Infinity, maxY = -Infinity;
      for (var k = 0; k < tr.N; k++) {
        if (tr.X[k] < minX) minX = tr.X[k];
        if (tr.X[k] > maxX) maxX = tr.X[k];
        if (tr.Y[k] < minY) minY = tr.Y[k];
        if (tr.Y[k] > maxY) maxY = tr.Y[k];
      }
      S.view.scale = Math.max(0.05, Math.min((S.w - 120) / (maxX - minX + 30), (S.h - 120) / (maxY - minY + 30)));
      S.view.cx = (minX + maxX) / 2;
      S.view.cy = (minY + maxY) / 2;
      S.view.fitted = true;
      S.follow = false;
    }

    // The track is drawn once per view into a bitmap of the map's size.
    var trackCache = { key: '', canvas: null };
    function drawTrack() {
      if (!edges) return;
      var key = [S.view.cx, S.view.cy, S.view.scale, S.w, S.h, S.dpr].join(',');
      if (trackCache.key !== key) {
        if (!trackCache.canvas) trackCache.canvas = document.createElement('canvas');
        trackCache.canvas.width = canvas.width;
        trackCache.canvas.height = canvas.height;
        var main = ctx;
        ctx = trackCache.canvas.getContext('2d');
        ctx.setTransform(S.dpr, 0, 0, S.dpr, 0, 0);
        paintTrack();
        ctx = main;
        trackCache.key = key;
      }
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.drawImage(trackCache.canvas, 0, 0);
      ctx.setTransform(S.dpr, 0, 0, S.dpr, 0, 0);
    }

    function paintTrack() {
      var L = edges.left, Rt = edges.right, k;
      ctx.beginPath();
      ctx.moveTo(sx(L[0].x), sy(L[0].y));
      for (k = 1; k < L.length; k++) ctx.lineTo(sx(L[k].x), sy(L[k].y));
      for (k = Rt.length - 1; k >= 0; k--) ctx.lineTo(sx(Rt[k].x), sy(Rt[k].y));
      ctx.closePath();
      ctx.fillStyle = '#2b2b31';
      ctx.fill('evenodd');
      ctx.strokeStyle = '#6b6b75';
      ctx.lineWidth = 1.5;
      ctx.beginPath();
      ctx.moveTo(sx(L[0].x), sy(L[0].y));
      for (k = 1; k < L.length; k++) ctx.lineTo(sx(L[k].x), sy(L[k].y));
      ctx.stroke();
      ctx.beginPath();
      ctx.moveTo(sx(Rt[0].x), sy(Rt[0].y));
      for (k = 1; k < Rt.length; k++) ctx.lineTo(sx(Rt[k].x), sy(Rt[k].y));
      ctx.stroke();
      // Start/finish line: ten segments across the surface.
      var ax = sx(edges.sfA.x), ay = sy(edges.sfA.y), bx = sx(edges.sfB.x), by = sy(edges.sfB.y);
      ctx.lineWidth = Math.max(3, 2 * S.view.scale);
      for (k = 0; k < 10; k++) {
        ctx.strokeStyle = k % 2 === 0 ? '#fff' : '#111';
        ctx.beginPath();
        ctx.moveTo(ax + (bx - ax) * k / 10, ay + (by - ay) * k / 10);
        ctx.lineTo(ax + (bx - ax) * (k + 1) / 10, ay + (by - ay) * (k + 1) / 10);
        ctx.stroke();
      }
    }

    function drawFlashes(places) {
      for (var k = 0; k < rp.incidents.length; k++) {
        var inc = rp.incidents[k];
        var rgb = FLASH_RGB[inc.kind];
        if (!rgb || S.t < inc.f || S.t - inc.f >= 72) continue;
        var fade = 1 - (S.t - inc.f) / 72;
        var r = Math.max(14, 4 * S.view.scale) * (1.2 + (1 - fade) * 0.8) * (inc.v >= HARD && inc.kind !== 'spin' ? 1.4 : 1);
        ctx.lineWidth = 3;
        ctx.strokeStyle = 'rgba(' + rgb + ',' + (0.9 * fade).toFixed(2) + ')';
        for (var c = 0; c < inc.cars.length; c++) {
          var p = places.get(inc.cars[c]);
          if (!p) continue;
          ctx.beginPath();
          ctx.arc(sx(p.x), sy(p.y), r, 0, 2 * Math.PI);
          ctx.stroke();
        }
      }
    }

    function outlined(text, x, y) {
      ctx.lineWidth = 3;
      ctx.strokeStyle = '#000';
      ctx.lineJoin = 'round';
      ctx.strokeText(text, x, y);
      ctx.fillText(text, x, y);
    }

    function roundRect(x, y, w, h, r) {
      ctx.beginPath();
      ctx.moveTo(x + r, y);
      ctx.arcTo(x + w, y, x + w, y + h, r);
      ctx.arcTo(x + w, y + h, x, y + h, r);
      ctx.arcTo(x, y + h, x, y, r);
      ctx.arcTo(x, y, x + w, y, r);
      ctx.closePath();
    }

    function drawCar(car, p) {
      var x = sx(p.x), y = sy(p.y);
      if (x < -50 || y < -50 || x > S.w + 50 || y > S.h + 50) return;
      var sel = car === S.sel;
      var toScale = 5.2 * S.view.scale >= 12;
      var len = 5.2 * S.view.scale, wid = 1.95 * S.view.scale;
      drawn.push({ car: car, x: x, y: y });
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      if (toScale) {
        ctx.save();
        ctx.translate(x, y);
        ctx.rotate(-p.a);
        roundRect(-len / 2, -wid / 2, len, wid, wid / 4);
        ctx.fillStyle = car.color;
        ctx.fill();
        ctx.lineWidth = sel ? 2 : 1;
        ctx.strokeStyle = sel ? '#fff' : '#000';
        ctx.stroke();
        roundRect(0.02 * len, -0.38 * wid, 0.2 * len, 0.76 * wid, wid / 10);
        ctx.fillStyle = 'rgba(0,0,0,.45)';
        ctx.fill();
        ctx.restore();
        ctx.font = 'bold ' + Math.max(10, Math.min(22, 0.7 * wid)) + 'px ' + FONT;
        ctx.fillStyle = '#fff';
        outlined(String(car.number), x, y);
      } else {
        ctx.beginPath();
        ctx.arc(x, y, sel ? 8 : 6.5, 0, 2 * Math.PI);
        ctx.fillStyle = car.color;
        ctx.fill();
        ctx.lineWidth = sel ? 2.5 : 1;
        ctx.strokeStyle = sel ? '#fff' : '#000';
        ctx.stroke();
        ctx.font = 'bold 11px ' + FONT;
        ctx.fillStyle = '#fff';
        outlined(String(car.number), x, y - 14);
      }
      if (S.showNames || sel) {
        ctx.font = '600 12px ' + FONT;
        ctx.textAlign = 'left';
        ctx.fillStyle = '#ddd';
        if (toScale) outlined(car.name, x + len / 2 + 6, y);
        else outlined(car.name, x + 10, y + 1);
      }
    }

    function drawScaleBar() {
      var m = 1000;
      for (var k = 0; k < SCALE_STEPS.length; k++) if (SCALE_STEPS[k] * S.view.scale >= 80) { m = SCALE_STEPS[k]; break; }
      var x2 = S.w - 20, x1 = x2 - m * S.view.scale, y = S.h - 20;
      ctx.strokeStyle = '#9a9aa3';
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.moveTo(x1, y); ctx.lineTo(x2, y);
      ctx.moveTo(x1, S.h - 25); ctx.lineTo(x1, S.h - 15);
      ctx.moveTo(x2, S.h - 25); ctx.lineTo(x2, S.h - 15);
      ctx.stroke();
      ctx.fillStyle = '#9a9aa3';
      ctx.font = '12px ' + FONT;
      ctx.textAlign = 'right';
      ctx.textBaseline = 'alphabetic';
      ctx.fillText(m + ' m', x2, S.h - 30);
    }

    function redraw(forceBoard) {
      ctx.setTransform(S.dpr, 0, 0, S.dpr, 0, 0);
      ctx.clearRect(0, 0, S.w, S.h);
      var places = new Map();
      for (var c = 0; c < rp.cars.length; c++) {
        var p = placeAt(rp.cars[c], S.t);
        if (p) places.set(rp.cars[c].id, p);
      }
      if (S.follow && S.sel && places.has(S.sel.id)) {
        var sp = places.get(S.sel.id);
        S.view.cx = sp.x;
        S.view.cy = sp.y;
      }
      drawTrack();
      drawFlashes(places);
      drawn = [];
      for (var k = 0; k < rp.cars.length; k++) {
        var car = rp.cars[k];
        if (car !== S.sel && places.has(car.id)) drawCar(car, places.get(car.id));
      }
      if (S.sel && places.has(S.sel.id)) drawCar(S.sel, places.get(S.sel.id));
      drawScaleBar();
      var fr = Math.floor(S.t);
      if (forceBoard || fr !== S.board) {
        S.board = fr;
        drawBoard();
      }
      followBtn.classList.toggle('on', S.follow);
      namesBtn.classList.toggle('on', S.showNames);
    }

    function resize() {
      var r = mapEl.getBoundingClientRect();
      S.w = Math.max(1, r.width);
      S.h = Math.max(1, r.height);
      S.dpr = root.devicePixelRatio || 1;
      canvas.width = Math.max(1, Math.round(S.w * S.dpr));
      canvas.height = Math.max(1, Math.round(S.h * S.dpr));
      if (S.view.fitted && !S.follow) fit();
      redraw(false);
    }

    // ------------------------------------------------------------ actions

    function selectAndFollow(car) {
      S.sel = car;
      S.follow = true;
      if (S.view.scale < 3) S.view.scale = 4;
      S.view.fitted = false;
    }
    function setPlaying(on) {
      S.playing = on;
      playBtn.textContent = on ? 'Pause' : 'Play';
    }
    function togglePlay() {
      if (S.playing) { setPlaying(false); return; }
      if (S.t >= last) S.t = first;
      setPlaying(true);
      lastTick = null;
    }
    function jump(frames) {
      S.t = Math.max(0, Math.min(last, S.t + frames));
      redraw(true);
    }
    function toggleFollow() {
      S.follow = !S.follow;
      if (S.follow && S.view.scale < 3) S.view.scale = 4;
      S.view.fitted = false;
      redraw(true);
    }
    function step(dir) {
      var order = raceState(rp, Math.floor(S.t)).order;
      if (!order.length) return;
      var k = order.findIndex(function (o) { return o.car === S.sel; });
      k = k < 0 ? 0 : Math.max(0, Math.min(order.length - 1, k + dir));
      S.sel = order[k].car;
      redraw(true);
    }

    fitBtn.addEventListener('click', function () { fit(); redraw(true); });
    followBtn.addEventListener('click', toggleFollow);
    namesBtn.addEventListener('click', function () { S.showNames = !S.showNames; redraw(true); });
    backBtn.addEventListener('click', function () { jump(-360); });
    fwdBtn.addEventListener('click', function () { jump(360); });
    playBtn.addEventListener('click', function () { togglePlay(); redraw(true); });
    speedSel.addEventListener('change', function () { S.speed = Number(speedSel.value) || 1; });
    slider.addEventListener('input', function () {
      S.seeking = true;
      S.t = Math.max(0, Math.min(last, Number(slider.value)));
      redraw(true);
      S.seeking = false;
    });

    function onKey(e) {
      var tg = e.target;
      var tag = tg && tg.tagName ? tg.tagName.toUpperCase() : '';
      if ((tag === 'INPUT' && String(tg.type).toLowerCase() !== 'range') || tag === 'TEXTAREA' || tag === 'SELECT') return;
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      var k = e.key;
      if (k === ' ' || k === 'Spacebar') { e.preventDefault(); togglePlay(); redraw(true); }
      else if (k === 'ArrowLeft') { e.preventDefault(); jump(e.shiftKey ? -2160 : -360); }
      else if (k === 'ArrowRight') { e.preventDefault(); jump(e.shiftKey ? 2160 : 360); }
      else if (k === 'ArrowUp') { e.preventDefault(); step(-1); }
      else if (k === 'ArrowDown') { e.preventDefault(); step(1); }
      else if (k === 'f' || k === 'F') { fit(); redraw(true); }
      else if (k === 'c' || k === 'C') toggleFollow();
      else if (k === 'n' || k === 'N') { S.showNames = !S.showNames; redraw(true); }
      else if (k === 'Escape') { if (onClose) onClose(); }
    }
    root.addEventListener('keydown', onKey);

    // Mouse: wheel zoom, drag to pan, click to select.
    mapEl.addEventListener('wheel', function (e) {
      e.preventDefault();
      var r = canvas.getBoundingClientRect();
      var px = e.clientX - r.left, py = e.clientY - r.top;
      var mx = S.view.cx + (px - S.w / 2) / S.view.scale;
      var my = S.view.cy - (py - S.h / 2) / S.view.scale;
      S.view.scale = Math.max(0.05, Math.min(60, S.view.scale * Math.exp(-0.0015 * e.deltaY)));
      if (!S.follow) {
        S.view.cx = mx - (px - S.w / 2) / S.view.scale;
        S.view.cy = my + (py - S.h / 2) / S.view.scale;
      }
      S.view.fitted = false;
      redraw(false);
    }, { passive: false });

    var press = null;
    canvas.addEventListener('pointerdown', function (e) {
      if (e.button !== 0) return;
      press = { x: e.clientX, y: e.clientY, lx: e.clientX, ly: e.clientY, drag: false, id: e.pointerId };
      if (canvas.setPointerCapture) { try { canvas.setPointerCapture(e.pointerId); } catch (err) { /* not capturable */ } }
    });
    canvas.addEventListener('pointermove', function (e) {
      if (!press) return;
      if (!press.drag && Math.abs(e.clientX - press.x) + Math.abs(e.clientY - press.y) > 4) {
        press.drag = true;
        press.lx = press.x;
        press.ly = press.y;
        mapEl.classList.add('grabbing');
        S.follow = false;
        S.view.fitted = false;
      }
      if (press.drag) {
        S.view.cx -= (e.clientX - press.lx) / S.view.scale;
        S.view.cy += (e.clientY - press.ly) / S.view.scale;
        redraw(false);
      }
      press.lx = e.clientX;
      press.ly = e.clientY;
    });
    function release(e) {
      if (!press) return;
      var p = press;
      press = null;
      mapEl.classList.remove('grabbing');
      if (p.drag || e.type === 'pointercancel') return;
      var r = canvas.getBoundingClientRect();
      var px = e.clientX - r.left, py = e.clientY - r.top;
      var best = null, bd = 18;
      drawn.forEach(function (d) {
        var dd = Math.hypot(d.x - px, d.y - py);
        if (dd < bd) { bd = dd; best = d.car; }
      });
      if (best) { S.sel = best; redraw(true); }
    }
    canvas.addEventListener('pointerup', release);
    canvas.addEventListener('pointercancel', release);

    // ------------------------------------------------------------ loop

    var lastTick = null;
    var raf = 0;
    function tick(now) {
      raf = root.requestAnimationFrame(tick);
      if (!S.playing) { lastTick = null; return; }
      var dt = lastTick === null ? 0 : Math.min(0.1, (now - lastTick) / 1000);
      lastTick = now;
      S.t += dt * FPS * S.speed;
      if (S.t >= last) { S.t = last; setPlaying(false); }
      redraw(false);
    }

    var ro = typeof ResizeObserver === 'function' ? new ResizeObserver(function () { resize(); }) : null;
    if (ro) ro.observe(mapEl);
    resize();
    fit();
    redraw(true);
    raf = root.requestAnimationFrame(tick);

    return {
      destroy: function () {
        setPlaying(false);
        if (raf) root.cancelAnimationFrame(raf);
        raf = 0;
        if (ro) ro.disconnect();
        root.removeEventListener('keydown', onKey);
        host.textContent = '';
      },
      set: function (o) {
        o = o || {};
        if (typeof o.time === 'number' && isFinite(o.time)) S.t = Math.max(0, Math.min(last, first + o.time * FPS));
        if (o.car !== undefined && o.car !== null) {
          var want = String(o.car);
          var car = rp.cars.find(function (c) { return String(c.number) === want; });
          if (car) {
            selectAndFollow(car);
            if (typeof o.zoom === 'number' && o.zoom > 0) S.view.scale = o.zoom;
          }
        }
        if (o.names === true) S.showNames = true;
        if (o.play === true && !S.playing) togglePlay();
        redraw(true);
      }
    };
  }

  root.ReplayViewer = { mount: mount };
})(typeof globalThis !== 'undefined' ? globalThis : this);
