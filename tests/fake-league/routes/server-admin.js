// The Race Server tab's endpoints: a league's race server settings, the server folders of the
// race-server host with the inventory the collector last sent of each, saving (a job "apply" or
// "apply_reboot") and restarting (a job "reboot"). Jobs come from the job store in jobs.js, so a
// test scripts them with planJob / moveJob.
//
// A test fills the area through these helpers:
//   setServer(state, league, settings)   the league's saved settings (merged over baseSettings())
//   serverSettings(state, league)        what is saved now (a save replaces it; the super
//                                        administrators' keys stay when someone else saves)
//   addFolder(state, { dir, ip, gamePort, tvPort, running, usedBy }, inventory)
//                                        a server folder, with its inventory or null (none sent yet)
//   setTimeouts(state, [1, 5, 10])       the auto-leave times offered
// The admin answer's `installed` is the inventory of the folder the league's `serverdir` names.

import { createJob, jobView, latestJob, requireAdmin } from './jobs.js';

export const SUPER_KEYS = ['serverdir', 'serverIP', 'serverPort', 'rcPort'];

function area(state) {
  if (!state.serverAdmin) state.serverAdmin = { settings: new Map(), folders: [], inventories: new Map(), timeouts: [1, 5, 10, 15, 30] };
  return state.serverAdmin;
}

export function baseSettings() {
  return {
    server_name: 'League Server', passwordserver: '', admin_password: '', servertyper: '', looptracks: [],
    NumAI: 0, StrengthAI: 0, RosterFile: '', ServerCar: '', fixedSetupEnabled: false, FixedSetupFile: '',
    auto_leave_timeout: 5, adminreserve: 0,
    PracticeTime: null, WarmupTime: null, raceLength: null, Temperature: null, WindSpeed: null,
    DamageModel: null, PitstopFrequency: null, YellowFlags: null, RealisticWeather: null,
    WeatherConditions: null, WindDirection: null,
    hbr: false, hideadmins: false, hidebosses: false,
    serverdir: '', serverIP: '', serverPort: 0, rcPort: 0,
  };
}

export function setServer(state, league, settings = {}) {
  area(state).settings.set(league, { ...baseSettings(), ...settings });
}

export function serverSettings(state, league) {
  return area(state).settings.get(league) ?? null;
}

export function addFolder(state, folder, inventory = null) {
  const a = area(state);
  a.folders.push(folder);
  a.inventories.set(folder.dir, inventory);
}

export function setTimeouts(state, timeouts) {
  area(state).timeouts = timeouts;
}

function leagueOf(ctx) {
  const id = Number(ctx.params.league);
  if (!ctx.state.leagues.some((l) => l.id === id)) throw ctx.fail(404, 'No such league.');
  return id;
}

function inventoryOf(state, dir) {
  return dir ? area(state).inventories.get(dir) ?? null : null;
}

export const routes = [
  {
    method: 'GET',
    path: '/api/v1/admin/servers/:league',
    handler(ctx) {
      const league = leagueOf(ctx);
      const user = requireAdmin(ctx, league);
      const a = area(ctx.state);
      const settings = serverSettings(ctx.state, league) ?? baseSettings();
      return {
        league,
        settings,
        installed: inventoryOf(ctx.state, settings.serverdir),
        timeouts: a.timeouts,
        super: user.super === true,
        folders: user.super ? a.folders : [],
        job: jobView(latestJob(ctx.state, league)),
      };
    },
  },
  {
    method: 'GET',
    path: '/api/v1/admin/servers/:league/folder',
    handler(ctx) {
      const league = leagueOf(ctx);
      const user = requireAdmin(ctx, league);
      if (!user.super) throw ctx.fail(403, 'Only super admins can pick server folders.');
      return { installed: inventoryOf(ctx.state, ctx.query.get('dir') ?? '') };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/admin/servers/:league',
    handler(ctx) {
      const league = leagueOf(ctx);
      const user = requireAdmin(ctx, league);
      const { settings, reboot } = ctx.body || {};
      if (!settings || typeof settings !== 'object') throw ctx.fail(400, 'No settings sent.');
      const before = serverSettings(ctx.state, league) ?? baseSettings();
      const next = { ...settings };
      if (!user.super) for (const k of SUPER_KEYS) next[k] = before[k];
      area(ctx.state).settings.set(league, next);
      const job = createJob(ctx.state, { league, action: reboot === true ? 'apply_reboot' : 'apply', by: user.name });
      return { job: jobView(job) };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/admin/servers/:league/reboot',
    handler(ctx) {
      const league = leagueOf(ctx);
      const user = requireAdmin(ctx, league);
      return { job: jobView(createJob(ctx.state, { league, action: 'reboot', by: user.name })) };
    },
  },
];
