// Fakes for the page's api factories: a fetch that answers from a list, a bridge that records
// command calls, and a storage like local storage.

export function jsonAnswer(status, body) {
  const text = body === undefined ? '' : typeof body === 'string' ? body : JSON.stringify(body);
  return { status, text };
}

// answer(url, options) -> { status, text } | Promise of it | throws (network failure)
export function fakeFetch(answer = () => jsonAnswer(200, {})) {
  const calls = [];
  const fetch = async (url, options) => {
    calls.push({ url, options, headers: options.headers });
    const a = await answer(url, options);
    return {
      ok: a.status >= 200 && a.status < 300,
      status: a.status,
      json: async () => JSON.parse(a.text),
    };
  };
  return { fetch, calls };
}

// replies: { command: value | (args) => value }; a function may throw to reject with its value.
export function fakeBridge(replies = {}, { version = '0.2.28' } = {}) {
  const calls = [];
  const bridge = {
    async invoke(name, args) {
      calls.push({ name, args });
      if (!(name in replies)) return null;
      const r = replies[name];
      return typeof r === 'function' ? r(args) : r;
    },
    channel(onmessage) {
      return { kind: 'channel', onmessage };
    },
  };
  if (version !== undefined) bridge.version = typeof version === 'function' ? version : async () => version;
  return { bridge, calls, names: () => calls.map((c) => c.name) };
}

export function memoryStorage(initial = {}) {
  const data = new Map(Object.entries(initial));
  return {
    getItem: (k) => (data.has(k) ? data.get(k) : null),
    setItem: (k, v) => data.set(k, String(v)),
    data,
  };
}
