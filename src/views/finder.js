// League Finder (tab-finder): every league of the service with its series, filtered on the page,
// and the apply dialog (apply-dialog) that sends a note to a league's admins.

import { finder as fetchLeagues, applyLeague, failureText } from '../api.js';
import { $, el, currentUser, openLink, sessionNo } from '../ui.js';
import * as F from '../rules/finder.js';
import { useStyles } from './styles.js';

const state = {
  leagues: null, // null until the first answer
  days: new Set(),
  applying: null, // the league whose dialog is open
  loads: 0,
};

const FILTERS = { level: 'ff-level', mod: 'ff-mod', setup: 'ff-setup', length: 'ff-length', cautions: 'ff-cautions', quali: 'ff-quali' };

function filters() {
  const f = { days: state.days };
  for (const [key, id] of Object.entries(FILTERS)) f[key] = $(id).value;
  return f;
}

function options(select, choices) {
  select.replaceChildren(el('option', { text: 'Any', attrs: { value: '' } }),
    ...choices.map(([value, text]) => el('option', { text, attrs: { value } })));
}

function fillMods() {
  const pick = $('ff-mod');
  const chosen = pick.value;
  const mods = F.modOptions(state.leagues);
  options(pick, mods.map((m) => [m.value, m.text]));
  pick.value = mods.some((m) => m.value === chosen) ? chosen : '';
}

// Loads or reloads the list. A failure before any list shows in the list area; a later one
// leaves the last list.
export async function loadFinder() {
  const no = ++state.loads;
  const session = sessionNo();
  if (state.leagues === null) $('ff-list').replaceChildren(el('p', { cls: 'muted', text: F.LOADING }));
  let leagues;
  try {
    leagues = await fetchLeagues();
  } catch (e) {
    if (no !== state.loads || session !== sessionNo()) return;
    if (state.leagues === null) $('ff-list').replaceChildren(el('p', { cls: 'error', text: failureText(e) }));
    return;
  }
  if (no !== state.loads || session !== sessionNo()) return;
  state.leagues = leagues;
  fillMods();
  renderFinder();
}

function logoNode(league) {
  if (league.logo) {
    return el('img', { cls: 'finder-logo', attrs: { src: String(league.logo), loading: 'lazy', alt: '' } });
  }
  return el('div', { cls: 'finder-logo initials', text: F.initials(league.name) });
}

function seriesNode(s, dim) {
  const node = el('div', { cls: dim ? 'finder-series dim' : 'finder-series' },
    el('div', { cls: 'finder-series-head' },
      el('b', { text: s.name ?? '' }),
      ...F.levelPills(s.levels).map((t) => el('span', { cls: 'pill', text: t }))));
  if (s.description) node.append(el('p', { cls: 'finder-desc', text: F.shortDescription(s.description) }));
  const facts = el('div', { cls: 'race-details' });
  for (const [label, value] of F.seriesFacts(s)) {
    facts.append(el('span', {}, el('span', { cls: 'muted', text: `${label} ` }), el('span', { text: value })));
  }
  node.append(facts, el('div', { cls: 'finder-when small muted', text: F.scheduleLine(s) }));
  return node;
}

function footRight(league) {
  const a = F.applyState(league);
  if (a.kind === 'member') return el('span', { cls: 'pill member', text: a.text });
  const button = el('button', { cls: a.kind === 'apply' ? 'primary' : '', text: a.text, attrs: { type: 'button', 'data-apply': String(league.id) } });
  button.disabled = a.kind === 'applied';
  return button;
}

