// My Garage: the signed-in user's cars (GET /me/cars, DELETE /me/cars/{id}) and the car upload,
// a multipart form (POST /me/cars for a new car, POST /me/cars/{id} for an edit) parsed for real.
// A saved picture is served under /api/v1/files/pictures/<car>/<n>.<ext> on the fake's origin.
//
// garage(state) holds { cars, uploads, nextCar }: every car with its bytes, and every upload
// request's parts as { path, parts: { name: text | { filename, type, size, sha256 } } }.
// addMyCar(state, origin, user, fields) puts a car in a user's garage.

import crypto from 'node:crypto';

export const MAX_CAR = 50 * 1048576;
export const MAX_PICTURE = 5 * 1048576;

export function garage(state) {
  if (!state.garage) state.garage = { cars: [], uploads: [], nextCar: 1, pictures: 0 };
  return state.garage;
}

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

function seriesOf(state, seriesId) {
  for (const league of state.leagues) {
    const s = (league.series || []).find((x) => String(x.id) === String(seriesId));
    if (s) return { league, series: s };
  }
  return null;
}

// The MyCar answer for a stored car.
function record(car) {
  const out = { ...car };
  delete out.owner;
  delete out.bytes;
  delete out.imageBytes;
  return out;
}

function servePicture(state, origin, car, bytes, type) {
  const g = garage(state);
  const ext = type === 'image/png' ? 'png' : 'jpg';
  const path = `/api/v1/files/pictures/${car.id}/${++g.pictures}.${ext}`;
  state.serveFile(path, bytes, type);
  car.image = `${origin}${path}`;
  car.imageBytes = bytes;
}

export function addMyCar(state, origin, user, { bytes = 'car', image = null, ...fields } = {}) {
  const g = garage(state);
  const id = g.nextCar++;
  const buf = Buffer.from(bytes);
  const car = {
    id,
    owner: user.id,
    name: `Car ${id}`,
    number: String(id),
    league: null,
    series: null,
    file: `car${id}.car`,
    size: buf.length,
    onServer: true,
    uploaded: '2026-03-01 18:00:00',
    bytes: buf,
    ...fields,
  };
  if (image) servePicture(state, origin, car, Buffer.from(image.bytes), image.type ?? 'image/png');
  g.cars.push(car);
  return car;
}

// The form's parts, parsed by the platform's own multipart reader.
async function readForm(ctx) {
  const type = ctx.headers['content-type'] || '';
  if (!/^multipart\/form-data/i.test(type)) throw ctx.fail(400, 'Expected a multipart form.');
  let form;
  try {
    form = await new Response(ctx.raw, { headers: { 'content-type': type } }).formData();
  } catch {
    throw ctx.fail(400, 'The form could not be read.');
  }
  const parts = {};
  const files = {};
  for (const [name, value] of form.entries()) {
    if (typeof value === 'string') {
      parts[name] = value;
    } else {
      const bytes = Buffer.from(await value.arrayBuffer());
      files[name] = { filename: value.name, type: value.type, bytes };
      parts[name] = { filename: value.name, type: value.type, size: bytes.length, sha256: sha256(bytes) };
    }
  }
  return { parts, files };
}

function ownCar(ctx, user) {
  const car = garage(ctx.state).cars.find((c) => c.id === Number(ctx.params.id) && c.owner === user.id);
  if (!car) throw ctx.fail(404, 'No such car.');
  return car;
}

async function save(ctx, car) {
  const user = ctx.auth();
  const g = garage(ctx.state);
  const { parts, files } = await readForm(ctx);
  g.uploads.push({ path: ctx.path, parts });
  const found = seriesOf(ctx.state, parts.series);
  if (!found || !ctx.state.members.some((m) => m.user === user.id && m.league === found.league.id)) {
    throw ctx.fail(400, 'Pick a series of one of your leagues.');
  }
  const name = String(parts.name ?? '').trim();
  const number = String(parts.number ?? '').trim();
  if (name === '' || name.length > 60) throw ctx.fail(400, 'The car needs a name of 1 to 60 characters.');
  if (!/^[0-9]{1,4}$/.test(number)) throw ctx.fail(400, 'The car number is 1 to 4 digits.');
  const file = files.car_file;
  if (!car && !file) throw ctx.fail(400, 'The car file is missing.');
  if (file && file.bytes.length > MAX_CAR) throw ctx.fail(413, 'That car file is too big (max 50 MB).');
  const image = files.car_image;
  if (image && image.bytes.length > MAX_PICTURE) throw ctx.fail(413, 'That picture is too big (max 5 MB).');

  const target = car ?? addMyCar(ctx.state, ctx.fake.origin, user);
  Object.assign(target, {
    name,
    number,
    league: found.league.id,
    series: found.series.id,
    seriesName: found.series.name,
    seriesMod: found.series.mod,
    uploaded: new Date().toISOString().replace('T', ' ').slice(0, 19),
  });
  if (file) Object.assign(target, { file: file.filename, size: file.bytes.length, bytes: file.bytes, onServer: true });
  if (image) servePicture(ctx.state, ctx.fake.origin, target, image.bytes, image.type);
  return { car: record(target) };
}

export const routes = [
  {
    method: 'GET',
    path: '/api/v1/me/cars',
    handler(ctx) {
      const user = ctx.auth();
      return { cars: garage(ctx.state).cars.filter((c) => c.owner === user.id).map(record) };
    },
  },
  {
    method: 'DELETE',
    path: '/api/v1/me/cars/:id',
    handler(ctx) {
      const user = ctx.auth();
      const car = ownCar(ctx, user);
      const g = garage(ctx.state);
      g.cars = g.cars.filter((c) => c !== car);
      return { ok: true };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/me/cars',
    handler: (ctx) => save(ctx, null),
  },
  {
    method: 'POST',
    path: '/api/v1/me/cars/:id',
    handler(ctx) {
      const user = ctx.auth();
      return save(ctx, ownCar(ctx, user));
    },
  },
];
