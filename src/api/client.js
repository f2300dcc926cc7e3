// The league web API client and the signed-in state, built around what the page is given: the
// network (`fetch`), the desktop bridge and the league web API host. api.js builds the page's one
// copy from the real ones; tests build their own with fakes.
//
// bridge: {
//   invoke(name, args)  -> promise of the command's reply; rejects with the command's error text
//   channel(onMessage)  -> a progress channel object, passed as a command's `progress` argument;
//                          onMessage receives each Progress record ({ done, total })
//   version()           -> promise of the running version (optional)
// }

import { ApiError } from './errors.js';

export function createClient({ fetch, bridge, apiHost }) {
  const API_BASE = `https://${apiHost}/api/v1`;
  const state = { token: null, betaMessage: '' };

  // Asked once; the empty text when the shell has no version query or it fails.
  const appVersion = (async () => {
    if (typeof bridge.version !== 'function') return '';
    try {
      const v = await bridge.version();
      return typeof v === 'string' ? v : '';
    } catch {
      return '';
    }
  })();

  function version() {
    return appVersion;
  }

  // Sends one JSON request to the league web API. `options` are fetch options (method, body,
  // headers...); the caller's headers come last and win. Resolves with the answer's JSON body;
  // rejects with an ApiError for a status outside 2xx, with fetch's own error when the host
  // cannot be reached.
  async function apiRequest(path, options = {}) {
    const v = await appVersion;
    const headers = { 'Content-Type': 'application/json' };
    if (state.token) headers.Authorization = `Bearer ${state.token}`;
    if (v) headers['X-Turnpost-Version'] = v;
    // Header names ignore case: a caller's "content-type" replaces ours rather than joining it.
    for (const [name, value] of Object.entries(options.headers || {})) {
      for (const ours of Object.keys(headers)) {
        if (ours.toLowerCase() === name.toLowerCase()) delete headers[ours];
      }
      headers[name] = value;
    }
    const res = await fetch(API_BASE + path, { ...options, headers });
    if (!res.ok) {
      let body = {};
      try {
        body = await res.json();
      } catch {
        body = {};
      }
      throw ApiError.fromAnswer(res.status, body);
    }
    return res.json();
  }

  // Signs in. With `remember`, the token is also kept in the credential store; a refusal there
  // rejects the sign-in with the store's text (the token stays in memory only).
  async function login(user, pass, remember) {
    const answer = await apiRequest('/login', {
      method: 'POST',
      body: JSON.stringify({ user, pass, device: 'turnpost' }),
    });
    state.token = answer.token;
    if (remember) await bridge.invoke('save_token', { token: state.token });
    return answer.user;
  }

  // Resumes a stored sign-in: the user record, or null. Only a beta refusal forgets the stored
  // token; any other failure keeps it for the next start.
  async function resume() {
    let stored = null;
    try {
      stored = await bridge.invoke('load_token', {});
    } catch {
      stored = null;
    }
    if (typeof stored !== 'string' || stored === '') return null;
    state.token = stored;
    try {
      const answer = await apiRequest('/me');
      // A sign-in made while "/me" was on its way wins over the stored one.
      return state.token === stored ? answer.user : null;
    } catch (e) {
      if (state.token !== stored) return null;
      state.token = null;
      if (e instanceof ApiError && e.beta) {
        state.betaMessage = e.message;
        try {
          await bridge.invoke('clear_token', {});
        } catch {
          // The next start's resume meets the same refusal and tries again.
        }
      }
      return null;
    }
  }

  // Signs out. The league web API's answer does not matter; the token in memory is gone before
  // the stored one is removed. Rejects only when the credential store could not forget the
  // token, with its text, once everything else is done.
  async function logout() {
    if (state.token) {
      try {
        await apiRequest('/logout', { method: 'POST' });
      } catch {
        // Signed out here whatever the league web API says.
      }
    }
    state.token = null;
    await bridge.invoke('clear_token', {});
  }

  return {
    API_BASE,
    apiRequest,
    login,
    resume,
    logout,
    version,
    token: () => state.token,
    betaMessage: () => state.betaMessage,
  };
}
