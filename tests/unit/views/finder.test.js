import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import {
  modKey, lengthBand, modOptions, filtersActive, seriesMatches, listedLeagues, countLine, initials,
  siteLabel, applyState, levelPills, shortDescription, seriesFacts, raceWhen, scheduleLine, thanksText, refusal,
} from '../../../src/rules/finder.js';

const series = (over = {}) => ({
  id: 1, name: 'Cup', mod: 'Cup_Series', description: '', setup: 'fixed', cautions: true, length: 50,
  damage: '', qualifying: '', qualiBucket: 'mid', levels: [], days: [4], races: 3, next: null, ...over,
});
const none = () => ({ level: '', mod: '', setup: '', length: '', cautions: '', quali: '', days: new Set() });
const only = (over) => ({ ...none(), ...over });

describe('mod key and length bands', () => {
  for (const [mod, key] of [['Cup_Series', 'cupseries'], ['cup series', 'cupseries'], ['CupSeries', 'cupseries'],
    ['Cup -_ \t Series', 'cupseries'], ['', ''], [null, '']]) {
    test(`modKey(${JSON.stringify(mod)})`, () => assert.equal(modKey(mod), key));
  }
  for (const [length, band] of [[0, 'short'], [25, 'short'], [26, 'medium'], [50, 'medium'], [51, 'long'], [55, 'long'], [100, 'long']]) {
    test(`length ${length} is ${band}`, () => assert.equal(lengthBand(length), band));
  }
});

describe('Mod choices', () => {
  const leagues = [
    { series: [series({ mod: 'Cup_Series' }), series({ mod: 'Élan Trucks' })] },
    { series: [series({ mod: 'cup series' }), series({ mod: '' }), series({ mod: 'aardvark' })] },
    { series: [series({ mod: 'CupSeries' }), series({ mod: 'élan_trucks' }), series({ mod: 'formula' }), series({ mod: 'Dirt' })] },
  ];
  test('one per key, first spelling, sorted ignoring case and accents; empty mods offer nothing', () => {
    assert.deepEqual(modOptions(leagues, 'en'), [
      { value: 'aardvark', text: 'aardvark' },
      { value: 'cupseries', text: 'Cup_Series' },
      { value: 'dirt', text: 'Dirt' },
      { value: 'élantrucks', text: 'Élan Trucks' },
      { value: 'formula', text: 'formula' },
    ]);
  });
  test('the one choice matches all three spellings', () => {
    const f = only({ mod: 'cupseries' });
    assert.deepEqual(['Cup_Series', 'cup series', 'CupSeries', 'Cup Trucks'].map((mod) => seriesMatches(series({ mod }), f)),
      [true, true, true, false]);
  });
});

describe('a series against each filter', () => {
  const cases = [
    ['no levels matches any level', series({ levels: [] }), { level: 'starter' }, true],
    ['professional only is not for starters', series({ levels: ['professional'] }), { level: 'starter' }, false],
    ['listed level', series({ levels: ['starter', 'intermediate'] }), { level: 'intermediate' }, true],
    ['setup', series({ setup: 'open' }), { setup: 'fixed' }, false],
    ['length band', series({ length: 26 }), { length: 'medium' }, true],
    ['length band, other', series({ length: 25 }), { length: 'medium' }, false],
    ['cautions on', series({ cautions: true }), { cautions: 'on' }, true],
    ['cautions off', series({ cautions: true }), { cautions: 'off' }, false],
    ['qualifying bucket', series({ qualiBucket: 'late' }), { quali: 'late' }, true],
    ['Tuesday or Saturday takes a Saturday series', series({ days: [6] }), { days: new Set([2, 6]) }, true],
    ['Sunday is 0', series({ days: [0] }), { days: new Set([0]) }, true],
    ['no chosen day races', series({ days: [1, 3] }), { days: new Set([2, 6]) }, false],
    ['every filter at once', series({ levels: ['starter'], setup: 'open', length: 60, cautions: false, qualiBucket: 'early', days: [5] }),
      { level: 'starter', mod: 'cupseries', setup: 'open', length: 'long', cautions: 'off', quali: 'early', days: new Set([5]) }, true],
  ];
  for (const [name, s, f, want] of cases) test(name, () => assert.equal(seriesMatches(s, only(f)), want));
  test('filters are active with any select or any day', () => {
    assert.equal(filtersActive(none()), false);
    assert.equal(filtersActive(only({ setup: 'open' })), true);
    assert.equal(filtersActive(only({ days: new Set([0]) })), true);
  });
});

describe('listed leagues and their order', () => {
  const leagues = [
    { id: 1, name: 'Empty League', series: [] },
    { id: 2, name: 'beta League', series: [series({ races: 2, setup: 'open' })] },
    { id: 3, name: 'Alpha League', series: [series({ races: 1 }), series({ races: 1, setup: 'open' })] },
    { id: 4, name: 'Busy League', series: [series({ races: 9 })] },
    { id: 5, name: 'No list' },
  ];
  test('no filter: all, with series first, most upcoming races, then by name', () => {
    const listed = listedLeagues(leagues, none(), 'en');
    assert.deepEqual(listed.map((x) => x.league.id), [4, 3, 2, 1, 5]);
    assert.deepEqual(listed.map((x) => x.upcoming), [9, 2, 2, 0, 0]);
  });
  test('a filter lists leagues with a matching series and notes which match', () => {
    const listed = listedLeagues(leagues, only({ setup: 'open' }), 'en');
    assert.deepEqual(listed.map((x) => x.league.id), [3, 2]);
    assert.deepEqual([...listed[0].matching].map((s) => s.setup), ['open']);
  });
  test('count line', () => {
    assert.equal(countLine(5, 5, false), '5 of 5 leagues');
    assert.equal(countLine(2, 5, true), '2 of 5 leagues match your filters');
  });
});

