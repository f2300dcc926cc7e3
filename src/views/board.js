// Draws a server's live leaderboard from the last Leaderboard answer (or its loading and error
// states). Every text from the race server goes in as plain text.

import { el } from '../ui.js';
import * as B from '../rules/board.js';

function headNode(data) {
  const head = B.boardHead(data);
  const node = el('div', { cls: 'board-head' });
  if (head.flag) node.append(el('span', { cls: `flag flag-${head.flag}`, text: head.flag }));
  head.parts.forEach((part, i) => {
    if (i > 0) node.append(el('span', { cls: 'sep muted', text: '·' }));
    node.append(el(part.bold ? 'b' : 'span', { text: part.text }));
  });
  return node;
}

function tableNode(data, me) {
  const cols = B.boardColumns(data);
  const head = el('tr', {}, ...cols.map((c) => el('th', { text: c })));
  const body = el('tbody');
  for (const row of data.rows) {
    const r = B.boardRow(data, row, me && me.driver_name);
    const tr = el('tr', { cls: r.own ? 'own' : '' });
    for (const cell of r.cells) {
      const td = el('td', { text: cell.text });
      if (cell.muted) td.classList.add('muted');
      if (cell.fastest) td.classList.add('fastest');
      if (cell.tag) td.append(' ', el('span', { cls: `tag ${cell.tagClass}`.trim(), text: cell.tag }));
      tr.append(td);
    }
    body.append(tr);
  }
  return el('table', { cls: 'board-table' }, el('thead', {}, head), body);
}

// The board's contents for the current state.
export function boardNodes(data, me) {
  switch (B.boardState(data)) {
    case 'loading':
      return [el('p', { cls: 'muted', text: B.BOARD_TEXTS.loading })];
    case 'error':
      return [el('p', { cls: 'bad', text: B.errorLine(data) })];
    case 'nosession':
      return [el('p', { cls: 'muted', text: B.BOARD_TEXTS.nosession })];
    case 'empty':
      return [headNode(data), el('p', { cls: 'muted', text: B.BOARD_TEXTS.empty })];
    default:
      return [
        headNode(data),
        tableNode(data, me),
        el('p', { cls: 'board-foot muted', text: B.boardFooter(data.updated, Date.now() / 1000) }),
      ];
  }
}
