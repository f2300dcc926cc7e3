// The window: the embedded start page, its size and minimum size, its icon, the asset protocol's
// path rules and the navigation lock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { launchApp, recordOpenedLinks, ORIGIN } from './support/app.js';
import { settled, waitFor } from './support/wait.js';

let app;
let links;
before(async () => {
  links = recordOpenedLinks();
  app = await launchApp();
});
after(async () => {
  await app?.stop();
  links?.remove();
});

test('the window opens on the page served from the embedded assets', async () => {
  assert.equal(await app.driver.getCurrentUrl(), `${ORIGIN}/index.html`);
  assert.equal(await app.driver.getTitle(), 'Turnpost');
  const page = await app.page(async () => {
    const logo = new Image();
    logo.src = 'img/turnpost-logo.png';
    await logo.decode();
    const sheets = [...document.styleSheets].filter((s) => s.href && s.href.endsWith('/app.css'));
    const gl = document.createElement('canvas').getContext('webgl2');
    return {
      logo: logo.naturalWidth,
      styleRules: sheets.length ? sheets[0].cssRules.length : 0,
      webgl: Boolean(gl),
      version: await window.__TURNPOST__.version(),
    };
  });
  assert.ok(page.logo > 0, 'the logo picture loads');
  assert.ok(page.styleRules > 0, 'the style sheet applies');
  assert.ok(page.webgl, 'WebGL is there for the car photo');
  assert.equal(page.version, '0.2.28');
  await settled(app);
  const shot = await app.screenshot('window');
  assert.ok(fs.statSync(shot).size > 1000);
});

test('the window opens at 1180 x 760 and asks for at least 900 x 600', () => {
  const xwininfo = (...args) => execFileSync('xwininfo', [...args, '-id', app.windowId()], { env: app.env, encoding: 'utf8' });
  const geometry = xwininfo();
  assert.match(geometry, /Width: 1180\n/);
  assert.match(geometry, /Height: 760\n/);
  assert.match(xwininfo('-size'), /Program supplied minimum size: 900 by 600/);
});

// X11 carries the sizes up to 128 pixels (GTK leaves out what exceeds the property's limit).
test('the window carries the application icon in its sizes', () => {
  const icon = execFileSync('xprop', ['-id', app.windowId(), '_NET_WM_ICON'], {
    env: app.env, encoding: 'utf8', maxBuffer: 64 << 20,
  });
  for (const size of [16, 24, 32, 48, 64, 128]) {
    assert.ok(icon.includes(`Icon (${size} x ${size}):`), `icon of ${size} pixels`);
  }
});

test('paths follow the asset rules; anything unknown serves the page', async () => {
  const answers = await app.page(async () => {
    const page = await (await fetch('/index.html')).text();
    const get = async (p) => {
      const r = await fetch(p);
      const text = await r.text();
      return { status: r.status, type: r.headers.get('Content-Type'), page: text === page };
    };
    return {
      root: await get('/'),
      index: await get('/index'),
      script: await get('/app.js'),
      missingScript: await get('/no-such-script.js'),
      nested: await get('/no/such/page'),
      logo: (await fetch('/img/turnpost-logo.png')).headers.get('Content-Type'),
    };
  });
  for (const name of ['root', 'index', 'missingScript', 'nested']) {
    assert.equal(answers[name].status, 200, name);
    assert.equal(answers[name].type, 'text/html; charset=utf-8', name);
    assert.ok(answers[name].page, `${name} is the page`);
  }
  assert.equal(answers.script.type, 'text/javascript; charset=utf-8');
  assert.equal(answers.script.page, false);
  assert.equal(answers.logo, 'image/png');

  await app.driver.get(`${ORIGIN}/somewhere/unknown`);
  assert.equal(await app.driver.getTitle(), 'Turnpost');
  assert.equal(await app.page(() => typeof window.__TURNPOST__), 'object');
});

test('the window stays on the app: other addresses are not navigated to', async () => {
  await app.driver.get(`${ORIGIN}/index.html`);
  // The refused navigation first. While it waits for its decision a click on a link is lost, so
  // the link (which leaves through the default browser) is clicked until it gets there: then
  // the navigation has had its turn, and the page's marker shows it is still the same page.
  await app.page(() => {
    window.__stayed = true;
    const a = document.createElement('a');
    a.href = 'https://example.invalid/';
    a.target = '_blank';
    a.id = 'away';
    a.textContent = 'away';
    document.body.append(a);
    location.href = 'http://127.0.0.1:9/elsewhere';
  });
  await waitFor(async () => {
    if (links.opened().length === 0) await app.page(() => document.getElementById('away').click());
    return links.opened().length > 0;
  }, { interval: 500, message: 'the link handed to the default browser' });
  assert.ok(links.opened().every((u) => u === 'https://example.invalid/'), links.opened().join());
  assert.equal(await app.page(() => window.__stayed === true), true, 'the same page, not a new load');
  assert.equal(await app.driver.getCurrentUrl(), `${ORIGIN}/index.html`);
  assert.equal((await app.driver.getAllWindowHandles()).length, 1);
  assert.equal(await app.page(() => typeof window.__TURNPOST__), 'object');
});
