// The beta-tester card (beta-card) of the Settings panel: only super administrators see it. It
// holds the private download link and the testers who may sign in before launch, with adding and
// removing them. The Account view mounts it; it loads each time the Settings entry is chosen.

import { betaTesters, addBetaTester, removeBetaTester, failureText } from '../api.js';
import { $, el, currentUser, sessionNo, toast } from '../ui.js';
import * as A from '../rules/account.js';

let loads = 0;
let testers = [];

const nowSeconds = () => Math.floor(Date.now() / 1000);

function showError(text) {
  $('beta-error').textContent = text;
  $('beta-error').hidden = text === null;
}

// Draws a beta object: the link, the summary line and one row per tester.
function betaRender(beta) {
  const b = beta && typeof beta === 'object' ? beta : {};
  testers = Array.isArray(b.testers) ? b.testers : [];
  const now = nowSeconds();
  $('beta-link').value = b.link ?? '';
  $('beta-summary').textContent = A.betaSummary(testers, now);
  if (testers.length === 0) {
    $('beta-list').replaceChildren(el('p', { cls: 'muted', text: A.NO_TESTERS }));
    return;
  }
  $('beta-list').replaceChildren(...A.betaOrder(testers).map((t) => {
    const s = A.testerStatus(t, now);
    const status = el('div', { cls: s.seen ? 'small seen' : 'small muted', text: s.text });
    if (s.version) status.append(el('span', { cls: 'beta-version', text: s.version }));
    return el('div', { cls: 'beta-row', attrs: { 'data-tester': String(t.id) } },
      el('div', { cls: 'beta-who' },
        el('b', { text: t.name ?? '' }),
        el('div', { cls: 'small muted', text: `${t.login ?? ''} · ${t.email ?? ''}` }),
        status),
      el('button', { text: 'Remove', attrs: { type: 'button', 'data-remove': String(t.id) } }));
  }));
}

// Runs one beta request; its answer is drawn unless the session changed or a newer one started.
async function request(call) {
  const no = ++loads;
  const session = sessionNo();
  const current = () => no === loads && session === sessionNo();
  try {
    const beta = await call();
    if (!current()) return false;
    betaRender(beta);
    showError(null);
    return true;
  } catch (e) {
    if (current()) showError(failureText(e));
    return false;
  }
}

// Shows the card to super administrators and fills it; for anyone else nothing is asked.
export function loadBeta() {
  const me = currentUser();
  const on = !!me && me.super === true;
  $('beta-card').hidden = !on;
  if (!on) return Promise.resolve();
  return request(() => betaTesters());
}

async function add() {
  const button = $('beta-add');
  button.disabled = true;
  try {
    if (await request(() => addBetaTester($('beta-who').value.trim()))) $('beta-who').value = '';
  } finally {
    button.disabled = false;
  }
}

function remove(id) {
  const t = testers.find((x) => String(x.id) === id);
  if (!t || !window.confirm(A.removeQuestion(t))) return;
  request(() => removeBetaTester(t.id));
}

async function copy() {
  const input = $('beta-link');
  try {
    await navigator.clipboard.writeText(input.value);
    toast(A.LINK_COPIED);
  } catch {
    input.focus();
    input.select();
  }
}

export function mountBeta() {
  const card = el('section', { cls: 'card beta-card', attrs: { id: 'beta-card' } },
    el('h2', { text: 'Beta testers' }),
    el('p', { cls: 'muted', text: 'Only super admins see this. Until launch, only the people below (and super admins) can sign in to Turnpost. Removing someone signs them out.' }),
    el('label', { cls: 'field' },
      el('span', { text: 'Private download link (always the newest version)' }),
      el('div', { cls: 'field-row' },
        el('input', { attrs: { id: 'beta-link', type: 'text', readonly: '', spellcheck: 'false' } }),
        el('button', { text: 'Copy', attrs: { id: 'beta-copy', type: 'button' } }))),
    el('form', { attrs: { id: 'beta-add-form' } },
      el('label', { cls: 'field' },
        el('span', { text: 'Add a tester' }),
        el('div', { cls: 'field-row' },
          el('input', { attrs: { id: 'beta-who', type: 'text', placeholder: 'Vetrix username or email', spellcheck: 'false', autocomplete: 'off' } }),
          el('button', { cls: 'primary', text: 'Add', attrs: { id: 'beta-add', type: 'submit' } })))),
    el('p', { cls: 'error', attrs: { id: 'beta-error', role: 'alert' } }),
    el('p', { cls: 'small muted', attrs: { id: 'beta-summary' } }),
    el('div', { cls: 'beta-list', attrs: { id: 'beta-list' } }));
  card.hidden = true;
  $('tab-settings').append(card);
  showError(null);
  $('beta-copy').addEventListener('click', () => copy());
  $('beta-add-form').addEventListener('submit', (e) => {
    e.preventDefault();
    if (!$('beta-add').disabled) add();
  });
  $('beta-list').addEventListener('click', (e) => {
    const b = e.target instanceof Element ? e.target.closest('button[data-remove]') : null;
    if (b) remove(b.dataset.remove);
  });
  // The Settings view is another view's; the card loads whenever its entry is chosen.
  for (const nav of document.querySelectorAll('button.nav[data-tab="settings"]')) {
    nav.addEventListener('click', () => loadBeta().catch((err) => console.error('loadBeta:', err)));
  }
}

export function resetBeta() {
  loads += 1;
  testers = [];
  $('beta-card').hidden = true;
  $('beta-link').value = '';
  $('beta-who').value = '';
  $('beta-add').disabled = false;
  $('beta-summary').textContent = '';
  $('beta-list').replaceChildren();
  showError(null);
}
