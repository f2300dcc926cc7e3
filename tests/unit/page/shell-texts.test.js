import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  pickerLabel, selectedLeague, administersAny, esc, updateOfferText, updateProgressText, updateFailedText,
} from '../../../src/shell/texts.js';

test('league names in the picker', () => {
  const cases = [
    ['Short', 'Short'],
    ['A'.repeat(22), 'A'.repeat(22)],
    ['A'.repeat(23), `${'A'.repeat(21)}…`],
    ['Friday Night Thunder  Series', 'Friday Night Thunder…'], // 21 chars end in a blank: trimmed
    ['Ünïcödé Łeague ☃ Winter Cup', 'Ünïcödé Łeague ☃ Wint…'],
    [null, ''],
  ];
  for (const [name, want] of cases) assert.equal(pickerLabel(name), want, String(name));
});

test('the selected league is the picked id, else the first', () => {
  const leagues = [{ id: 3, name: 'A' }, { id: 7, name: 'B' }];
  assert.equal(selectedLeague(leagues, '7').name, 'B');
  assert.equal(selectedLeague(leagues, '99').name, 'A');
  assert.equal(selectedLeague(leagues, '').name, 'A');
  assert.equal(selectedLeague([], '3'), null);
  assert.equal(selectedLeague(undefined, '3'), null);
});

test('administrator entries show when any league is administered', () => {
  assert.equal(administersAny([{ admin: false }, { admin: true }]), true);
  assert.equal(administersAny([{ admin: false }]), false);
  assert.equal(administersAny([]), false);
});

test('esc writes the five characters as entities', () => {
  assert.equal(esc(`<a href="x">'&'</a>`), '&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;');
  assert.equal(esc(null), '');
  assert.equal(esc(undefined), '');
  assert.equal(esc(0), '0');
});

test('update bar texts', () => {
  assert.equal(updateOfferText({ version: '0.2.29', current: '0.2.28', notes: null }), 'Turnpost 0.2.29 is available (you have 0.2.28).');
  assert.equal(updateProgressText(0), 'Downloading update… 0%');
  assert.equal(updateProgressText(0.425), 'Downloading update… 43%');
  assert.equal(updateProgressText(1), 'Downloading update… 100%');
  assert.equal(updateFailedText('The signature verification failed'), 'Update failed: The signature verification failed');
  assert.equal(updateFailedText(new Error('boom')), 'Update failed: boom');
});
