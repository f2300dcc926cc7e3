import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  seriesType, modelFile, photoName, usesPaint, isGlass, shade, backdropStops, backdropImageDraws, cameraStart,
  sampleStep, framing, noModelText,
} from '../../../src/rules/photo.js';

describe('the model a series names', () => {
  const cases = [
    ['no series.def', null, 'make_a.3do'],
    ['no type line', '[series]\nname=Cup\n', 'make_a.3do'],
    ['type 0', 'type=0', 'make_a.3do'],
    ['type 1', 'type=1\n', 'make_a_gns.3do'],
    ['Type = 2 with spaces and CRLF', 'name = Trucks\r\n  Type = 2\r\n', 'make_a_cts.3do'],
    ['TYPE=2 in capitals', 'TYPE=2', 'make_a_cts.3do'],
    ['any other number', 'type = 7', 'make_a.3do'],
    ['the first type line wins', 'type=1\ntype=2', 'make_a_gns.3do'],
    ['a line without digits does not count', 'type = x\ntype=2', 'make_a_cts.3do'],
    ['digits then other text', 'type=2 ; trucks', 'make_a_cts.3do'],
    ['"types" is not "type ="', 'types=2', 'make_a.3do'],
    ['a key that only ends in type', 'cartype=2', 'make_a.3do'],
    ['leading zeros', 'type=002', 'make_a_cts.3do'],
  ];
  for (const [name, text, want] of cases) test(name, () => assert.equal(modelFile(text), want));
  test('the number itself', () => assert.equal(seriesType('type=12'), 12));
  test('missing model text', () =>
    assert.equal(noModelText('make_a_cts.3do'), 'This series has no car model (make_a_cts.3do) in your NR2003 folder.'));
});

describe('texture names', () => {
  const cases = [
    // name, paint, glass
    ['CARD01.mip', true, false],
    ['cardn.mip', true, false],
    ['windshield.mip', false, true],
    ['shiny_wheel.mip', false, true],
    ['GLASS_rear.mip', false, true],
    ['tires.mip', false, false],
    ['', false, false],
    ['mycard.mip', false, false],
  ];
  for (const [name, paint, glass] of cases) {
    test(name || '(empty)', () => {
      assert.equal(usesPaint(name), paint);
      assert.equal(isGlass(name), glass);
    });
  }
});

describe('picture names', () => {
  const cases = [
    ['My Car.CAR', 'My Car.jpg'],
    ['ana.car', 'ana.jpg'],
    ['a.car.car', 'a.car.jpg'],
    ['notacar', 'notacar.jpg'],
    ['car.Car', 'car.jpg'],
  ];
  for (const [from, want] of cases) test(from, () => assert.equal(photoName(from), want));
});

describe('shade', () => {
  const cases = [
    ['#40444d', -0.25, '#30333a'],
    ['#40444d', -0.4, '#26292e'],
    ['#15181e', -0.25, '#101217'],
    ['#15181e', -0.4, '#0d0e12'],
    ['#000000', 0.5, '#808080'], // 127.5 rounds up
    ['#ffffff', -1, '#000000'],
    ['#FF8000', 0, '#ff8000'],
    ['#102030', 1, '#ffffff'],
  ];
  for (const [hex, amount, want] of cases) test(`${hex} ${amount}`, () => assert.equal(shade(hex, amount), want));
  test('not a colour', () => assert.throws(() => shade('red', 0.1), /not a colour/));
});

describe('backdrop', () => {
  test('grey studio', () => assert.deepEqual(backdropStops(null).map((s) => [s.at, s.color]),
    [[0, '#30333a'], [0.55, '#40444d'], [1, '#26292e']]));
  test('behind an image', () => assert.deepEqual(backdropStops({ image: {} }).map((s) => s.color),
    ['#101217', '#15181e', '#0d0e12']));
  test('a colour', () => assert.deepEqual(backdropStops({ color: '#0e0f12' }).map((s) => s.color),
    [shade('#0e0f12', -0.25), '#0e0f12', shade('#0e0f12', -0.4)]));
  test('image draws: a wide logo covers and fits', () => {
    const { cover, fit } = backdropImageDraws(1280, 720, 400, 100);
    assert.equal(cover.scale, 1.15 * 7.2);
    assert.equal(fit.scale, 3.2);
    assert.deepEqual([fit.x, fit.y, fit.w, fit.h], [0, 200, 1280, 320]);
    assert.ok(Math.abs(cover.x + cover.w / 2 - 640) < 1e-9 && Math.abs(cover.y + cover.h / 2 - 360) < 1e-9);
  });
});

describe('camera', () => {
  test('1280 x 720 starts 0.66 / sin(15°) radii from the target', () => {
    const size = { x: 5, y: 1.3, z: 2 };
    const c = cameraStart(size, 1280, 720);
    const radius = Math.hypot(5, 1.3, 2) / 2;
    assert.ok(Math.abs(c.distance / radius - 0.66 / Math.sin(Math.PI / 12)) < 1e-12);
    assert.ok(Math.abs(c.distance / radius - 2.55) < 0.01);
    assert.deepEqual(c.target, [0, 0.36 * 1.3, 0]);
    const d = c.position.map((v, i) => v - c.target[i]);
    assert.ok(d[0] > 0 && d[1] > 0 && d[2] < 0, 'in front, above, on the left side');
  });
  test('a tall picture takes the horizontal field of view', () => {
    const c = cameraStart({ x: 2, y: 2, z: 2 }, 400, 800);
    const hfov = 2 * Math.atan(Math.tan(Math.PI / 12) * 0.5);
    assert.ok(Math.abs(c.distance - (0.66 * c.radius) / Math.sin(hfov / 2)) < 1e-12);
  });
  test('sample steps', () => {
    assert.deepEqual([0, 3999, 4000, 7999, 8000, 100000].map(sampleStep), [1, 1, 1, 1, 2, 25]);
  });
  test('framing: width-bound and height-bound boxes, and the centre line', () => {
    const wide = framing(-0.5, 0.5, -0.1, 0.1, 1280, 720);
    assert.ok(Math.abs(wide.zoom - 1.6) < 1e-12);
    assert.equal(wide.offsetX, 0);
    assert.ok(Math.abs(wide.offsetY - -0.04 * 720) < 1e-9);
    const tall = framing(0, 0.2, 0, 1, 1280, 720);
    assert.ok(Math.abs(tall.zoom - 1.4) < 1e-12);
    assert.ok(Math.abs(tall.offsetX - 1.4 * 0.1 * 640) < 1e-9);
    assert.ok(Math.abs(tall.offsetY - (-1.4 * 0.5 * 360 - 0.04 * 720)) < 1e-9);
  });
});
