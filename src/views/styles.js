// The views' own style sheets beside this module, each linked once: race-day.css (Live servers,
// Car Files, Settings) unless another sheet's name is given (admin, content-admin, garage, ...).
export function useStyles(sheet = 'race-day') {
  const id = `${sheet}-css`;
  if (document.getElementById(id)) return;
  const link = document.createElement('link');
  link.id = id;
  link.rel = 'stylesheet';
  link.href = new URL(`./${sheet}.css`, import.meta.url).href;
  document.head.append(link);
}
