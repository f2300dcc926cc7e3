// What the Live servers view, its get button and its join dialog share: the server list as last
// fetched and the mod and track names installed in the game folder. The views import it; it
// imports no view.

import { listSeries, listTracks, settings } from '../api.js';
import { sessionNo } from './state.js';
import * as R from '../rules/servers.js';

const NOTHING_READ = { mods: null, tracks: null };

const state = {
  serverCache: [],
  local: NOTHING_READ,
  redraw: () => {},
};

// The last server list received; other views read it (the get button, the race server's jobs).
export function serverCache() {
  return state.serverCache;
}

export function setServerCache(list) {
  state.serverCache = list;
}

// The installed mod and track names, each null while no game folder is set.
export function localSets() {
  return state.local;
}

// What the driver lacks to join a server, or null while no game folder is set.
export function missingFor(server) {
  return R.missingFor(server, state.local);
}

function list(v) {
  return Array.isArray(v) ? v : [];
}

// Reads the installed mod and track names again.
export async function loadLocal() {
  const session = sessionNo();
  const dir = settings.get().gameDir;
  if (typeof dir !== 'string' || dir === '') {
    state.local = NOTHING_READ;
    return;
  }
  const [series, tracks] = await Promise.all([
    listSeries(dir).then(list, () => []),
    listTracks(dir).then(list, () => []),
  ]);
  if (session !== sessionNo()) return;
  state.local = R.localSets(series, tracks);
}

// The server list draws itself through this when something below it changed what it shows.
export function onServersChanged(fn) {
  state.redraw = fn;
}

export function serversChanged() {
  state.redraw();
}

// Sign-out: nothing of the last user's list stays.
export function resetLive() {
  state.serverCache = [];
  state.local = NOTHING_READ;
}
