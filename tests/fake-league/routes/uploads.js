// Chunked uploads (track zips and AI car zips): the fake's upload store and the chunk, finish
// and delete requests that every chunked upload shares. The start requests live in the route
// modules of their areas (tracks.js, mods.js), which call startUpload and give the finish step.
//
//   startUpload(ctx, { kind, league, name, size, chunk, meta, onFinish })
//       a new upload; onFinish(ctx, upload) checks it and answers the finish request
//   planUploadFaults(state, faults)
//       the next upload's faults, by chunk request number (1 = the first request of its parts):
//         'lose'                      the part is taken but the answer is lost (a 503), so the
//                                     page sends it again and meets a 409 that resumes it
//         { status, body }            answered so, the part not taken
//         { hold: promise }           waits for the promise, then goes on as usual
//   uploadOf(state, id), uploadsOf(state)   read the store: bytes(), received, size, deleted,
//                                           finished, chunkRequests, kind, meta
//   zipNames(bytes)                  the entry names of a zip's central directory

import crypto from 'node:crypto';

function area(state) {
  if (!state.uploads) state.uploads = { uploads: new Map(), nextId: 1, faults: [] };
  return state.uploads;
}

export function planUploadFaults(state, faults) {
  area(state).faults.push(faults);
}

export function uploadOf(state, id) {
  return area(state).uploads.get(String(id)) ?? null;
}

export function uploadsOf(state) {
  return [...area(state).uploads.values()];
}

export function startUpload(ctx, { kind, league, name, size, chunk, meta = {}, onFinish }) {
  const a = area(ctx.state);
  const id = `up-${a.nextId++}`;
  const parts = [];
  const hash = crypto.createHash('sha256');
  const upload = {
    id,
    kind,
    league,
    name,
    size,
    chunk,
    meta,
    onFinish,
    received: 0,
    chunkRequests: 0,
    deleted: false,
    finished: false,
    faults: a.faults.shift() ?? {},
    take(buf) {
      parts.push(buf);
      hash.update(buf);
      this.received += buf.length;
    },
    bytes: () => Buffer.concat(parts),
    sha256: () => hash.copy().digest('hex'),
  };
  a.uploads.set(id, upload);
  return { id, chunk };
}

function live(ctx) {
  const upload = uploadOf(ctx.state, ctx.params.id);
  if (!upload || upload.deleted) throw ctx.fail(404, 'No such upload.');
  ctx.auth();
  return upload;
}

// The names in a zip's central directory (enough for the fake's own checks).
export function zipNames(bytes) {
  const buf = Buffer.from(bytes);
  let end = -1;
  for (let i = buf.length - 22; i >= Math.max(0, buf.length - 22 - 65535); i--) {
    if (buf.readUInt32LE(i) === 0x06054b50) {
      end = i;
      break;
    }
  }
  if (end < 0) return null;
  const count = buf.readUInt16LE(end + 10);
  let p = buf.readUInt32LE(end + 16);
  const names = [];
  for (let k = 0; k < count && p + 46 <= buf.length && buf.readUInt32LE(p) === 0x02014b50; k++) {
    const n = buf.readUInt16LE(p + 28);
    const extra = buf.readUInt16LE(p + 30);
    const comment = buf.readUInt16LE(p + 32);
    names.push(buf.subarray(p + 46, p + 46 + n).toString('utf8'));
    p += 46 + n + extra + comment;
  }
  return names;
}

export const routes = [
  {
    method: 'POST',
    path: '/api/v1/admin/track-uploads/:id/chunk',
    async handler(ctx) {
      const upload = live(ctx);
      upload.chunkRequests += 1;
      const fault = upload.faults[upload.chunkRequests];
      if (fault && fault.hold) await fault.hold;
      else if (fault && fault !== 'lose') return ctx.send(fault.status ?? 503, fault.body ?? { error: 'The server is busy.' });
      const offset = Number(ctx.query.get('offset'));
      if (!Number.isSafeInteger(offset) || offset < 0) throw ctx.fail(400, 'Bad offset.');
      if (offset !== upload.received) return ctx.send(409, { error: 'Offset mismatch.', received: upload.received });
      if (ctx.headers['content-type'] !== 'application/octet-stream') throw ctx.fail(415, 'Send the part as application/octet-stream.');
      if (ctx.raw.length > upload.chunk) throw ctx.fail(413, 'That part is bigger than the chunk size.');
      if (upload.received + ctx.raw.length > upload.size) throw ctx.fail(400, 'That is more than the announced size.');
      upload.take(ctx.raw);
      if (fault === 'lose') return ctx.send(503, { error: 'The answer was lost.' });
      return { received: upload.received };
    },
  },
  {
    method: 'POST',
    path: '/api/v1/admin/track-uploads/:id/finish',
    handler(ctx) {
      const upload = live(ctx);
      if (upload.received !== upload.size) throw ctx.fail(400, "The upload isn't complete.");
      const answer = upload.onFinish(ctx, upload);
      upload.finished = true;
      return answer;
    },
  },
  {
    method: 'DELETE',
    path: '/api/v1/admin/track-uploads/:id',
    handler(ctx) {
      const upload = live(ctx);
      upload.deleted = true;
      return { ok: true };
    },
  },
];
