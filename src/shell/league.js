// The league picker and the faded league background behind the views.

import { settings } from '../api.js';
import { $, league, currentUser } from '../ui.js';
import { pickerLabel } from './texts.js';

// Fills the picker with the user's leagues and restores the saved choice. A saved league the
// user no longer belongs to leaves the first league selected; the setting stays until the user
// picks one.
export function fillPicker(leagues, saved) {
  const pick = $('league-pick');
  pick.replaceChildren();
  for (const l of leagues) {
    const option = document.createElement('option');
    option.value = String(l.id);
    option.title = String(l.name ?? '');
    option.textContent = pickerLabel(l.name);
    pick.append(option);
  }
  if (leagues.length === 0) {
    const option = document.createElement('option');
    option.value = '';
    option.textContent = 'No league yet';
    pick.append(option);
  }
  pick.disabled = leagues.length === 0;
  $('open-league').disabled = leagues.length === 0;
  const match = saved !== undefined && leagues.some((l) => String(l.id) === String(saved));
  pick.value = match ? String(saved) : pick.options.length ? pick.options[0].value : '';
}

export function clearPicker() {
  $('league-pick').replaceChildren();
  showBackground(null);
}

// The selected league's logo, faded, or its name in large faded letters.
export function showBackground(l = league()) {
  const bg = $('league-bg');
  const text = bg.firstElementChild;
  if (l && l.logo) {
    bg.style.backgroundImage = `url("${encodeURI(String(l.logo))}")`;
    text.textContent = '';
  } else {
    bg.style.backgroundImage = '';
    text.textContent = l ? String(l.name ?? '') : '';
  }
}

// Wires the picker: a new choice is saved, shown behind the views and handed to `onChange`.
export function wirePicker(onChange) {
  $('league-pick').addEventListener('change', () => {
    if (!currentUser()) return;
    settings.set({ league: $('league-pick').value });
    showBackground();
    onChange();
  });
}