function cardNode({ league, matching }, active) {
  const series = Array.isArray(league.series) ? league.series : [];
  const body = series.length
    ? series.map((s) => seriesNode(s, active && !matching.has(s)))
    : [el('p', { cls: 'muted', text: F.NO_SERIES })];
  return el('div', { cls: 'finder-card', attrs: { 'data-league': String(league.id) } },
    el('div', { cls: 'finder-head' },
      logoNode(league),
      el('div', { cls: 'finder-name', text: league.name ?? '' }),
      el('button', { cls: 'link', text: F.siteLabel(league.site), attrs: { type: 'button', title: 'Opens in your web browser', 'data-site': String(league.id) } })),
    ...body,
    el('div', { cls: 'finder-foot' }, el('span', { cls: 'muted', text: `${series.length} series` }), footRight(league)));
}

// Draws the list from the loaded leagues and the current filters.
export function renderFinder() {
  const f = filters();
  const active = F.filtersActive(f);
  $('ff-clear').hidden = !active;
  if (state.leagues === null) return;
  const listed = F.listedLeagues(state.leagues, f);
  $('ff-count').textContent = F.countLine(listed.length, state.leagues.length, active);
  $('ff-list').replaceChildren(...(listed.length
    ? listed.map((entry) => cardNode(entry, active))
    : [el('p', { cls: 'muted empty', text: F.NONE_MATCH })]));
}

function emptyFilters() {
  for (const id of Object.values(FILTERS)) $(id).value = '';
  state.days.clear();
  for (const b of $('ff-days').querySelectorAll('button')) b.classList.remove('on');
}

function byId(id) {
  return (state.leagues || []).find((l) => String(l.id) === String(id)) ?? null;
}

// ---- the apply dialog ----

function openApply(league) {
  if (league.member === true || league.applied === true) return;
  state.applying = league;
  $('apply-title').textContent = F.applyTitle(league);
  $('apply-note').value = '';
  $('apply-error').hidden = true;
  $('apply-form').hidden = false;
  $('apply-thanks').hidden = true;
  $('apply-send').disabled = false;
  $('apply-send').textContent = F.SEND;
  const d = $('apply-dialog');
  if (!d.open) d.showModal();
  $('apply-note').focus();
}

// The league counts as applied here and in a list that a reload put in its place.
function markApplied(league) {
  league.applied = true;
  const now = byId(league.id);
  if (now) now.applied = true;
}

async function send() {
  const button = $('apply-send');
  const league = state.applying;
  if (button.disabled || !league) return;
  button.disabled = true;
  button.textContent = F.SENDING;
  $('apply-error').hidden = true;
  const session = sessionNo();
  // The answer belongs to this session; the dialog only while it is still open on this league.
  const closed = () => state.applying !== league;
  try {
    await applyLeague(league.id, $('apply-note').value.trim());
  } catch (e) {
    if (session !== sessionNo()) return;
    const text = failureText(e);
    const r = F.refusal(text);
    if (r.applied) {
      markApplied(league);
      renderFinder();
    }
    if (closed()) return;
    $('apply-error').textContent = text;
    $('apply-error').hidden = false;
    button.textContent = F.SEND;
    button.disabled = r.keepDisabled;
    return;
  }
  if (session !== sessionNo()) return;
  markApplied(league);
  renderFinder();
  if (closed()) return;
  $('apply-thanks-text').textContent = F.thanksText(league, (currentUser() || {}).email);
  $('apply-form').hidden = true;
  $('apply-thanks').hidden = false;
}

