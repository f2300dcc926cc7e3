// Small text helpers shared by the view rules. No DOM here: the rules run under node's test runner.

// The text of a failure as the user should read it: an Error's message (an ApiError is one), or
// the plain text that a desktop command rejects with.
export function errorText(e) {
  if (e instanceof Error) return e.message;
  if (e && typeof e === 'object' && typeof e.message === 'string') return e.message;
  return String(e);
}

// Full Unicode lower-casing, as the page compares folder names.
export function lower(s) {
  return String(s ?? '').toLowerCase();
}

// A field counts as given when it is present and not the empty text.
export function given(v) {
  return v !== undefined && v !== null && String(v) !== '';
}

// A progress message's fraction: done over total, 0 while total is 0.
export function fraction(done, total) {
  const d = Number(done) || 0;
  const t = Number(total) || 0;
  return t > 0 ? d / t : 0;
}

export function percent(p) {
  return Math.round((Number(p) || 0) * 100);
}

// A byte count as megabytes of 1,048,576 bytes with one decimal.
export function megabytes(bytes) {
  return `${((Number(bytes) || 0) / 1048576).toFixed(1)} MB`;
}

// A Unix time in seconds in the user's locale: short month, day, hour and minutes in two digits
// (no year, no seconds).
export function when(seconds, locale = undefined) {
  return new Date(Number(seconds) * 1000).toLocaleString(locale, {
    month: 'short',
    day: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  });
}
