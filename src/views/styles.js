// The views' own style sheets beside this module, each linked once: race-day.css (Live servers,
// Car Files, Settings) unless another sheet's name is given; linkSheet links any sheet by id.
export function linkSheet(id, href) {
  if (document.getElementById(id)) return;
  const link = document.createElement('link');
  link.id = id;
  link.rel = 'stylesheet';
  link.href = href;
  document.head.append(link);
}

export function useStyles(sheet = 'race-day') {
  linkSheet(`${sheet}-css`, new URL(`./${sheet}.css`, import.meta.url).href);
}

// The Tracks and Mods tabs and the .ini dialog.
export function useContentAdminStyles() {
  linkSheet('content-admin-css', new URL('./content-admin.css', import.meta.url).href);
}
