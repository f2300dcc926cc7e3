// The views' style sheets, each linked once: the race-day views (Live servers, Car Files,
// Settings) and, through linkSheet, the others'.
export function linkSheet(id, href) {
  if (document.getElementById(id)) return;
  const link = document.createElement('link');
  link.id = id;
  link.rel = 'stylesheet';
  link.href = href;
  document.head.append(link);
}

export function useStyles() {
  linkSheet('race-day-css', new URL('./race-day.css', import.meta.url).href);
}

// The Tracks and Mods tabs and the .ini dialog.
export function useContentAdminStyles() {
  linkSheet('content-admin-css', new URL('./content-admin.css', import.meta.url).href);
}
