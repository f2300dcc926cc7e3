// A fake of the league web API for the page tests: HTTPS on 127.0.0.1 with the test certificate
// authority's server certificate, speaking the API as the page relies on it.
//
//   const fake = await startFakeLeague({ pkiDir, port });   // port 0 (default): any free port
//   fake.state.addUser({ login: 'ana', password: 'pw', name: 'Ana' });
//   ...
//   await fake.stop();
//
// What a test can use:
//   fake.url / fake.origin / fake.port   "https://127.0.0.1:<port>/api/v1", its origin, the port
//   fake.state                           users, leagues, memberships, tokens, served files (state.js)
//   fake.log                             every request answered: { method, path, query, headers,
//                                        body, status, time } (headers lower-case; body parsed
//                                        JSON, else the text); fake.requests(method, path) filters
//   fake.script(rule)                    answers matching requests another way (below); returns
//                                        the rule, whose `hits` counts the requests it took
//   fake.clearScripts(), fake.reset()    drop the rules; drop rules, log and state
//
// A rule: { method, path, status, body, text, headers, delayMs, times, wait }
//   method, path   which requests (path is the path without the query; method optional)
//   status/body    the answer: body is sent as JSON, `text` as it stands; with neither given, the
//                  request goes on to its route after the delay (a delayed real answer)
//   delayMs        wait this long first;  wait: a promise to wait for first (JS only)
//   times          how many requests the rule takes (default: all)
// The same control is open over HTTP for a fake run in another process (`node server.js --port
// 47443 --pki DIR`): POST /_fake/script (a rule as JSON), POST /_fake/reset, GET /_fake/log.
//
// Routes: each file in routes/ exports `routes`, a list of
//   { method: 'GET', path: '/api/v1/leagues/:id/cars', handler(ctx) }
// loaded in file-name order. A handler returns the JSON answer (status 200), or calls
// ctx.send(status, value) / ctx.sendBytes(status, bytes, type), or throws ctx.fail(status,
// text, { beta }) for an error body { error, beta }. ctx holds: method, path, query
// (URLSearchParams), params (from ":name" parts), headers, body (parsed JSON or null), raw (a
// Buffer), state, fake, auth() (the signed-in user of the bearer token, or a 401 failure) and
// stream(status, headers) (the node response, for a handler that writes the body itself).
// Adding an area: write routes/<area>.js and add its data to state.js.

import https from 'node:https';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { createState } from './state.js';

const HERE = path.dirname(fileURLToPath(import.meta.url));

export class HttpFailure extends Error {
  constructor(status, text, { beta = false } = {}) {
    super(text);
    this.status = status;
    this.beta = beta;
  }
}

export function fail(status, text, options) {
  return new HttpFailure(status, text, options);
}

// The error body of the league web API.
export function errorBody(text, beta = false) {
  return { error: text, beta };
}

function compile(pattern) {
  const names = [];
  const source = pattern
    .split('/')
    .map((part) => {
      if (part.startsWith(':')) {
        names.push(part.slice(1));
        return '([^/]+)';
      }
      return part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    })
    .join('/');
  return { re: new RegExp(`^${source}$`), names };
}

async function loadRoutes() {
  const dir = path.join(HERE, 'routes');
  const files = fs.readdirSync(dir).filter((f) => f.endsWith('.js')).sort();
  const all = [];
  for (const f of files) {
    const mod = await import(pathToFileURL(path.join(dir, f)).href);
    for (const r of mod.routes || []) all.push({ ...r, ...compile(r.path), from: f });
  }
  return all;
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const parts = [];
    req.on('data', (c) => parts.push(c));
    req.on('end', () => resolve(Buffer.concat(parts)));
    req.on('error', reject);
  });
}

