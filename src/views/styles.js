// Links a view's style sheet once, under the element id given.
export function linkSheet(id, href) {
  if (document.getElementById(id)) return;
  const link = document.createElement('link');
  link.id = id;
  link.rel = 'stylesheet';
  link.href = href;
  document.head.append(link);
}

// The style sheet of the race-day views (Live servers, Car Files, Settings), linked once.
export function useStyles() {
  linkSheet('race-day-css', new URL('./race-day.css', import.meta.url).href);
}
