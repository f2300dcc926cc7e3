// A small fetch for node tests that trusts the test certificate authority (node's own fetch
// reads no per-call CA). Answers carry ok, status, headers, text() and json().

import https from 'node:https';

export function httpsFetch(ca) {
  return (url, options = {}) =>
    new Promise((resolve, reject) => {
      const req = https.request(url, { method: options.method || 'GET', headers: options.headers || {}, ca }, (res) => {
        const parts = [];
        res.on('data', (c) => parts.push(c));
        res.on('end', () => {
          const body = Buffer.concat(parts);
          resolve({
            ok: res.statusCode >= 200 && res.statusCode < 300,
            status: res.statusCode,
            headers: res.headers,
            bytes: body,
            text: async () => body.toString('utf8'),
            json: async () => JSON.parse(body.toString('utf8')),
          });
        });
      });
      req.on('error', reject);
      if (options.body !== undefined) req.write(options.body);
      req.end();
    });
}
