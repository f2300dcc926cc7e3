// A local page for the replay viewer: the two classic scripts served from
// src/replay under the application's content-security policy, a host
// element, and the replay bytes the test hands over.  Chromium from Debian,
// driven by playwright-core.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { root } from '../../unit/replay/load.js';

const CSP = "default-src 'self'; img-src 'self' https: data: blob:; style-src 'self' 'unsafe-inline'; script-src 'self'";
const PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>replay</title>
<style>html,body{margin:0;height:100%;background:#000}#host{position:fixed;inset:0}</style></head>
<body><div id="host"></div><script src="/src/replay/rpy.js"></script><script src="/src/replay/viewer.js"></script>
<script src="/page.js"></script></body></html>`;
// The page fetches the replay and leaves the rest to the test.
const PAGE_JS = `window.loadReplay = async function () {
  const r = await fetch('/replay.rpy');
  return new Uint8Array(await r.arrayBuffer());
};`;

export async function startServer(files) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const send = (type, body) => {
      res.writeHead(200, { 'Content-Type': type, 'Content-Security-Policy': CSP, 'Cache-Control': 'no-store' });
      res.end(body);
    };
    if (url.pathname === '/') return send('text/html; charset=utf-8', PAGE);
    if (url.pathname === '/page.js') return send('text/javascript', PAGE_JS);
    if (files[url.pathname]) return send('application/octet-stream', Buffer.from(files[url.pathname]));
    if (url.pathname.startsWith('/src/replay/') && url.pathname.endsWith('.js')) {
      const file = path.join(root, url.pathname);
      if (path.dirname(file) === path.join(root, 'src/replay') && fs.existsSync(file)) return send('text/javascript', fs.readFileSync(file));
    }
    res.writeHead(404);
    res.end();
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { server, url: `http://127.0.0.1:${server.address().port}/`, files };
}

export async function launch() {
  const { chromium } = await import('playwright-core');
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage']
  });
}

export const outDir = path.join(root, 'test-output');
