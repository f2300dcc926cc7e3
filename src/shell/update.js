// The update bar: the offer of a newer release, its download progress and failure.

import { checkUpdate, installUpdate } from '../api.js';
import { $ } from '../ui.js';
import { updateOfferText, updateProgressText, updateFailedText, UPDATE_NONE_NOW } from './texts.js';

function buttons(enabled) {
  $('update-later').disabled = !enabled;
  $('update-now').disabled = !enabled;
}

// Asks once for a newer release; a failure (offline, host unreachable) shows nothing.
export async function startUpdateCheck() {
  $('update-later').addEventListener('click', () => {
    $('update-bar').hidden = true;
  });
  $('update-now').addEventListener('click', install);
  let offer = null;
  try {
    offer = await checkUpdate();
  } catch {
    return;
  }
  if (!offer) return;
  $('update-text').textContent = updateOfferText(offer);
  buttons(true);
  $('update-bar').hidden = false;
}

async function install() {
  buttons(false);
  try {
    await installUpdate((p) => {
      $('update-text').textContent = updateProgressText(p);
    });
    // The program ends when the installer starts; coming back means the release went away
    // between the offer and the install.
    $('update-text').textContent = UPDATE_NONE_NOW;
    $('update-later').disabled = false;
  } catch (e) {
    $('update-text').textContent = updateFailedText(e);
    buttons(true);
  }
}
