// The car photo's road to the game folder and its pictures: files of a series through
// read_series_entry (one model kept unpacked), league logos through fetch_logo (one decoded
// picture per address), the page's own images, and carPhoto, which loads the 3D module on first
// use and renders a picked car file.
//
// invoke(name, args): the command call; loadPhotoModule(): promise of the carphoto module;
// fetch, decode(blob) -> ImageBitmap: the web view's (fakes in tests).

import { photoName } from '../rules/photo.js';

export const SHORT_REPLY = 'the desktop answer is too short';

function bytesOf(reply) {
  if (reply instanceof Uint8Array) return reply;
  if (reply instanceof ArrayBuffer) return new Uint8Array(reply);
  if (ArrayBuffer.isView(reply)) return new Uint8Array(reply.buffer, reply.byteOffset, reply.byteLength);
  return new Uint8Array(0);
}

function damaged(name, why) {
  return new Error(`Could not read ${name} from the series folder: ${why}`);
}

export function photoApi({ invoke, loadPhotoModule, fetch, decode }) {
  // The last model read: { key, value } where value is the pending or finished read.
  let model = null;
  const logos = new Map();

  async function readSeriesEntryUncached(gameDir, modName, name) {
    const bytes = bytesOf(await invoke('read_series_entry', { gameDir, modName, name }));
    if (bytes.length === 0) return null;
    if (bytes.length < 5) throw damaged(name, SHORT_REPLY);
    const size = (bytes[1] | (bytes[2] << 8) | (bytes[3] << 16) | (bytes[4] << 24)) >>> 0;
    const body = bytes.subarray(5);
    const out = bytes[0] === 0 ? body : (await loadPhotoModule()).explode(body, size);
    if (out.length !== size) throw damaged(name, `it holds ${out.length} bytes, not the ${size} its entry gives`);
    return out;
  }

  function readSeriesEntry(gameDir, modName, name) {
    if (!/\.3do$/i.test(String(name))) return readSeriesEntryUncached(gameDir, modName, name);
    const key = [gameDir, modName, name].join('|').toLowerCase();
    if (model && model.key === key) return model.value;
    const entry = { key, value: null };
    entry.value = readSeriesEntryUncached(gameDir, modName, name).catch((e) => {
      if (model === entry) model = null;
      throw e;
    });
    model = entry;
    return entry.value;
  }

  function leagueLogo(url) {
    if (logos.has(url)) return logos.get(url);
    const pending = (async () => {
      const bytes = bytesOf(await invoke('fetch_logo', { url }));
      return decode(new Blob([bytes]));
    })();
    logos.set(url, pending);
    pending.catch(() => {
      if (logos.get(url) === pending) logos.delete(url);
    });
    return pending;
  }

  async function appImage(path) {
    const res = await fetch(path);
    if (!res.ok) throw new Error(`Could not load ${path}`);
    return decode(await res.blob());
  }

  async function carPhoto(gameDir, modFolder, carFile, onStep, background = null) {
    const mod = await loadPhotoModule();
    const car = new Uint8Array(await carFile.arrayBuffer());
    const blob = await mod.renderCarPhoto({
      car,
      read: (name) => readSeriesEntry(gameDir, modFolder, name),
      onStep,
      background,
    });
    return new File([blob], photoName(carFile.name), { type: 'image/jpeg' });
  }

  return { readSeriesEntry, readSeriesEntryUncached, leagueLogo, appImage, carPhoto };
}
