// The desktop shell's page interface, put on the page before any of its own scripts run:
//   __TURNPOST__.invoke(name, args)  calls a command; resolves with its JSON reply or, for a
//                                    raw-byte reply, an ArrayBuffer; rejects with the error text
//   new __TURNPOST__.Channel()       a progress channel; pass it as an argument and set onmessage
//   __TURNPOST__.version()           the running version
//   __TURNPOST__.hosts               { api, site }: the league hosts compiled into this build
// A call is a POST of its JSON arguments to the app's own scheme; progress messages come back
// through __turnpostDeliver, which the shell calls with the call's id, the channel and the message.
(() => {
  'use strict';
  if (window.__TURNPOST__) return;

  const ORIGIN = 'turnpost://localhost';
  const CALL = ORIGIN + '/__turnpost__/call/';
  const VERSION = ORIGIN + '/__turnpost__/version';
  const CHANNEL_PREFIX = '__turnpost_channel__:';
  // Filled in by the shell from the build's settings when it installs this script.
  const HOSTS = Object.freeze({ api: __TURNPOST_API_HOST__, site: __TURNPOST_SITE_HOST__ });

  // Channel id -> { channel, calls: Set of ids of the calls in flight that carry it }
  const channels = new Map();
  let nextChannel = 1;

  class Channel {
    #id;
    constructor() {
      this.#id = nextChannel++;
      this.onmessage = null;
    }
    get id() { return this.#id; }
    toJSON() { return CHANNEL_PREFIX + this.#id; }
    toString() { return CHANNEL_PREFIX + this.#id; }
  }

  function makeCallId() {
    if (crypto.randomUUID) return crypto.randomUUID();
    const b = crypto.getRandomValues(new Uint8Array(16));
    return Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
  }

  function isBytes(value) {
    return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  }

  function channelsOf(args) {
    if (!args || typeof args !== 'object' || isBytes(args)) return [];
    return Object.values(args).filter((v) => v instanceof Channel);
  }

  async function invoke(name, args = {}) {
    const call = makeCallId();
    const used = channelsOf(args);
    for (const c of used) {
      if (!channels.has(c.id)) channels.set(c.id, { channel: c, calls: new Set() });
      channels.get(c.id).calls.add(call);
    }
    try {
      const bytes = isBytes(args);
      let response;
      try {
        response = await fetch(CALL + encodeURIComponent(String(name)), {
          method: 'POST',
          headers: { 'Content-Type': bytes ? 'application/octet-stream' : 'application/json', 'X-Turnpost-Call': call },
          body: bytes ? args : JSON.stringify(args ?? {}),
          cache: 'no-store',
        });
      } catch (e) {
        throw String(e && e.message ? e.message : e);
      }
      if (!response.ok) throw await response.text();
      const type = response.headers.get('Content-Type') || '';
      if (type.startsWith('application/octet-stream')) return await response.arrayBuffer();
      return JSON.parse(await response.text());
    } finally {
      for (const c of used) {
        const entry = channels.get(c.id);
        entry.calls.delete(call);
        if (entry.calls.size === 0) channels.delete(c.id);
      }
    }
  }

  function deliver(call, channel, message) {
    const entry = channels.get(channel);
    if (!entry || !entry.calls.has(call)) return;
    const handler = entry.channel.onmessage;
    if (typeof handler !== 'function') return;
    let value;
    try {
      value = JSON.parse(message);
    } catch {
      return;
    }
    try {
      handler(value);
    } catch (e) {
      queueMicrotask(() => { throw e; });
    }
  }

  let versionAnswer = null;
  function version() {
    if (!versionAnswer) {
      versionAnswer = fetch(VERSION, { method: 'POST', cache: 'no-store' }).then((r) => {
        if (!r.ok) throw new Error('no version');
        return r.json();
      });
      versionAnswer.catch(() => { versionAnswer = null; });
    }
    return versionAnswer;
  }

  const fixed = (value) => ({ value, writable: false, enumerable: false, configurable: false });
  Object.defineProperty(window, '__TURNPOST__', fixed(Object.freeze({ invoke, Channel, version, hosts: HOSTS })));
  Object.defineProperty(window, '__turnpostDeliver', fixed(deliver));
})();
