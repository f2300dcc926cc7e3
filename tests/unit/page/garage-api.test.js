// The garage's and the car photo's api wrappers, built with fakes of the bridge and the network.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { photoApi } from '../../../src/api/photo.js';
import { garageApi, UNREACHABLE } from '../../../src/api/garage.js';
import { ApiError } from '../../../src/api/errors.js';
import { explode } from '../../../src/gamefiles/explode.js';
import { implode } from '../../fixtures/gamefiles/dcl.js';

// A SeriesEntryReply: compressed flag, u32 size, body.
function reply(body, { compressed = 0, size = body.length } = {}) {
  const out = new Uint8Array(5 + body.length);
  out[0] = compressed;
  new DataView(out.buffer).setUint32(1, size, true);
  out.set(body, 5);
  return out.buffer;
}

const bytes = (s) => Uint8Array.from(s, (c) => c.charCodeAt(0));

function photoWith(entries) {
  const calls = [];
  let loads = 0;
  const api = photoApi({
    invoke: async (name, args) => {
      calls.push({ name, ...args });
      const r = entries[args.name ?? args.url];
      if (typeof r === 'function') return r();
      return r ?? new ArrayBuffer(0);
    },
    loadPhotoModule: async () => {
      loads += 1;
      return { explode };
    },
    fetch: async () => ({ ok: true, blob: async () => 'blob' }),
    decode: async (blob) => ({ decoded: blob }),
  });
  return { api, calls, loads: () => loads };
}

describe('readSeriesEntry', () => {
  test('stored and imploded bodies; an empty reply is null', async () => {
    const text = bytes('type=2\r\n'.repeat(40));
    const { api, loads } = photoWith({
      'series.def': reply(text),
      'a.mip': reply(implode(text), { compressed: 1, size: text.length }),
    });
    assert.deepEqual(await api.readSeriesEntryUncached('/g', 'cup', 'series.def'), text);
    assert.equal(loads(), 0, 'a stored body needs no 3D module');
    assert.deepEqual(await api.readSeriesEntryUncached('/g', 'cup', 'a.mip'), text);
    assert.equal(loads(), 1);
    assert.equal(await api.readSeriesEntryUncached('/g', 'cup', 'none.mip'), null);
  });

  test('damaged replies fail with a clear message', async () => {
    const text = bytes('hello');
    const { api } = photoWith({
      'short.mip': Uint8Array.of(0, 5, 0).buffer,
      'long.mip': reply(text, { size: 4 }),
      'packed.mip': reply(implode(text), { compressed: 1, size: 9 }),
    });
    await assert.rejects(api.readSeriesEntry('/g', 'cup', 'short.mip'),
      { message: 'Could not read short.mip from the series folder: the desktop answer is too short' });
    await assert.rejects(api.readSeriesEntry('/g', 'cup', 'long.mip'),
      { message: 'Could not read long.mip from the series folder: it holds 5 bytes, not the 4 its entry gives' });
    await assert.rejects(api.readSeriesEntry('/g', 'cup', 'packed.mip'), /holds 5 bytes, not the 9/);
  });

  test('one model is kept; textures are read every time', async () => {
    const { api, calls } = photoWith({ 'make_a.3do': reply(bytes('A')), 'make_a_cts.3do': reply(bytes('C')), 't.mip': reply(bytes('T')) });
    // Two at once share one read.
    const [a, b] = await Promise.all([api.readSeriesEntry('/G', 'Cup', 'MAKE_A.3do'), api.readSeriesEntry('/g', 'cup', 'make_a.3do')]);
    assert.equal(a, b);
    await api.readSeriesEntry('/g', 'cup', 'make_a.3do');
    assert.equal(calls.length, 1);
    await api.readSeriesEntry('/g', 'cup', 'make_a_cts.3do');
    await api.readSeriesEntry('/g', 'cup', 'make_a.3do');
    assert.equal(calls.length, 3, 'another model, then the first again, reads the first again');
    await api.readSeriesEntry('/g', 'cup', 't.mip');
    await api.readSeriesEntry('/g', 'cup', 't.mip');
    assert.equal(calls.length, 5);
  });

  test('a missing model stays missing; a failed read is tried again', async () => {
    let fail = true;
    const { api, calls } = photoWith({
      'make_a.3do': () => {
        if (fail) throw 'The disk is gone';
        return reply(bytes('A'));
      },
    });
    await assert.rejects(Promise.all([api.readSeriesEntry('/g', 'cup', 'make_a.3do'), api.readSeriesEntry('/g', 'cup', 'make_a.3do')]),
      (e) => e === 'The disk is gone');
    assert.equal(calls.length, 1);
    fail = false;
    assert.deepEqual(await api.readSeriesEntry('/g', 'cup', 'make_a.3do'), bytes('A'));
    assert.equal(calls.length, 2);
    assert.equal(await api.readSeriesEntry('/g', 'cup', 'make_a_gns.3do'), null);
    assert.equal(await api.readSeriesEntry('/g', 'cup', 'make_a_gns.3do'), null);
    assert.equal(calls.length, 3, 'null is served from the cache');
  });
});