function parseJson(raw) {
  if (raw.length === 0) return null;
  try {
    return JSON.parse(raw.toString('utf8'));
  } catch {
    return null;
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The page runs on the app's own origin, so every answer allows a cross-origin caller.
function corsHeaders(req) {
  return {
    'Access-Control-Allow-Origin': req.headers.origin || '*',
    'Access-Control-Allow-Headers': 'Content-Type, Authorization, X-Turnpost-Version',
    'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
    'Access-Control-Max-Age': '600',
    Vary: 'Origin',
  };
}

export async function startFakeLeague({ port = 0, host = '127.0.0.1', pkiDir, cert, key } = {}) {
  const tls = {
    cert: cert ?? fs.readFileSync(path.join(pkiDir, 'server.pem')),
    key: key ?? fs.readFileSync(path.join(pkiDir, 'server.key')),
  };
  const routes = await loadRoutes();
  let rules = [];
  const fake = { state: createState(), log: [] };

  function send(res, req, status, headers, body) {
    res.writeHead(status, { ...corsHeaders(req), ...headers });
    res.end(body);
  }

  function sendJson(res, req, status, value) {
    if (status === 204 || value === undefined) return send(res, req, status, {}, '');
    send(res, req, status, { 'Content-Type': 'application/json' }, JSON.stringify(value));
  }

  function script(rule) {
    const r = { times: Infinity, ...rule, hits: 0 };
    rules.push(r);
    return r;
  }

  function takeRule(method, pathname) {
    const r = rules.find((x) => x.path === pathname && (!x.method || x.method === method) && x.hits < x.times);
    if (r) r.hits += 1;
    return r;
  }

  async function control(req, res, pathname, raw) {
    if (req.method === 'POST' && pathname === '/_fake/script') {
      const rule = parseJson(raw) || {};
      script(rule);
      return sendJson(res, req, 200, { ok: true });
    }
    if (req.method === 'POST' && pathname === '/_fake/reset') {
      fake.reset();
      return sendJson(res, req, 200, { ok: true });
    }
    if (req.method === 'GET' && pathname === '/_fake/log') return sendJson(res, req, 200, fake.log);
    return sendJson(res, req, 404, errorBody('No such control route'));
  }

  async function handle(req, res) {
    const url = new URL(req.url, `https://${req.headers.host || host}`);
    const pathname = url.pathname;
    const raw = await readBody(req);
    if (req.method === 'OPTIONS') return send(res, req, 204, {}, '');
    if (pathname.startsWith('/_fake/')) return control(req, res, pathname, raw);

    const entry = {
      method: req.method,
      path: pathname,
      query: Object.fromEntries(url.searchParams),
      headers: { ...req.headers },
      body: parseJson(raw) ?? (raw.length ? raw.toString('utf8') : null),
      status: null,
      time: Date.now(),
    };
    fake.log.push(entry);
    const answer = (status, headers, body) => {
      entry.status = status;
      send(res, req, status, headers, body);
    };
    const answerJson = (status, value) => {
      if (status === 204 || value === undefined) return answer(status, {}, '');
      answer(status, { 'Content-Type': 'application/json' }, JSON.stringify(value));
    };

    const rule = takeRule(req.method, pathname);
    if (rule) {
      if (rule.wait) await rule.wait;
      if (rule.delayMs) await sleep(rule.delayMs);
      if (rule.status !== undefined || rule.body !== undefined || rule.text !== undefined) {
        const status = rule.status ?? 200;
        if (rule.text !== undefined) return answer(status, { 'Content-Type': 'text/plain', ...rule.headers }, rule.text);
        return answer(status, { 'Content-Type': 'application/json', ...rule.headers }, rule.body === undefined ? '' : JSON.stringify(rule.body));
      }
    }

    for (const route of routes) {
      if (route.method !== req.method) continue;
      const m = route.re.exec(pathname);
      if (!m) continue;
      const params = Object.fromEntries(route.names.map((n, i) => [n, decodeURIComponent(m[i + 1])]));
      let sent = false;
      const ctx = {
        method: req.method,
        path: pathname,
        query: url.searchParams,
        params,
        headers: req.headers,
        body: parseJson(raw),
        raw,
        state: fake.state,
        fake,
        fail,
        send(status, value) {
          sent = true;
          answerJson(status, value);
        },
        sendBytes(status, bytes, type = 'application/octet-stream') {
          sent = true;
          answer(status, { 'Content-Type': type, 'Content-Length': String(bytes.length) }, bytes);
        },
        // Starts an answer that the handler writes and ends itself: the node response.
        stream(status, headers = {}) {
          sent = true;
          entry.status = status;
          res.writeHead(status, { ...corsHeaders(req), ...headers });
          return res;
        },
        auth() {
          const h = req.headers.authorization || '';
          const m2 = /^Bearer (.+)$/.exec(h);
          if (!m2) throw fail(401, 'Please sign in.');
          const user = fake.state.userOfToken(m2[1]);
          if (!user) throw fail(401, 'Your session has expired. Please sign in again.');
          if (!user.beta) throw fail(403, fake.state.betaRefusal, { beta: true });
          return user;
        },
      };
      try {
        const value = await route.handler(ctx);
        if (!sent) answerJson(200, value);
      } catch (e) {
        if (e instanceof HttpFailure) return answerJson(e.status, errorBody(e.message, e.beta));
        answerJson(500, errorBody(`Fake league: ${e && e.message}`));
      }
      return;
    }
    const file = fake.state.files.get(pathname);
    if (file && req.method === 'GET') return answer(200, { 'Content-Type': file.type, 'Content-Length': String(file.bytes.length) }, file.bytes);
    answerJson(404, errorBody('Not found'));
  }

  const server = https.createServer(tls, (req, res) => {
    handle(req, res).catch((e) => {
      try {
        res.writeHead(500, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(errorBody(String(e))));
      } catch {
        // The connection is gone.
      }
    });
  });
  const sockets = new Set();
  server.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });

  const actualPort = server.address().port;
  Object.assign(fake, {
    port: actualPort,
    origin: `https://${host}:${actualPort}`,
    url: `https://${host}:${actualPort}/api/v1`,
    script,
    clearScripts() {
      rules = [];
    },
    reset() {
      rules = [];
      fake.log.length = 0;
      fake.state = createState();
    },
    requests(method, p) {
      return fake.log.filter((e) => (!method || e.method === method) && (!p || e.path === p));
    },
    stop() {
      return new Promise((resolve) => {
        server.close(() => resolve());
        for (const s of sockets) s.destroy();
      });
    },
  });
  return fake;
}

// Run on its own: node tests/fake-league/server.js --port 47443 --pki build/page/test-pki
if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const arg = (name, dflt) => {
    const i = process.argv.indexOf(name);
    return i > 0 ? process.argv[i + 1] : dflt;
  };
  const fake = await startFakeLeague({ port: Number(arg('--port', '47443')), pkiDir: arg('--pki', 'build/test/test-pki') });
  console.log(`fake league web API on ${fake.url}`);
}
