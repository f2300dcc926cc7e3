// The join dialog of the Live servers view: the server's password (when the league web API did
// not give it), the car-file and administrator warnings, and the start of NR2003 when the dialog
// closes through "Launch NR2003".

import { launchNr2003, nr2003NeedsAdmin, settings } from '../api.js';
import { $, el, league, toast } from '../ui.js';
import * as R from '../rules/servers.js';
import { serverCache } from '../shell/live.js';
import { carEntries } from './cars.js';

let joining = null;

function dialog() {
  let d = $('join-dialog');
  if (!d) {
    d = el('dialog', { attrs: { id: 'join-dialog' } });
    document.body.append(d);
  }
  return d;
}

export function mountJoin() {
  const d = dialog();
  const warning = el('p', { cls: 'warn', attrs: { id: 'join-admin-warn' } },
    ...R.ADMIN_WARNING.map((p) => (p.bold ? el('b', { text: p.text }) : document.createTextNode(p.text))));
  warning.hidden = true;
  const as = el('p', { cls: 'ok', attrs: { id: 'join-as' } });
  as.hidden = true;
  const cars = el('p', { cls: 'warn', attrs: { id: 'join-cars-warn' } });
  cars.hidden = true;
  d.replaceChildren(el('form', { attrs: { method: 'dialog' } },
    el('h3', { attrs: { id: 'join-title' } }),
    el('p', { cls: 'muted', attrs: { id: 'join-sub' } }),
    el('label', { cls: 'field', attrs: { id: 'join-pass-wrap' } },
      el('span', { text: 'Server password' }),
      el('input', { attrs: { id: 'join-pass', type: 'password', autocomplete: 'off' } })),
    as, cars, warning,
    el('div', { cls: 'dialog-buttons' },
      el('button', { text: 'Cancel', attrs: { type: 'submit', value: 'cancel', formnovalidate: '' } }),
      el('button', { cls: 'primary', text: 'Launch NR2003', attrs: { type: 'submit', value: 'launch', id: 'join-launch' } }))));
  d.addEventListener('close', () => {
    if (d.returnValue === 'launch' && joining) launch(joining);
  });
  // Enter in the password field launches: the form's first button is "Cancel", which a plain
  // implicit submission would pick.
  $('join-pass').addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' || e.isComposing || e.shiftKey || e.ctrlKey || e.altKey || e.metaKey) return;
    e.preventDefault();
    e.target.form.requestSubmit($('join-launch'));
  });
}

// Opens the dialog for one server of the last list.
export function openJoin(id) {
  const row = serverCache().find((r) => r.id === id);
  if (!row) return;
  joining = row;
  const d = dialog();
  $('join-title').textContent = R.joinTitle(row);
  $('join-sub').textContent = R.joinSubtitle(row);
  const pass = R.joinPassword(row);
  const input = $('join-pass');
  input.value = pass.password ?? '';
  input.required = pass.showField;
  $('join-pass-wrap').hidden = !pass.showField;
  $('join-as').hidden = pass.asLine === null;
  $('join-as').textContent = pass.asLine ?? '';
  const lg = league();
  const warn = R.carsWarning(row, lg ? lg.id : null, carEntries());
  $('join-cars-warn').hidden = warn === null;
  $('join-cars-warn').textContent = warn ?? '';
  $('join-admin-warn').hidden = true;
  nr2003NeedsAdmin(settings.get().gameDir).then((needs) => {
    if (needs && joining === row && d.open) $('join-admin-warn').hidden = false;
  });
  d.returnValue = '';
  if (!d.open) d.showModal();
}

async function launch(row) {
  const s = settings.get();
  if (typeof s.gameDir !== 'string' || s.gameDir === '') {
    toast(R.NO_GAME_DIR);
    return;
  }
  try {
    toast(await launchNr2003(s.gameDir, row, s.nrPlayer ?? '', $('join-pass').value));
  } catch (e) {
    toast(R.launchFailed(e));
  }
}

export function resetJoin() {
  joining = null;
  const d = $('join-dialog');
  if (d && d.open) {
    d.returnValue = '';
    d.close();
  }
  if ($('join-pass')) $('join-pass').value = '';
}
