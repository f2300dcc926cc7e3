// The content-security policy: the header every page carries, with the hashes of the embedded
// scripts; inline scripts, string evaluation and fetches to foreign hosts are refused, while the
// league web API host (over HTTPS with the test certificate) and https pictures are allowed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import path from 'node:path';
import { launchApp, buildHosts, ROOT } from './support/app.js';
import { waitFor } from './support/wait.js';

// The hosts compiled into the build under test; the test serves both itself.
const { api: API_HOST, site: SITE_HOST } = buildHosts();
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

let app;
const seen = { plain: [], api: [], site: [] };
const servers = [];

// Listens on a fixed port; other test runs on this machine may hold it for a moment.
async function listen(server, port, host) {
  for (let attempt = 0; ; attempt++) {
    try {
      await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, host, () => {
          server.off('error', reject);
          resolve();
        });
      });
      servers.push(server);
      return server;
    } catch (e) {
      if (e.code !== 'EADDRINUSE' || attempt >= 40) throw e;
      await new Promise((r) => setTimeout(r, 500));
    }
  }
}

function handler(log) {
  return (req, res) => {
    log.push(req.url);
    if (req.url.endsWith('.png')) {
      res.writeHead(200, { 'Content-Type': 'image/png' });
      res.end(PNG);
      return;
    }
    res.writeHead(200, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' });
    res.end('{"pong":true}');
  };
}

function scriptFiles(dir, prefix = '') {
  const out = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    if (entry.name.startsWith('.')) continue;
    const rel = prefix + entry.name;
    if (entry.isDirectory()) out.push(...scriptFiles(path.join(dir, entry.name), rel + '/'));
    else if (/\.m?js$/.test(entry.name)) out.push(rel);
  }
  return out;
}

// The servers listen before the app starts, so that what the page sends at start-up (its update
// check) arrives here at a known moment and is not counted as the test's own requests.
before(async () => {
  const build = path.resolve(ROOT, process.env.TURNPOST_BUILD || 'build/test');
  execFileSync('bash', [path.join(ROOT, 'tests/pki/make-pki.sh'), path.join(build, 'test-pki')]);
  const pki = path.join(build, 'test-pki');
  const tls = { cert: fs.readFileSync(path.join(pki, 'server.pem')), key: fs.readFileSync(path.join(pki, 'server.key')) };
  const [apiName, apiPort] = API_HOST.split(':');
  const [siteName, sitePort] = SITE_HOST.split(':');
  await listen(https.createServer(tls, handler(seen.api)), Number(apiPort), apiName);
  await listen(https.createServer(tls, handler(seen.site)), Number(sitePort), siteName);
  const plain = await listen(http.createServer(handler(seen.plain)), 0, '127.0.0.1');
  seen.plainPort = plain.address().port;
  app = await launchApp({ build });
  await waitFor(() => seen.api.includes('/dorvel/latest.json'), { message: 'the start-up update check' });
});
after(async () => {
  await app?.stop();
  for (const s of servers) s.closeAllConnections?.();
  await Promise.all(servers.map((s) => new Promise((r) => s.close(r))));
});

test('every page carries the policy with the hashes of the embedded scripts', async () => {
  const scripts = scriptFiles(path.join(ROOT, 'src')).sort();
  const served = await app.page(async (paths) => {
    const header = (await fetch('/index.html')).headers.get('Content-Security-Policy');
    const unknown = (await fetch('/no/such/page')).headers.get('Content-Security-Policy');
    const style = (await fetch('/app.css')).headers.get('Content-Security-Policy');
    const bodies = [];
    for (const p of paths) bodies.push(Array.from(new Uint8Array(await (await fetch('/' + p)).arrayBuffer())));
    return { header, unknown, style, bodies };
  }, scripts);
  const hashes = served.bodies.map((b) => `'sha256-${crypto.createHash('sha256').update(Buffer.from(b)).digest('base64')}'`);
  const expected =
    "default-src 'self'; img-src 'self' https: data: blob:; style-src 'self' 'unsafe-inline'; " +
    `connect-src 'self' turnpost://localhost https://${API_HOST}; script-src 'self' ${hashes.join(' ')}`;
  assert.equal(served.header, expected);
  assert.equal(served.unknown, expected);
  assert.equal(served.style, null, 'only pages carry the policy');
  for (const h of hashes) assert.equal(h.length, 53);
});

test('inline scripts, inline handlers and string evaluation are refused', async () => {
  const r = await app.page(async () => {
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective));
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true;';
    document.head.append(s);
    const div = document.createElement('div');
    div.setAttribute('onclick', 'window.__handlerRan = true');
    document.body.append(div);
    div.click();
    let evaluated = true;
    try {
      // eslint-disable-next-line no-eval
      eval('1');
    } catch {
      evaluated = false;
    }
    // Violations are reported by events queued after the refusals.
    while (!violations.some((d) => d.startsWith('script-src'))) await new Promise((res) => setTimeout(res, 20));
    return { inline: window.__inlineRan === true, handler: window.__handlerRan === true, evaluated, violations };
  });
  assert.equal(r.inline, false);
  assert.equal(r.handler, false);
  assert.equal(r.evaluated, false);
  assert.ok(r.violations.some((d) => d.startsWith('script-src')), r.violations.join());
});

test('fetches go only to the page, the bridge and the league web API host', async () => {
  // Only what this test causes counts: start-up's update check came before.
  const from = { api: seen.api.length, site: seen.site.length, plain: seen.plain.length };
  const r = await app.page(async (plainPort, api, site) => {
    const tryFetch = async (url) => {
      try {
        const res = await fetch(url);
        return { ok: true, body: await res.text() };
      } catch (e) {
        return { ok: false, error: String(e) };
      }
    };
    const image = await new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve(img.naturalWidth);
      img.onerror = () => resolve(-1);
      img.src = `https://${site}/logo.png`;
    });
    return {
      api: await tryFetch(`https://${api}/api/v1/ping`),
      site: await tryFetch(`https://${site}/wp-content/uploads/logo.json`),
      plain: await tryFetch(`http://127.0.0.1:${plainPort}/data`),
      foreign: await tryFetch('https://example.invalid/'),
      image,
    };
  }, seen.plainPort, API_HOST, SITE_HOST);
  assert.deepEqual(r.api, { ok: true, body: '{"pong":true}' }, 'the API host is reachable and its test certificate trusted');
  assert.equal(r.site.ok, false);
  assert.equal(r.plain.ok, false);
  assert.equal(r.foreign.ok, false);
  assert.deepEqual(seen.api.slice(from.api), ['/api/v1/ping']);
  assert.deepEqual(seen.site.slice(from.site), ['/logo.png'], 'the website is reached only for the picture');
  assert.deepEqual(seen.plain.slice(from.plain), [], 'a refused fetch never leaves the page');
  assert.equal(r.image, 1, 'pictures from https addresses show');
});
