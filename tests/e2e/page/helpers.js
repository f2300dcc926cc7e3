// What the page's end-to-end tests share: the fake league service on the port compiled into the
// test build, the app started with a keyring of its own, and small page queries.

import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { By, until } from 'selenium-webdriver';
import { launchApp, ROOT } from '../support/app.js';
import { startFakeLeague } from '../../fake-league/server.js';
import { ensurePki } from '../../fake-league/pki.js';

export const BUILD = path.resolve(ROOT, process.env.TURNPOST_BUILD || 'build/test');
export const API_PORT = 47443;
const KEYRING_APP = path.join(path.dirname(fileURLToPath(import.meta.url)), 'keyring-app.sh');

export async function startFake() {
  const pki = ensurePki(path.join(BUILD, 'test-pki'));
  return startFakeLeague({ port: API_PORT, pkiDir: pki.dir });
}

// The test build, through keyring-app.sh so "Keep me signed in" has a credential store.
export async function launch(options = {}) {
  process.env.TURNPOST_REAL_APP = path.join(BUILD, 'core/src/app/turnpost');
  return launchApp({ build: BUILD, binary: KEYRING_APP, ...options });
}

export function page(app) {
  const d = () => app.driver;
  const js = (script, ...args) => d().executeScript(script, ...args);
  const p = {
    js,
    byId: (id) => d().findElement(By.id(id)),
    shown: (id) => js('const e = document.getElementById(arguments[0]); return !!e && !e.hidden && e.getClientRects().length > 0;', id),
    text: (id) => js('return document.getElementById(arguments[0]).textContent;', id),
    async waitShown(id, ms = 10000) {
      await d().wait(async () => p.shown(id), ms, `#${id} did not show`);
    },
    async waitText(id, want, ms = 10000) {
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
    until,
  };
  return p;
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