describe('leagueLogo', () => {
  test('one fetch per address; a failed one is fetched again', async () => {
    let fail = true;
    const { api, calls } = photoWith({
      'https://site/wp-content/uploads/a.png': () => {
        if (fail) throw "Couldn't get the league logo (404 Not Found)";
        return Uint8Array.of(1, 2).buffer;
      },
      'https://site/wp-content/uploads/b.png': Uint8Array.of(3).buffer,
    });
    await assert.rejects(api.leagueLogo('https://site/wp-content/uploads/a.png'), (e) => e.startsWith("Couldn't get"));
    fail = false;
    const first = await api.leagueLogo('https://site/wp-content/uploads/a.png');
    assert.ok(first.decoded instanceof Blob);
    assert.equal(await api.leagueLogo('https://site/wp-content/uploads/a.png'), first);
    await api.leagueLogo('https://site/wp-content/uploads/b.png');
    assert.deepEqual(calls.map((c) => [c.name, c.url]), [
      ['fetch_logo', 'https://site/wp-content/uploads/a.png'],
      ['fetch_logo', 'https://site/wp-content/uploads/a.png'],
      ['fetch_logo', 'https://site/wp-content/uploads/b.png'],
    ]);
  });
});

describe('carPhoto', () => {
  test('renders through the module and names the picture after the car file', async () => {
    let options = null;
    const api = photoApi({
      invoke: async () => reply(bytes('M')),
      loadPhotoModule: async () => ({
        explode,
        renderCarPhoto: async (o) => {
          options = o;
          return new Blob([await o.read('make_a.3do')], { type: 'image/jpeg' });
        },
      }),
      fetch: null,
      decode: null,
    });
    const steps = [];
    const file = await api.carPhoto('/g', 'cup', new File([Uint8Array.of(9, 8)], 'My Car.CAR'), (s) => steps.push(s), { color: '#0e0f12' });
    assert.equal(file.name, 'My Car.jpg');
    assert.equal(file.type, 'image/jpeg');
    assert.deepEqual(options.car, Uint8Array.of(9, 8));
    assert.deepEqual(options.background, { color: '#0e0f12' });
    assert.equal(options.width, undefined, 'the renderer\'s default size');
  });
});

// A fake XMLHttpRequest that answers as told once sent.
function fakeXhr(answer) {
  const made = [];
  const makeXhr = () => {
    const x = {
      headers: {},
      upload: {},
      open(method, url) {
        Object.assign(x, { method, url });
      },
      setRequestHeader(k, v) {
        x.headers[k] = v;
      },
      send(body) {
        x.body = body;
        queueMicrotask(() => answer(x));
      },
    };
    made.push(x);
    return x;
  };
  return { makeXhr, made };
}

describe('saveCar', () => {
  const build = (answer, token = 'tok') => {
    const xhr = fakeXhr(answer);
    const api = garageApi({ apiRequest: null, token: () => token, apiBase: 'https://api.test/api/v1', makeXhr: xhr.makeXhr });
    return { api, xhr };
  };

  test('a new car and an edit; only the bearer token; progress as fractions', async () => {
    const { api, xhr } = build((x) => {
      x.upload.onprogress({ lengthComputable: true, loaded: 5, total: 10 });
      x.upload.onprogress({ lengthComputable: false, loaded: 7, total: 0 });
      x.status = 200;
      x.responseText = '{"car":{"id":4}}';
      x.onload();
    });
    const seen = [];
    assert.deepEqual(await api.saveCar(null, 'FORM', (p) => seen.push(p)), { car: { id: 4 } });
    await api.saveCar(4, 'FORM2');
    assert.deepEqual(seen, [0.5]);
    assert.deepEqual(xhr.made.map((x) => [x.method, x.url, x.body]), [
      ['POST', 'https://api.test/api/v1/me/cars', 'FORM'],
      ['POST', 'https://api.test/api/v1/me/cars/4', 'FORM2'],
    ]);
    assert.deepEqual(xhr.made[0].headers, { Authorization: 'Bearer tok' });
  });

  const failures = [
    ['the answer\'s error', 413, '{"error":"Too big for us","beta":false}', 'Too big for us'],
    ['no error field', 500, '{"oops":1}', 'Server said 500'],
    ['a body that is not JSON', 502, '<html>', 'Server said 502'],
    ['an empty body', 400, '', 'Server said 400'],
  ];
  for (const [name, status, text, want] of failures) {
    test(`refused: ${name}`, async () => {
      const { api } = build((x) => {
        x.status = status;
        x.responseText = text;
        x.onload();
      });
      await assert.rejects(api.saveCar(null, 'F'), (e) => e instanceof ApiError && e.message === want && e.status === status);
    });
  }

  test('an unreadable success body still resolves', async () => {
    const { api } = build((x) => {
      x.status = 201;
      x.responseText = 'not json';
      x.onload();
    });
    assert.deepEqual(await api.saveCar(null, 'F'), {});
  });

  test('the host cannot be reached', async () => {
    const { api } = build((x) => x.onerror());
    await assert.rejects(api.saveCar(null, 'F'), { message: UNREACHABLE });
    assert.equal(UNREACHABLE, 'Could not reach Vetrix. Check your connection.');
  });
});

describe('myCars and deleteCar', () => {
  test('paths and answers', async () => {
    const calls = [];
    const api = garageApi({
      apiRequest: async (path, options) => {
        calls.push([path, options && options.method]);
        return path === '/me/cars' ? { cars: [{ id: 1 }] } : {};
      },
      token: () => null,
      apiBase: '',
      makeXhr: null,
    });
    assert.deepEqual(await api.myCars(), [{ id: 1 }]);
    await api.deleteCar(7);
    assert.deepEqual(calls, [['/me/cars', undefined], ['/me/cars/7', 'DELETE']]);
  });
});
