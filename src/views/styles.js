// The views' own style sheets beside this module, each linked once: race-day.css (Live servers,
// Car Files, Settings) unless another sheet's name is given.
export function useStyles(sheet = 'race-day') {
  if (document.getElementById(`${sheet}-css`)) return;
  const link = document.createElement('link');
  link.id = `${sheet}-css`;
  link.rel = 'stylesheet';
  link.href = new URL(`./${sheet}.css`, import.meta.url).href;
  document.head.append(link);
}
