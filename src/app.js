// The page's start: shows the running version. The views come later.
import { runningVersion } from './bridge.js';

const label = document.getElementById('version');
runningVersion().then((v) => {
  label.textContent = v || 'unknown';
});