describe('card texts', () => {
  test('initials, site label and the foot', () => {
    assert.equal(initials('élan racing'), 'ÉL');
    assert.equal(siteLabel('https://leagues.example/thursday'), 'leagues.example/thursday ↗');
    assert.equal(siteLabel('http://x.example'), 'x.example ↗');
    assert.deepEqual(applyState({ member: true, applied: true }), { kind: 'member', text: "You're a member" });
    assert.deepEqual(applyState({ member: false, applied: true }), { kind: 'applied', text: 'Applied ✓' });
    assert.deepEqual(applyState({ member: false, applied: false }), { kind: 'apply', text: 'Apply' });
  });
  test('level pills', () => {
    assert.deepEqual(levelPills([]), ['Any level']);
    assert.deepEqual(levelPills(['starter', 'professional', 'rookie']), ['Starter', 'Professional', 'Rookie']);
  });
  const cuts = [
    ['160 characters stay whole', 'a'.repeat(160), 'a'.repeat(160)],
    ['161 become 157 and an ellipsis', 'b'.repeat(161), `${'b'.repeat(157)}…`],
    ['characters, not UTF-16 units', '🏁'.repeat(161), `${'🏁'.repeat(157)}…`],
  ];
  for (const [name, text, want] of cuts) test(`description: ${name}`, () => assert.equal(shortDescription(text), want));
  test('facts: set ones only, damage capitalised, qualifying as written', () => {
    assert.deepEqual(seriesFacts(series({ setup: 'open', length: 0, cautions: false, damage: 'realistic', qualifying: '8:30 PM ET' })), [
      ['Mod', 'Cup_Series'], ['Setup', 'Open'], ['Cautions', 'Off'], ['Damage', 'Realistic'], ['Qualifying', '8:30 PM ET'],
    ]);
    assert.deepEqual(seriesFacts(series({ mod: '', setup: 'odd', length: 75 })), [['Setup', 'Fixed'], ['Length', '75%'], ['Cautions', 'On']]);
  });
  test('schedule line', () => {
    const next = { date: '2026-12-15 21:00', track: 'Bristol' };
    assert.equal(scheduleLine(series({ days: [2, 4], races: 5, next }), 'en-US'), 'Races Tue, Thu · next Tue Dec 15, 9:00 PM at Bristol · 5 races left');
    assert.equal(scheduleLine(series({ days: [2], races: 1, next }), 'en-US'), 'Races Tue · next Tue Dec 15, 9:00 PM at Bristol');
    assert.equal(scheduleLine(series({ next: null }), 'en-US'), 'No upcoming races on the schedule');
  });
  test('applying', () => {
    assert.equal(thanksText({ name: 'Cup' }, 'ana@example.test'),
      "Your application to Cup is on its way. The league's admins will be in touch at ana@example.test.");
    assert.match(thanksText({ name: 'Cup' }, undefined), /in touch at your account email\.$/);
    assert.deepEqual(refusal('You have Already Applied to this league.'), { applied: true, keepDisabled: true });
    assert.deepEqual(refusal("You're already a member of this league."), { applied: false, keepDisabled: true });
    assert.deepEqual(refusal('Server said 500'), { applied: false, keepDisabled: false });
  });
});

// The race time is the league's own clock: the same text under every time zone of the computer.
const RACE_TIMES = [
  ['2026-12-15 21:00', 'Tue Dec 15, 9:00 PM'],
  ['2026-01-04 00:05', 'Sun Jan 4, 12:05 AM'],
  ['2026-01-04 12:00', 'Sun Jan 4, 12:00 PM'],
  ['2026-03-08 02:30', 'Sun Mar 8, 2:30 AM'], // a time that does not exist where clocks go forward that night
  ['2026-02-28 23:59', 'Sat Feb 28, 11:59 PM'],
  ['2026-03-01 11:59', 'Sun Mar 1, 11:59 AM'],
  ['2025-12-31 23:30', 'Wed Dec 31, 11:30 PM'],
  ['some time in May', 'some time in May'],
];

describe('race times from the date\'s own parts', () => {
  for (const [date, want] of RACE_TIMES) test(date, () => assert.equal(raceWhen(date, 'en-US'), want));

  for (const tz of ['America/New_York', 'Asia/Tokyo', 'Pacific/Kiritimati']) {
    test(`the same under TZ=${tz}`, () => {
      const rules = fileURLToPath(new URL('../../../src/rules/finder.js', import.meta.url));
      const script = `import(${JSON.stringify(rules)}).then((m) => process.stdout.write(JSON.stringify(process.argv.slice(1).map((d) => m.raceWhen(d, 'en-US')))));`;
      const out = execFileSync(process.execPath, ['-e', script, ...RACE_TIMES.map(([d]) => d)], { env: { ...process.env, TZ: tz } });
      assert.deepEqual(JSON.parse(out), RACE_TIMES.map(([, want]) => want));
    });
  }
});
