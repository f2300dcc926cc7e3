// The requests of the Tracks and Mods tabs and of expert .ini mode: paths, methods and bodies.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { tracksApi } from '../../../src/api/tracks.js';
import { modsApi } from '../../../src/api/mods.js';
import { iniApi } from '../../../src/api/ini.js';

function rig() {
  const calls = [];
  const apiRequest = async (path, options = {}) => {
    calls.push([options.method ?? 'GET', path, options.body === undefined ? undefined : JSON.parse(options.body)]);
    return {};
  };
  const chunkedUpload = async (path, body, file, onProgress, signal) => {
    calls.push(['UPLOAD', path, body, file.name, typeof onProgress, signal]);
    return {};
  };
  const api = { ...tracksApi({ apiRequest, chunkedUpload }), ...modsApi({ apiRequest, chunkedUpload }), ...iniApi({ apiRequest }) };
  return { api, calls };
}

test('each wrapper sends its request', async () => {
  const { api, calls } = rig();
  const file = { name: 'a b.zip', size: 1234 };
  const signal = new AbortController().signal;
  await api.adminTracks(20);
  await api.removeTracks(20, 'sat', ['Dover']);
  await api.switchTrackDay(20, 'sat');
  await api.uploadTrackZip(20, file, 'tracks', true, () => {}, signal);
  await api.adminMods(20);
  await api.removeMods(20, ['Trucks']);
  await api.addMod(20, 'Legends');
  await api.requestMod(20, 'Cup', 'https://x');
  await api.uploadAiZip(20, file, 'Cup', () => {}, signal);
  await api.iniRead(20, 'core', 'b1');
  await api.iniWrite(20, 'player', 'x=1', 'h');
  assert.deepEqual(calls, [
    ['GET', '/admin/tracks/20', undefined],
    ['POST', '/admin/tracks/20/remove', { set: 'sat', tracks: ['Dover'] }],
    ['POST', '/admin/tracks/20/switch', { day: 'sat' }],
    ['UPLOAD', '/admin/tracks/20/uploads', { name: 'a b.zip', size: 1234, set: 'tracks', replace: true }, 'a b.zip', 'function', signal],
    ['GET', '/admin/mods/20', undefined],
    ['POST', '/admin/mods/20/remove', { mods: ['Trucks'] }],
    ['POST', '/admin/mods/20/add', { mod: 'Legends' }],
    ['POST', '/admin/mods/20/request', { name: 'Cup', url: 'https://x' }],
    ['UPLOAD', '/admin/mods/20/ai-uploads', { name: 'a b.zip', size: 1234, mod: 'Cup' }, 'a b.zip', 'function', signal],
    ['POST', '/admin/servers/20/ini/read', { file: 'core', backup: 'b1' }],
    ['POST', '/admin/servers/20/ini', { file: 'player', text: 'x=1', hash: 'h' }],
  ]);
});
