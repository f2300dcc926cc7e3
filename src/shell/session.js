// Signing in and out, resuming a stored sign-in, and the start of a session.

import { login, logout, resume, settings, failureText, betaMessage } from '../api.js';
import { $, toast } from '../ui.js';
import { setUser, currentUser, sessionNo } from './state.js';
import { fillPicker, clearPicker, showBackground, wirePicker } from './league.js';
import { each, announceLeague, backToFirst, showAdminEntries } from './nav.js';
import { administersAny, CLEAR_TOKEN_FAILED } from './texts.js';

const POLL_MS = 15000;
let pollTimer = null;

function showError(text) {
  const line = $('login-error');
  line.textContent = text;
  line.hidden = false;
}

// The sidebar's name line. A view that changed the signed-in user's record (a profile save)
// calls it with the new record.
export function showUserName(me) {
  $('me-name').textContent = String(me.name ?? '');
}

// The start of a session, after a sign-in or a resume.
function start(me) {
  setUser(me);
  $('view-login').hidden = true;
  $('view-app').hidden = false;
  showUserName(me);
  const leagues = Array.isArray(me.leagues) ? me.leagues : [];
  fillPicker(leagues, settings.get().league);
  showBackground();
  showAdminEntries(administersAny(leagues));
  each('signedIn', me);
  clearInterval(pollTimer);
  each('poll');
  pollTimer = setInterval(() => each('poll'), POLL_MS);
}

async function signIn(event) {
  event.preventDefault();
  const button = $('login-form').querySelector('button[type=submit]');
  $('login-error').hidden = true;
  button.disabled = true;
  try {
    const me = await login($('login-user').value.trim(), $('login-pass').value, $('login-remember').checked);
    start(me);
  } catch (e) {
    showError(failureText(e));
  } finally {
    button.disabled = false;
  }
}

async function signOut() {
  const button = $('logout');
  if (!currentUser()) return;
  button.disabled = true;
  // The replay overlay covers the whole window, the sign-in view included: it closes first.
  $('replay-view').hidden = true;
  let clearFailure = null;
  try {
    await logout();
  } catch (e) {
    clearFailure = e;
  }
  clearInterval(pollTimer);
  pollTimer = null;
  setUser(null);
  // Nothing of this user may remain for the next one: every view forgets its rows and cached
  // answers (server rows can hold join passwords), and the shell returns to its first view.
  each('reset');
  backToFirst();
  clearPicker();
  showAdminEntries(false);
  $('me-name').textContent = '';
  $('login-pass').value = '';
  $('login-error').hidden = true;
  $('view-app').hidden = true;
  $('view-login').hidden = false;
  button.disabled = false;
  if (clearFailure !== null) toast(CLEAR_TOKEN_FAILED + failureText(clearFailure));
}

export function wireSession() {
  $('login-form').addEventListener('submit', signIn);
  $('logout').addEventListener('click', signOut);
  wirePicker(announceLeague);
}

// Resumes a stored sign-in at page load. A beta refusal shows its text on the sign-in view.
export async function resumeAtLoad() {
  const me = await resume();
  // Signed in or out by hand meanwhile: that choice stands.
  if (sessionNo() !== 0) return;
  if (me) start(me);
  else if (betaMessage) showError(betaMessage);
}
