// The style sheet of the race-day views (Live servers, Car Files, Settings), linked once.
export function useStyles() {
  if (document.getElementById('race-day-css')) return;
  const link = document.createElement('link');
  link.id = 'race-day-css';
  link.rel = 'stylesheet';
  link.href = new URL('./race-day.css', import.meta.url).href;
  document.head.append(link);
}
