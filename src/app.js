// The page's start: wires the shell and the views, shows the version, offers updates and resumes
// a stored sign-in.

import { version } from './api.js';
import { $ } from './ui.js';
import { registerViews, mountViews } from './shell/nav.js';
import { wireSession, resumeAtLoad } from './shell/session.js';
import { wireLinks } from './shell/links.js';
import { startUpdateCheck } from './shell/update.js';
import * as servers from './views/servers.js';
import * as cars from './views/cars.js';
import * as mycars from './views/mycars.js';
import * as server from './views/server.js';
import * as tracks from './views/tracks.js';
import * as mods from './views/mods.js';
import * as ini from './views/ini.js';
import * as replays from './views/replays.js';
import * as account from './views/account.js';
import * as finder from './views/finder.js';
import * as settingsView from './views/settings.js';

// Navigation name (data-tab; the panel is "tab-<name>") to view module; the .ini dialog has no
// panel of its own and opens from the Race Server form.
registerViews({ servers, cars, mycars, server, tracks, mods, replays, account, finder, settings: settingsView, ini });
mountViews();
wireSession();
wireLinks();

version().then((v) => {
  if (v) $('app-ver').textContent = `v${v}`;
  startUpdateCheck();
  resumeAtLoad().catch((e) => console.error('resume:', e));
});
