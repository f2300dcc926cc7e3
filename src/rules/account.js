// Rules of the Account page and the beta-tester card: the texts built from the signed-in user, the
// donation lines (amounts, dates, supporter badges), the age of a time (`ago`), and the testers'
// summary, order and status lines. Pure functions; the views turn their results into markup.
import { given } from './text.js';

export const PROFILE_SAVED = 'Profile saved.';
export const PASSWORDS_DIFFER = "The two new passwords don't match.";
export const PASSWORD_CHANGED = 'Password changed. Other PCs are signed out.';
export const SUPPORT_FAILED = 'Could not load your support history.';
export const SUPPORT_THANKS = 'Supporter badges last 12 months from each donation. Thank you!';
export const NO_TESTERS = 'No testers yet. Add someone by their Vetrix username or email.';
export const LINK_COPIED = 'Download link copied.';

// "You haven't supported a league yet…", with "Support us" in bold.
export const NO_SUPPORT = [
  { text: "You haven't supported a league yet. Leagues pay for their servers; a donation on a league site's " },
  { text: 'Support us', bold: true },
  { text: ' page helps keep them running and puts a supporter badge on your driver page.' },
];

const DAY = 86400;
const WEEK = 7 * DAY;

function text(v) {
  return v === null || v === undefined ? '' : String(v);
}

export function signedInLine(me, siteHostName) {
  const who = given(me.login) ? me.login : text(me.name);
  return `Signed in as ${who}. Your Vetrix account works on ${siteHostName} and every league site.`;
}

export function passwordNote(siteHostName) {
  return `Works on ${siteHostName} and the league sites too. Other PCs get signed out.`;
}

// What the profile form starts with: the display name (else the name) and the driver name (else
// the settings' `player`).
export function profileFields(me, settings) {
  const first = (...vs) => text(vs.find(given));
  return { display: first(me.display_name, me.name), driver: first(me.driver_name, settings && settings.player) };
}

// ---- dates and amounts ----

function calendarParts(date) {
  const m = /^\s*(\d{4})-(\d{1,2})-(\d{1,2})/.exec(text(date));
  return m ? m.slice(1).map(Number) : null;
}

// A calendar date ("2026-03-01") shown as short month, day and year in the user's locale; read
// as noon of that day on the computer's own clock, so no time zone moves it to another day. An
// empty date shows nothing; text of another form is shown as it stands.
export function calendarDate(date, locale) {
  if (!given(date)) return '';
  const p = calendarParts(date);
  if (!p) return text(date);
  const noon = new Date(p[0], p[1] - 1, p[2], 12);
  if (Number.isNaN(noon.getTime())) return text(date);
  return new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric', year: 'numeric' }).format(noon);
}

// Today's calendar date in UTC as year-month-day, the form badge end dates are compared in.
export function utcToday(now = new Date()) {
  return now.toISOString().slice(0, 10);
}

// The amount as "$" and its text, less a trailing "." followed only by zeros.
export function amountText(amount) {
  return `$${text(amount).trim().replace(/\.0*$/, '')}`;
}

// One donation line: { league, date, amount, badge } (badge: the badge's title, or null).
export function donationLine(d, today, locale) {
  const processing = d.status === 'completed' ? '' : ' · processing';
  const until = text(d.badgeUntil);
  const badge = until !== '' && until >= today ? `Supporter badge until ${calendarDate(until, locale)}` : null;
  return { league: text(d.leagueName), date: `${calendarDate(d.date, locale)}${processing}`, amount: amountText(d.amount), badge };
}

// ---- beta testers ----

// A Unix time as short month and day in the user's locale.
export function monthDay(seconds, locale) {
  return new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric' }).format(new Date(Number(seconds) * 1000));
}

// The age of a Unix time `then` at `now` (both in seconds).
export function ago(then, now, locale) {
  const s = now - Number(then);
  if (s < 120) return 'just now';
  if (s < 3600) return `${Math.round(s / 60)} min ago`;
  if (s < DAY) return `${Math.round(s / 3600)} h ago`;
  if (s < WEEK) {
    const d = Math.round(s / DAY);
    return `${d} day${d > 1 ? 's' : ''} ago`;
  }
  return monthDay(then, locale);
}

const seen = (t) => t.last_seen !== null && t.last_seen !== undefined;

// "<seen> of <all> testers have signed in · <recent> used it in the last 7 days", or '' without
// testers.
export function betaSummary(testers, now) {
  if (testers.length === 0) return '';
  const signedIn = testers.filter(seen);
  const recent = signedIn.filter((t) => now - Number(t.last_seen) < WEEK);
  return `${signedIn.length} of ${testers.length} testers have signed in · ${recent.length} used it in the last 7 days`;
}

// Latest use first (never seen counts as 0), then the latest invitation first.
export function betaOrder(testers) {
  const used = (t) => (seen(t) ? Number(t.last_seen) : 0);
  return [...testers].sort((a, b) => used(b) - used(a) || (Number(b.added) || 0) - (Number(a.added) || 0));
}

// A tester's status: { seen, text, version } (version: " · v<version>" or '').
export function testerStatus(t, now, locale) {
  if (!seen(t)) return { seen: false, text: `not signed in yet · invited ${monthDay(t.added, locale)}`, version: '' };
  return { seen: true, text: `used ${ago(t.last_seen, now, locale)}`, version: given(t.version) ? ` · v${t.version}` : '' };
}

export function removeQuestion(t) {
  return `Remove ${text(t.name)} from the beta? They'll be signed out of Turnpost.`;
}
