// Rules of the League Finder: the mod key and length bands, which series match the filters, which
// leagues are listed and in what order, and the texts of a league card and its series. Pure
// functions over the league web API's rows; the view turns their results into markup.
import { given } from './text.js';

export const LOADING = 'Loading leagues…';
export const NONE_MATCH = 'No league matches all of those. Try removing a filter.';
export const NO_SERIES = 'No series listed yet.';
export const NO_RACES = 'No upcoming races on the schedule';
export const INTRO = "Applying sends your name and email to the league's admins.";

export const SEND = 'Send application';
export const SENDING = 'Sending…';

// The select boxes: id, label, and the options after "Any" (value, shown text). The Mod choices
// come from the loaded leagues.
export const SELECTS = [
  ['ff-level', 'Race level', [['starter', 'Starter'], ['intermediate', 'Intermediate'], ['professional', 'Professional']]],
  ['ff-mod', 'Mod', []],
  ['ff-setup', 'Setup', [['fixed', 'Fixed'], ['open', 'Open']]],
  ['ff-length', 'Length', [['short', 'Short (up to 25%)'], ['medium', 'Medium (30–50%)'], ['long', 'Long (55% and up)']]],
  ['ff-cautions', 'Cautions', [['on', 'On'], ['off', 'Off']]],
  ['ff-quali', 'Qualifying', [['early', 'Before 8 PM ET'], ['mid', '8–9 PM ET'], ['late', '9 PM ET or later']]],
];

// The race-day toggles in their order on screen: Monday first, Sunday last.
export const DAY_BUTTONS = [[1, 'Mon'], [2, 'Tue'], [3, 'Wed'], [4, 'Thu'], [5, 'Fri'], [6, 'Sat'], [0, 'Sun']];
const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];

const LEVELS = { starter: 'Starter', intermediate: 'Intermediate', professional: 'Professional' };

function list(v) {
  return Array.isArray(v) ? v : [];
}

// Two spellings of one mod give one key: lower case, runs of white space, "_" and "-" removed.
export function modKey(mod) {
  return String(mod ?? '').toLowerCase().replace(/[\s_-]+/g, '');
}

export function lengthBand(length) {
  const n = Number(length) || 0;
  if (n <= 25) return 'short';
  if (n <= 50) return 'medium';
  return 'long';
}

// The Mod choices: one per key over every series of every league, labelled with the first
// spelling met, sorted by label ignoring case and accents.
export function modOptions(leagues, locale) {
  const labels = new Map();
  for (const l of list(leagues)) {
    for (const s of list(l && l.series)) {
      const key = modKey(s && s.mod);
      if (key !== '' && !labels.has(key)) labels.set(key, String(s.mod));
    }
  }
  const collator = new Intl.Collator(locale, { sensitivity: 'base' });
  return [...labels].map(([value, text]) => ({ value, text })).sort((a, b) => collator.compare(a.text, b.text));
}

// The filter choices: { level, mod, setup, length, cautions, quali } ('' = inactive) and days, a
// Set of weekday numbers.
export function filtersActive(f) {
  return ['level', 'mod', 'setup', 'length', 'cautions', 'quali'].some((k) => given(f[k])) || (f.days && f.days.size > 0);
}

export function seriesMatches(s, f) {
  const levels = list(s.levels);
  if (given(f.level) && levels.length > 0 && !levels.includes(f.level)) return false;
  if (given(f.mod) && modKey(s.mod) !== f.mod) return false;
  if (given(f.setup) && s.setup !== f.setup) return false;
  if (given(f.length) && lengthBand(s.length) !== f.length) return false;
  if (f.cautions === 'on' && s.cautions !== true) return false;
  if (f.cautions === 'off' && s.cautions !== false) return false;
  if (given(f.quali) && s.qualiBucket !== f.quali) return false;
  if (f.days && f.days.size > 0 && !list(s.days).some((d) => f.days.has(Number(d)))) return false;
  return true;
}

// The listed leagues in order, each { league, matching (a Set of its matching series), upcoming }:
// every league while no filter is active, else those with a matching series; leagues with series
// first, then the most upcoming races, then by name in the locale's order.
export function listedLeagues(leagues, f, locale) {
  const active = filtersActive(f);
  const collator = new Intl.Collator(locale);
  const out = [];
  for (const league of list(leagues)) {
    const series = list(league.series);
    const matching = new Set(series.filter((s) => seriesMatches(s, f)));
    if (active && matching.size === 0) continue;
    const upcoming = series.reduce((sum, s) => sum + (Number(s.races) || 0), 0);
    out.push({ league, matching, upcoming });
  }
  return out.sort((a, b) =>
    (list(b.league.series).length > 0) - (list(a.league.series).length > 0) ||
    b.upcoming - a.upcoming ||
    collator.compare(String(a.league.name ?? ''), String(b.league.name ?? '')));
}