function mountDialog() {
  const d = el('dialog', { attrs: { id: 'apply-dialog' } },
    el('h3', { attrs: { id: 'apply-title' } }),
    el('form', { attrs: { id: 'apply-form' } },
      el('p', { cls: 'muted', text: "We'll email the league's admins your driver name and email address so they can get in touch." }),
      el('label', { cls: 'field' },
        el('span', { text: 'Message (optional)' }),
        el('textarea', { attrs: { id: 'apply-note', maxlength: '1000', rows: '4', placeholder: 'A little about you: experience, cars you like, the nights you can race…' } })),
      el('p', { cls: 'error', attrs: { id: 'apply-error', role: 'alert' } }),
      el('div', { cls: 'dialog-buttons' },
        el('button', { text: 'Cancel', attrs: { type: 'button', id: 'apply-cancel' } }),
        el('button', { cls: 'primary', text: F.SEND, attrs: { type: 'submit', id: 'apply-send' } }))),
    el('div', { cls: 'apply-thanks', attrs: { id: 'apply-thanks' } },
      el('div', { cls: 'apply-tick', text: '✓' }),
      el('h3', { text: 'Thank you!' }),
      el('p', { attrs: { id: 'apply-thanks-text' } }),
      el('div', { cls: 'dialog-buttons' }, el('button', { cls: 'primary', text: 'Done', attrs: { type: 'button', id: 'apply-done' } }))));
  document.body.append(d);
  $('apply-error').hidden = true;
  $('apply-thanks').hidden = true;
  $('apply-form').addEventListener('submit', (e) => {
    e.preventDefault();
    send();
  });
  $('apply-cancel').addEventListener('click', () => d.close());
  $('apply-done').addEventListener('click', () => d.close());
  d.addEventListener('close', () => {
    state.applying = null;
  });
}

export function mount(panel) {
  useStyles('finder-account');
  const head = panel.querySelector('h1') || el('h1', { text: 'League Finder' });
  const bar = el('div', { cls: 'finder-filters card' });
  for (const [id, label, choices] of F.SELECTS) {
    const select = el('select', { attrs: { id } });
    options(select, choices);
    select.addEventListener('change', () => renderFinder());
    bar.append(el('label', { cls: 'field' }, el('span', { text: label }), select));
  }
  const days = el('div', { cls: 'finder-days', attrs: { id: 'ff-days' } });
  for (const [value, text] of F.DAY_BUTTONS) {
    days.append(el('button', { text, attrs: { type: 'button', 'data-day': String(value) } }));
  }
  bar.append(el('div', { cls: 'field finder-days-field' }, el('span', { text: 'Race days' }), days));
  panel.replaceChildren(
    el('div', { cls: 'view-head' }, el('div', {}, head, el('p', { cls: 'muted', text: F.INTRO }))),
    bar,
    el('div', { cls: 'finder-countline' },
      el('span', { cls: 'muted', attrs: { id: 'ff-count' } }),
      el('button', { cls: 'link', text: 'Clear filters', attrs: { type: 'button', id: 'ff-clear' } })),
    el('div', { cls: 'finder-list', attrs: { id: 'ff-list' } }, el('p', { cls: 'muted', text: 'Loading…' })));
  $('ff-clear').hidden = true;
  days.addEventListener('click', (e) => {
    const b = e.target instanceof Element ? e.target.closest('button[data-day]') : null;
    if (!b) return;
    const day = Number(b.dataset.day);
    if (state.days.has(day)) state.days.delete(day);
    else state.days.add(day);
    b.classList.toggle('on', state.days.has(day));
    renderFinder();
  });
  $('ff-clear').addEventListener('click', () => {
    emptyFilters();
    renderFinder();
  });
  $('ff-list').addEventListener('click', (e) => {
    const target = e.target instanceof Element ? e.target : null;
    const site = target && target.closest('button[data-site]');
    if (site) {
      const league = byId(site.dataset.site);
      if (league && league.site) openLink(String(league.site));
      return;
    }
    const apply = target && target.closest('button[data-apply]');
    const league = apply && byId(apply.dataset.apply);
    if (league) openApply(league);
  });
  mountDialog();
}

export function show() {
  return loadFinder();
}

// Signed out: nothing of the list, the filters or an open application stays for the next user.
export function reset() {
  state.loads += 1;
  state.leagues = null;
  const d = $('apply-dialog');
  if (d.open) d.close();
  state.applying = null;
  emptyFilters();
  options($('ff-mod'), []);
  $('ff-clear').hidden = true;
  $('ff-count').textContent = '';
  $('ff-list').replaceChildren(el('p', { cls: 'muted', text: 'Loading…' }));
}
