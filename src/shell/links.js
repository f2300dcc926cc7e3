// Web links leave the window: they open in the default browser through open_url.

import { API_ORIGIN } from '../api.js';
import { $, league, openLink } from '../ui.js';

export function wireLinks() {
  $('signup-link').href = `${API_ORIGIN}/signup`;
  $('reset-link').href = `${API_ORIGIN}/forgot-password`;
  // Any link (or anything inside one) whose address begins with "https://".
  document.addEventListener('click', (event) => {
    const target = event.target instanceof Element ? event.target : null;
    const link = target && target.closest('a[href]');
    if (!link) return;
    const href = link.getAttribute('href');
    if (!href.startsWith('https://')) return;
    event.preventDefault();
    openLink(href);
  });
  $('open-league').addEventListener('click', () => {
    const l = league();
    if (l && l.site) openLink(String(l.site));
  });
}