export function countLine(listed, total, active) {
  return `${listed} of ${total} leagues${active ? ' match your filters' : ''}`;
}

// The logo tile of a league without a logo: the first two characters of its name in capitals.
export function initials(name) {
  return Array.from(String(name ?? '')).slice(0, 2).join('').toUpperCase();
}

// The site button's text: the address without its scheme, then an arrow.
export function siteLabel(site) {
  return `${String(site ?? '').replace(/^[a-z][a-z0-9+.-]*:\/\//i, '')} ↗`;
}

// The card foot's right side: a member pill, the disabled "Applied ✓" or the "Apply" button.
export function applyState(league) {
  if (league.member === true) return { kind: 'member', text: "You're a member" };
  if (league.applied === true) return { kind: 'applied', text: 'Applied ✓' };
  return { kind: 'apply', text: 'Apply' };
}

export function levelPills(levels) {
  const l = list(levels);
  if (l.length === 0) return ['Any level'];
  return l.map((v) => LEVELS[v] ?? capitalised(v));
}

function capitalised(v) {
  const s = String(v ?? '');
  return s.charAt(0).toUpperCase() + s.slice(1);
}

// A description longer than 160 characters becomes its first 157 and "…".
export function shortDescription(text) {
  const chars = Array.from(String(text ?? ''));
  return chars.length > 160 ? `${chars.slice(0, 157).join('')}…` : chars.join('');
}

// The series' facts as [label, value] pairs, those that are not set left out.
export function seriesFacts(s) {
  const facts = [];
  if (given(s.mod)) facts.push(['Mod', String(s.mod)]);
  facts.push(['Setup', s.setup === 'open' ? 'Open' : 'Fixed']);
  if ((Number(s.length) || 0) !== 0) facts.push(['Length', `${s.length}%`]);
  facts.push(['Cautions', s.cautions ? 'On' : 'Off']);
  if (given(s.damage)) facts.push(['Damage', capitalised(s.damage)]);
  if (given(s.qualifying)) facts.push(['Qualifying', String(s.qualifying)]);
  return facts;
}

// A race time as the league typed it ("2026-12-15 21:00", the league's own clock): built from the
// text's own parts, so the computer's time zone never moves it to another hour or day. Text of
// another form is shown as it stands.
export function raceWhen(date, locale) {
  const text = String(date ?? '');
  const m = /^\s*(\d{4})-(\d{1,2})-(\d{1,2})[ T](\d{1,2}):(\d{2})/.exec(text);
  if (!m) return text;
  const [y, mo, d, h, mi] = m.slice(1).map(Number);
  // A calendar date, not an instant: read and shown in UTC it is the same day everywhere.
  const day = new Date(Date.UTC(y, mo - 1, d));
  if (Number.isNaN(day.getTime()) || h > 23 || mi > 59) return text;
  const monthDay = new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric', timeZone: 'UTC' }).format(day);
  const clock = `${h % 12 === 0 ? 12 : h % 12}:${String(mi).padStart(2, '0')} ${h < 12 ? 'AM' : 'PM'}`;
  return `${WEEKDAYS[day.getUTCDay()]} ${monthDay}, ${clock}`;
}

// The schedule line of a series.
export function scheduleLine(s, locale) {
  if (!s.next || typeof s.next !== 'object') return NO_RACES;
  const days = list(s.days).map((d) => WEEKDAYS[Number(d)] ?? String(d)).join(', ');
  const left = (Number(s.races) || 0) > 1 ? ` · ${s.races} races left` : '';
  return `Races ${days} · next ${raceWhen(s.next.date, locale)} at ${String(s.next.track ?? '')}${left}`;
}

// ---- applying ----

export function applyTitle(league) {
  return `Apply to ${String(league.name ?? '')}`;
}

export function thanksText(league, email) {
  const to = given(email) ? String(email) : 'your account email';
  return `Your application to ${String(league.name ?? '')} is on its way. The league's admins will be in touch at ${to}.`;
}

// A refused application: an "already applied" answer marks the league applied; any "already"
// keeps the send button disabled.
export function refusal(message) {
  const m = String(message ?? '').toLowerCase();
  return { applied: m.includes('already applied'), keepDisabled: m.includes('already') };
}
