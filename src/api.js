// The page's only road to the outside: the league web API (apiRequest and the requests built on
// it), the signed-in state, the running version, the user's settings and one wrapper per desktop
// command.
//
// The logic lives in api/*.js as factories that take what they talk to (fetch, the bridge, the
// storage), so tests can build them with fakes; this file builds the page's one copy from the
// real bridge, fetch and local storage, and exports it.
//
// Adding the requests of a view: write api/<area>.js exporting `<area>Api({ apiRequest, token })`
// that returns the view's wrappers (paths under API_BASE, JSON bodies through apiRequest), and
// export them here below the others.

import { invoke, channel, runningVersion, hosts } from './bridge.js';
import { createClient } from './api/client.js';
import { createCommands } from './api/commands.js';
import { createSettings } from './api/settings.js';
import { serversApi } from './api/servers.js';
import { contentApi } from './api/content.js';
import { carsApi } from './api/cars.js';
import { finderApi } from './api/finder.js';
import { accountApi } from './api/account.js';
import { garageApi } from './api/garage.js';
import { photoApi } from './api/photo.js';
import { jobsApi } from './api/jobs.js';
import { replaysApi } from './api/replays.js';
import { serverAdminApi } from './api/server-admin.js';
import { tracksApi } from './api/tracks.js';
import { modsApi } from './api/mods.js';
import { iniApi } from './api/ini.js';
import { chunkedUploader } from './admin/upload.js';

export { ApiError, failureText } from './api/errors.js';

const { api: apiHost, site: siteHost } = hosts();

const client = createClient({
  fetch: (url, options) => fetch(url, options),
  bridge: { invoke, channel, version: runningVersion },
  apiHost,
});

export const API_BASE = client.API_BASE;
// The league web API host's own pages (sign-up, password reset) and the league website.
export const API_ORIGIN = `https://${apiHost}`;
export const SITE_ORIGIN = `https://${siteHost}`;

export const { apiRequest, login, logout, version } = client;

// The bearer token of the signed-in user, or null.
export const token = client.token;

// Empty until a resume ends because the account left the private beta; then that answer's text.
export let betaMessage = '';

export async function resume() {
  const user = await client.resume();
  betaMessage = client.betaMessage();
  return user;
}

export const settings = createSettings(localStorage);

export const {
  openUrl,
  detectGameDir,
  listSeries,
  listTracks,
  listPlayers,
  scanCars,
  downloadCar,
  installContent,
  pickCarFile,
  readCarFile,
  nr2003NeedsAdmin,
  launchNr2003,
  checkUpdate,
  installUpdate,
} = createCommands({ bridge: { invoke, channel }, token: client.token });

// The Live servers, content and Car Files requests.
export const { servers, leaderboard } = serversApi({ apiRequest });
export const { contentRequest, contentJob } = contentApi({ apiRequest });
export const { leagueCars } = carsApi({ apiRequest });

// The League Finder, Account page and beta-tester requests.
export const { finder, applyLeague } = finderApi({ apiRequest });
export const {
  updateMe, changeEmail, changePassword, mySupport, betaTesters, addBetaTester, removeBetaTester,
} = accountApi({ apiRequest });

// My Garage: the user's cars and the car upload; the car photo's series files, logos and images.
export { carMeta } from './gamefiles/car.js';

export const { myCars, deleteCar, saveCar } = garageApi({
  apiRequest,
  token: client.token,
  apiBase: API_BASE,
  makeXhr: () => new XMLHttpRequest(),
});

export const { readSeriesEntry, readSeriesEntryUncached, leagueLogo, appImage, carPhoto } = photoApi({
  invoke,
  loadPhotoModule: () => import('./carphoto.js'),
  fetch: (url) => fetch(url),
  decode: (blob) => createImageBitmap(blob),
});

// The admin console's race-server jobs and the Race Server tab.
export const { serverJob } = jobsApi({ apiRequest });
export const { adminServer, serverFolder, saveServer, rebootServer } = serverAdminApi({ apiRequest });

// The Replays tab's requests.
export const { replayList, replayFetch, replayResults, replayFile } = replaysApi({
  apiRequest,
  fetch: (url, options) => fetch(url, options),
  token: client.token,
  base: API_BASE,
});

// The admin console's .ini files, tracks and mods; track and AI car zips go up in chunks.
const chunkedUpload = chunkedUploader({ apiRequest, fetch: (url, options) => fetch(url, options), apiBase: API_BASE, token });
export const { iniRead, iniWrite } = iniApi({ apiRequest });
export const { adminTracks, removeTracks, switchTrackDay, uploadTrackZip } = tracksApi({ apiRequest, chunkedUpload });
export const { adminMods, removeMods, addMod, requestMod, uploadAiZip } = modsApi({ apiRequest, chunkedUpload });
