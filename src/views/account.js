// Account (tab-account): the signed-in driver's profile, e-mail address and password, and their
// support history. The beta-tester card of super administrators lives in Settings (beta.js).

import { updateMe, changeEmail, changePassword, mySupport, settings, SITE_ORIGIN } from '../api.js';
import { $, el, busy, currentUser, sessionNo, toast } from '../ui.js';
import { showUserName } from '../shell/session.js';
import * as A from '../rules/account.js';
import { useStyles } from './styles.js';
import { mountBeta, resetBeta } from './beta.js';

let supportLoads = 0;

// The league website's host name, as the account texts name it.
function siteHostName() {
  try {
    return new URL(SITE_ORIGIN).hostname;
  } catch {
    return '';
  }
}

function field(label, attrs, note) {
  return el('label', { cls: 'field' }, el('span', { text: label }), el('input', { attrs }),
    note ? el('small', { cls: 'muted', text: note }) : null);
}

function formCard(id, title, ...children) {
  return el('form', { cls: 'card acct-card', attrs: { id } }, el('h2', { text: title }), ...children);
}

function submit(text) {
  return el('button', { cls: 'primary', text, attrs: { type: 'submit' } });
}

// Fills the tab from the signed-in user and loads the support history.
export function fillAccount() {
  const me = currentUser();
  if (!me) return Promise.resolve();
  $('acct-who').textContent = A.signedInLine(me, siteHostName());
  const f = A.profileFields(me, settings.get());
  $('acct-display').value = f.display;
  $('acct-driver').value = f.driver;
  $('acct-email-now').textContent = me.email ?? '';
  return fillSupport();
}

export async function fillSupport() {
  const no = ++supportLoads;
  const session = sessionNo();
  let donations;
  try {
    donations = await mySupport();
  } catch {
    if (no === supportLoads && session === sessionNo()) $('acct-support').replaceChildren(el('p', { cls: 'muted', text: A.SUPPORT_FAILED }));
    return;
  }
  if (no !== supportLoads || session !== sessionNo()) return;
  if (donations.length === 0) {
    $('acct-support').replaceChildren(el('p', { cls: 'muted' },
      ...A.NO_SUPPORT.map((p) => (p.bold ? el('b', { text: p.text }) : document.createTextNode(p.text)))));
    return;
  }
  const today = A.utcToday();
  const rows = donations.map((d) => {
    const line = A.donationLine(d, today);
    const right = el('div', { cls: 'acct-amount' }, el('b', { text: line.amount }));
    if (line.badge) right.append(el('span', { cls: 'pill badge', text: 'Supporter', attrs: { title: line.badge } }));
    return el('li', {}, el('div', {}, el('b', { text: line.league }), el('div', { cls: 'small muted', text: line.date })), right);
  });
  $('acct-support').replaceChildren(el('ul', { cls: 'acct-donations' }, ...rows), el('p', { cls: 'small muted', text: A.SUPPORT_THANKS }));
}

// Runs one form's request through `busy`. The answer is dropped, failure included, when the
// session changed meanwhile (signed out, or someone else signed in): it belongs to nobody here.
function guarded(form, fn) {
  const session = sessionNo();
  return busy(form, async () => {
    try {
      await fn(() => session !== sessionNo());
    } catch (e) {
      if (session === sessionNo()) throw e;
    }
  });
}

function saveProfile(form) {
  return guarded(form, async (stale) => {
    const user = await updateMe({ display_name: $('acct-display').value.trim(), driver_name: $('acct-driver').value.trim() });
    if (stale()) return;
    const me = currentUser();
    Object.assign(me, user);
    showUserName(me);
    fillAccount();
    toast(A.PROFILE_SAVED);
  });
}

function sendEmail(form) {
  return guarded(form, async (stale) => {
    const message = await changeEmail($('acct-new-email').value.trim(), $('acct-email-pass').value);
    if (stale()) return;
    toast(message);
    $('acct-new-email').value = '';
    $('acct-email-pass').value = '';
  });
}

function savePassword(form) {
  if ($('acct-new-pass').value !== $('acct-new-pass2').value) {
    toast(A.PASSWORDS_DIFFER);
    return Promise.resolve();
  }
  return guarded(form, async (stale) => {
    await changePassword($('acct-cur-pass').value, $('acct-new-pass').value);
    if (stale()) return;
    form.reset();
    toast(A.PASSWORD_CHANGED);
  });
}

export function mount(panel) {
  useStyles();
  useStyles('finder-account');
  const head = panel.querySelector('h1') || el('h1', { text: 'Account' });
  const host = siteHostName();
  const profile = formCard('acct-profile', 'Profile',
    field('Display name', { id: 'acct-display', type: 'text', required: '', maxlength: '60', autocomplete: 'nickname' }),
    field('NR2003 driver name', { id: 'acct-driver', type: 'text', maxlength: '32', placeholder: 'Your NR2003 player name', spellcheck: 'false' },
      'Turnpost starts NR2003 with this driver name.'),
    submit('Save profile'));
  const email = formCard('acct-email', 'Email',
    el('p', { cls: 'muted' }, document.createTextNode('Now: '), el('b', { attrs: { id: 'acct-email-now' } })),
    field('New email', { id: 'acct-new-email', type: 'email', required: '', maxlength: '100', autocomplete: 'email' }),
    field('Your password', { id: 'acct-email-pass', type: 'password', required: '', autocomplete: 'current-password' },
      'We email a link to the new address. It changes when you open the link.'),
    submit('Send confirmation'));
  const password = formCard('acct-pass', 'Password',
    field('Current password', { id: 'acct-cur-pass', type: 'password', required: '', autocomplete: 'current-password' }),
    field('New password', { id: 'acct-new-pass', type: 'password', required: '', minlength: '8', autocomplete: 'new-password' }),
    field('New password again', { id: 'acct-new-pass2', type: 'password', required: '', minlength: '8', autocomplete: 'new-password' },
      A.passwordNote(host)),
    submit('Change password'));
  const support = el('div', { cls: 'card acct-card' }, el('h2', { text: 'League support' }),
    el('div', { attrs: { id: 'acct-support' } }, el('p', { cls: 'muted', text: 'Loading…' })));
  panel.replaceChildren(
    el('div', { cls: 'view-head' }, el('div', {}, head, el('p', { cls: 'muted', attrs: { id: 'acct-who' } }))),
    el('div', { cls: 'acct-grid' }, profile, email, password, support));
  for (const [form, run] of [[profile, saveProfile], [email, sendEmail], [password, savePassword]]) {
    form.addEventListener('submit', (e) => {
      e.preventDefault();
      run(form);
    });
  }
  mountBeta();
}

export function signedIn() {
  return fillAccount();
}

export function show() {
  return fillAccount();
}

export function reset() {
  supportLoads += 1;
  $('acct-who').textContent = '';
  for (const id of ['acct-profile', 'acct-email', 'acct-pass']) $(id).reset();
  $('acct-email-now').textContent = '';
  $('acct-support').replaceChildren(el('p', { cls: 'muted', text: 'Loading…' }));
  resetBeta();
}
