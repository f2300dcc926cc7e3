// The Live servers view: the race servers of every league, polled by the shell every 15 seconds,
// with the have-or-lack marks for the driver's installation, the live leaderboard of one server
// under its card, and the join and get buttons.

import { servers, leaderboard } from '../api.js';
import { $, el, currentUser, sessionNo } from '../ui.js';
import { showingView } from '../shell/nav.js';
import {
  serverCache, setServerCache, localSets, missingFor, loadLocal, onServersChanged, resetLive,
} from '../shell/live.js';
import * as R from '../rules/servers.js';
import { BOARD_MS, boardError } from '../rules/board.js';
import { boardNodes } from './board.js';
import { mountJoin, openJoin, resetJoin } from './join.js';
import { getContent, gettingText, resetContent } from './content.js';
import { useStyles } from './styles.js';

const state = {
  boardOpen: null,
  boardData: null,
  boardBusy: false,
  boardTimer: null,
};

// One poll of the server list.
export async function loadServers() {
  const session = sessionNo();
  const [answer] = await Promise.allSettled([servers(), loadLocal()]);
  if (session !== sessionNo()) return;
  if (answer.status === 'fulfilled') {
    setServerCache(answer.value);
    $('servers-updated').textContent = R.updatedLine(new Date());
    renderServers();
  } else {
    $('servers-updated').textContent = R.unreachableLine(answer.reason);
  }
}

function markNode(set, name) {
  const m = R.mark(set, name);
  if (!m) return null;
  return el('span', { cls: `mark ${m.have ? 'have' : 'lack'}`, text: m.text, attrs: { title: m.title } });
}

function buttonNode(row, me) {
  const b = R.joinButton(row, missingFor(row), R.isAdminOf(me, row.league), gettingText(row.id));
  const attrs = { type: 'button', 'data-action': b.action };
  if (b.title) attrs.title = b.title;
  const node = el('button', { cls: b.primary ? 'primary' : '', text: b.text, attrs });
  node.disabled = b.disabled;
  return node;
}

function detailsNode(row) {
  const d = R.raceDetails(row);
  if (d.items.length === 0) return null;
  const line = el('div', { cls: 'race-details' });
  if (d.title) line.title = d.title;
  for (const item of d.items) {
    line.append(el('span', { cls: 'detail' }, el('span', { cls: 'muted', text: `${item.label} ` }), el('span', { text: item.value })));
  }
  return line;
}

function cardNode(row, mine, me) {
  const card = el('div', { cls: 'server-card', attrs: { 'data-id': String(row.id) } });
  if (mine.has(row.league)) card.classList.add('mine');
  if (row.live) {
    card.classList.add('clickable');
    card.title = 'Show the leaderboard';
  }
  const open = row.live && state.boardOpen === row.id;
  if (open) card.classList.add('open');

  const pic = row.pic
    ? el('img', { cls: 'server-pic', attrs: { src: String(row.pic), alt: '' } })
    : el('div', { cls: 'server-pic initials', text: R.initials(row.name) });

  const title = el('div', { cls: 'server-title' },
    el('span', { cls: 'server-name', text: row.name ?? '' }),
    el('span', { cls: `pill ${row.live ? 'live' : 'idle'}`, text: R.sessionPill(row) }),
    row.locked ? el('span', { cls: 'pill locked', text: 'Password' }) : null);

  const detail = el('div', { cls: 'server-detail muted' },
    el('span', { text: row.track ?? '' }),
    row.live ? markNode(localSets().tracks, row.track) : null,
    document.createTextNode(' · '),
    el('span', { text: row.mod ?? '' }),
    markNode(localSets().mods, row.mod));

  const drivers = el('div', { cls: 'server-drivers' },
    el('b', { text: R.driversText(row) }), el('span', { cls: 'muted', text: 'drivers' }));

  const main = el('div', { cls: 'server-main' }, title, detail, detailsNode(row));
  card.append(el('div', { cls: 'server-row' }, pic, main, drivers, buttonNode(row, me)));
  if (open) {
    const board = el('div', { cls: 'board', attrs: { id: 'board' } });
    board.append(...boardNodes(state.boardData, me));
    card.append(board);
  }
  return card;
}

// Draws the list from the last answer.
export function renderServers() {
  const me = currentUser();
  const mine = R.myLeagueIds(me);
  const shown = R.shownServers(serverCache(), mine, $('only-mine').checked);
  if (!R.boardStaysOpen(state.boardOpen, shown)) {
    state.boardOpen = null;
    state.boardData = null;
  }
  const host = $('server-list');
  if (shown.length === 0) host.replaceChildren(el('p', { cls: 'muted empty', text: R.NO_SERVERS }));
  else host.replaceChildren(...shown.map((row) => cardNode(row, mine, me)));
}

function drawBoard() {
  const host = document.getElementById('board');
  if (host) host.replaceChildren(...boardNodes(state.boardData, currentUser()));
}

// Opens a server's board, or closes it when it was the open one.
export function toggleBoard(id) {
  state.boardOpen = state.boardOpen === id ? null : id;
  state.boardData = null;
  renderServers();
  loadBoard();
}

// One leaderboard refresh, while a board is open, no request is in flight and this view shows.
export async function loadBoard() {
  if (state.boardOpen === null || state.boardBusy || showingView() !== 'servers') return;
  const id = state.boardOpen;
  const session = sessionNo();
  state.boardBusy = true;
  let data;
  try {
    data = await leaderboard(id);
  } catch (e) {
    data = boardError(e);
  }
  if (session !== sessionNo()) return;
  state.boardBusy = false;
  if (state.boardOpen !== id) return;
  state.boardData = data;
  drawBoard();
}

function rowById(key) {
  return serverCache().find((r) => String(r.id) === key);
}

function onListClick(ev) {
  const card = ev.target.closest('.server-card');
  if (!card) return;
  const row = rowById(card.dataset.id);
  if (!row) return;
  const button = ev.target.closest('button');
  if (button) {
    if (button.dataset.action === 'join') openJoin(row.id);
    else if (button.dataset.action === 'get') getContent(row.id);
    return;
  }
  if (ev.target.closest('.board')) return;
  if (card.classList.contains('clickable')) toggleBoard(row.id);
}

export function mount(panel) {
  useStyles();
  const head = panel.querySelector('h1') || el('h1', { text: 'Live servers' });
  panel.replaceChildren(
    el('div', { cls: 'view-head' },
      el('div', {},
        head,
        el('p', { cls: 'muted', text: R.LOADING, attrs: { id: 'servers-updated' } })),
      el('label', { cls: 'check' },
        el('input', { attrs: { type: 'checkbox', id: 'only-mine' } }),
        document.createTextNode(' My leagues only'))),
    el('div', { cls: 'server-list', attrs: { id: 'server-list' } }));
  $('only-mine').addEventListener('change', () => renderServers());
  $('server-list').addEventListener('click', onListClick);
  onServersChanged(renderServers);
  mountJoin();
}

// A session starts: the board refresh runs every 5 seconds until sign-out.
export function signedIn() {
  clearInterval(state.boardTimer);
  state.boardTimer = setInterval(() => loadBoard(), BOARD_MS);
}

export function poll() {
  return loadServers();
}

export function show() {
  return loadBoard();
}

export function reset() {
  clearInterval(state.boardTimer);
  state.boardTimer = null;
  resetLive();
  state.boardOpen = null;
  state.boardData = null;
  state.boardBusy = false;
  resetContent();
  resetJoin();
  $('only-mine').checked = false;
  $('servers-updated').textContent = R.LOADING;
  $('server-list').replaceChildren();
}
