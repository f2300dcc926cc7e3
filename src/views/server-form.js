// The Race Server form's markup: its sections, boxes, pick lists and buttons with their ids,
// labels, limits and hints. views/server.js fills it and reads it back.

import { el } from '../ui.js';
import * as R from '../rules/server.js';

function hint(text) {
  return el('p', { cls: 'hint', text });
}

function field(label, control, ...after) {
  return el('label', { cls: 'field' }, label === null ? null : el('span', { text: label }), control, ...after);
}

function input(id, attrs = {}) {
  return el('input', { attrs: { id, name: id, ...attrs } });
}

function numberBox(id, min, max) {
  return input(id, { type: 'number', min: String(min), max: String(max), step: '1', inputmode: 'numeric' });
}

function select(id, attrs = {}) {
  return el('select', { attrs: { id, name: id, ...attrs } });
}

function check(id, label) {
  return el('label', { cls: 'check' }, input(id, { type: 'checkbox' }), el('span', { text: label }));
}

function passwordBox(id, max) {
  return el('div', { cls: 'srv-secret' },
    input(id, { type: 'password', maxlength: String(max), autocomplete: 'new-password', spellcheck: 'false' }),
    el('button', { cls: 'srv-show', text: 'Show', attrs: { type: 'button', 'data-for': id } }));
}

function section(title, ...content) {
  return el('section', { cls: 'card srv-section' }, title, ...content);
}

function optionControl(opt) {
  if (opt.values) return select(opt.id);
  return numberBox(opt.id, opt.min, opt.max);
}

function optionField(key) {
  const opt = R.RACE_OPTIONS.find((o) => o.key === key);
  return field(opt.label, optionControl(opt));
}

// "Used for every race ... An empty box or <em>Keep</em> leaves ..." and the restart note.
function raceHints() {
  const top = el('p', { cls: 'hint' },
    document.createTextNode('Used for every race in the rotation. An empty box or '),
    el('em', { text: 'Keep' }),
    document.createTextNode(' leaves what the server has now.'));
  const foot = el('p', { cls: 'hint' },
    document.createTextNode('Takes effect when the server restarts. Use '),
    el('b', { text: 'Save and restart server' }),
    document.createTextNode(', or the next restart applies it.'));
  return { top, foot };
}

export function buildForm() {
  const race = raceHints();
  const wind = R.NUMBER_OPTIONS.find((o) => o.key === 'WindSpeed');
  const form = el('form', { cls: 'srv-form', attrs: { id: 'srv-form', autocomplete: 'off' } });
  form.append(
    section(el('h2', { text: 'Server' }),
      field('Server name', input('srv-name', { type: 'text', maxlength: '25', required: '', spellcheck: 'false' }),
        hint("In the game's server browser only the first 15 characters show.")),
      el('div', { cls: 'srv-row two' },
        field('Mod', select('srv-mod', { required: '' })),
        field("Server's car", select('srv-car'),
          hint("The dedicated server takes a car from this mod, and nobody else can race that car's number. Pick a car no driver uses."))),
      el('div', { cls: 'srv-row two' },
        field('Join password', passwordBox('srv-pass', 30), hint('Leave empty for an open server.')),
        field('Admin password', passwordBox('srv-apass', 15)))),
    section(el('h2', { text: 'Track rotation' }),
      hint('Races run in this order. Empty means the server stays on its current track.'),
      el('ol', { cls: 'srv-tracks', attrs: { id: 'srv-tracks' } }),
      el('div', { cls: 'srv-add' },
        input('srv-track-add', { type: 'text', list: 'srv-track-list', placeholder: 'Track folder, e.g. daytona', spellcheck: 'false' }),
        el('datalist', { attrs: { id: 'srv-track-list' } }),
        el('button', { text: 'Add track', attrs: { type: 'button', id: 'srv-track-add-btn' } }))),
    section(el('h2', { text: 'Race sessions & options' }),
      race.top,
      el('div', { cls: 'srv-row three' }, optionField('PracticeTime'), optionField('WarmupTime'), optionField('raceLength')),
      el('div', { cls: 'srv-row three' }, optionField('DamageModel'), optionField('PitstopFrequency'), optionField('YellowFlags')),
      el('div', { cls: 'srv-row three' }, optionField('RealisticWeather')),
      el('div', { cls: 'srv-row three', attrs: { id: 'srv-wx-set' } },
        optionField('WeatherConditions'),
        optionField('Temperature'),
        field(wind.label, el('div', { cls: 'srv-pair' }, optionControl(wind), select('srv-winddir', { title: 'Wind direction' })))),
      race.foot),
    section(el('h2', { text: 'AI drivers' }),
      el('div', { cls: 'srv-row three' },
        field('Number of AI cars', numberBox('srv-ai', 0, 42)),
        field('AI strength (%)', numberBox('srv-ai-strength', 0, 120)),
        field('AI roster', select('srv-roster')))),
    section(el('h2', { text: 'Fixed setup' }),
      check('srv-fixed', 'Everyone races the same setup'),
      el('div', { attrs: { id: 'srv-fixed-row' } },
        field('Setup file', select('srv-fixed-file'),
          hint('Setup files (.sim) in the server\'s track folders. The same file name is used at every track, so pick one that each track in the rotation has.')))),
    section(el('h2', { text: 'Connections' }),
      el('div', { cls: 'srv-row two' },
        field('Auto-leave idle drivers after', select('srv-leave')),
        field('Slots kept for admins', select('srv-reserve'))),
      el('div', { cls: 'srv-checks' },
        check('srv-hbr', 'High bandwidth (HBR)'), check('srv-hideadmins', 'Hide admins'), check('srv-hidebosses', 'Hide bosses'))),
    el('section', { cls: 'card srv-section', attrs: { id: 'srv-super' } },
      el('h2', {}, document.createTextNode('Hosting '), el('span', { cls: 'badge', text: 'super admins' })),
      el('div', { cls: 'srv-row two' },
        field('Server folder', select('srv-dir')),
        field('Server IP', input('srv-ip', { type: 'text', maxlength: '16', spellcheck: 'false' }))),
      el('p', { cls: 'srv-note', attrs: { id: 'srv-dir-note' } }),
      el('div', { cls: 'srv-row two' },
        field('Game port', numberBox('srv-port', 0, 65535)),
        field('Race server status port', numberBox('srv-rcport', 0, 65535)))),
    el('p', { cls: 'error', attrs: { id: 'srv-error', role: 'alert' } }),
    el('div', { cls: 'job', attrs: { id: 'srv-job-foot' } }),
    el('div', { cls: 'srv-buttons' },
      el('button', { cls: 'link small', text: 'Expert .ini mode', attrs: { type: 'button', id: 'srv-expert', title: 'Edit core.ini or player.ini directly' } }),
      el('span', { cls: 'spacer' }),
      el('button', { cls: 'primary', text: 'Save', attrs: { type: 'submit', id: 'srv-save' } }),
      el('button', { text: 'Save and restart server', attrs: { type: 'submit', id: 'srv-save-reboot' } })),
  );
  return form;
}
