// What the page's end-to-end tests share: the fake league service on the API port compiled into
// the build under test (read from its CMake cache, so several builds can be tested at once), the
// app started with a keyring of its own, and small page queries.

import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { By } from 'selenium-webdriver';
import { launchApp, buildHosts, ROOT } from '../support/app.js';
import { startFakeLeague } from '../../fake-league/server.js';
import { ensurePki } from '../../fake-league/pki.js';
import { TIMEOUT } from '../support/wait.js';

export { recordOpenedLinks } from '../support/app.js';

export const BUILD = path.resolve(ROOT, process.env.TURNPOST_BUILD || 'build/test');
const HOSTS = buildHosts(BUILD);
// The league web API host and the league website host of the build: "host:port".
export const API_HOST = HOSTS.api;
export const SITE_HOST = HOSTS.site;
export const API_ORIGIN = `https://${API_HOST}`;
export const SITE_ORIGIN = `https://${SITE_HOST}`;
export const API_PORT = Number(/:(\d+)$/.exec(API_HOST)?.[1] ?? 443);
const KEYRING_APP = path.join(path.dirname(fileURLToPath(import.meta.url)), 'keyring-app.sh');

export async function startFake() {
  const pki = ensurePki(path.join(BUILD, 'test-pki'));
  return startFakeLeague({ port: API_PORT, pkiDir: pki.dir });
}

// The test build, through keyring-app.sh so "Keep me signed in" has a credential store.
// With { keyring: false } the app runs without one: the credential store cannot be reached.
export async function launch({ keyring = true, ...options } = {}) {
  process.env.TURNPOST_REAL_APP = path.join(BUILD, 'core/src/app/turnpost');
  return launchApp({ build: BUILD, ...(keyring ? { binary: KEYRING_APP } : {}), ...options });
}

// Runs `body` (the body of an async function that gets the page module `modulePath` as `m` and
// the extra arguments as `args`) inside the app, and answers its result.
export async function inPage(app, modulePath, body, ...args) {
  const answer = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = [...arguments].slice(1, -1);
     import(arguments[0])
       .then(async (m) => { ${body} })
       .then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: String(e) }));`,
    modulePath,
    ...args,
  );
  if (!answer.ok) throw new Error(answer.e);
  return answer.v;
}

export function page(app) {
  const d = () => app.driver;
  const js = (script, ...args) => d().executeScript(script, ...args);
  const p = {
    js,
    byId: (id) => d().findElement(By.id(id)),
    shown: (id) => js('const e = document.getElementById(arguments[0]); return !!e && !e.hidden && e.getClientRects().length > 0;', id),
    text: (id) => js('return document.getElementById(arguments[0]).textContent;', id),
    async waitShown(id, ms = TIMEOUT) {
      await d().wait(async () => p.shown(id), ms, `#${id} did not show`);
    },
    async waitText(id, want, ms = TIMEOUT) {
      let last;
      await d()
        .wait(async () => {
          last = await p.text(id);
          return typeof want === 'function' ? want(last) : last === want;
        }, ms)
        .catch(() => {
          throw new Error(`#${id} shows ${JSON.stringify(last)}, not ${want}`);
        });
    },
    async type(id, text) {
      const e = await p.byId(id);
      await e.clear();
      await e.sendKeys(text);
    },
    async signIn(user, pass, remember) {
      await p.waitShown('login-form');
      await p.type('login-user', user);
      await p.type('login-pass', pass);
      const box = await p.byId('login-remember');
      if ((await box.isSelected()) !== remember) await box.click();
      await (await d().findElement(By.css('#login-form button[type=submit]'))).click();
    },
    async signOut() {
      await (await p.byId('logout')).click();
      await p.waitShown('view-login');
    },
    // The navigation entries as [data-tab or id, shown, active].
    nav: () =>
      js(`return [...document.querySelectorAll('button.nav')].map((b) =>
        [b.dataset.tab || b.id, !b.hidden, b.classList.contains('active')]);`),
    // The ids of the view panels that show.
    panels: () => js(`return [...document.querySelectorAll('.tab')].filter((t) => !t.hidden).map((t) => t.id);`),
    picker: () =>
      js(`const s = document.getElementById('league-pick');
        return { value: s.value, options: [...s.options].map((o) => [o.value, o.textContent, o.title]) };`),
  };
  return p;
}

// Kept for tests written before ../support/wait.js; new tests wait on a condition instead.
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
