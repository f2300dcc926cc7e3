// The upload card of the Tracks and Mods tabs: a picked zip, its local checks, "Upload" and
// "Cancel", the progress bar and the error line, around one chunked upload at a time. An upload
// that ends after the user picked another league (or signed out) shows nothing.

import { failureText } from '../api.js';
import { $, league, sessionNo } from '../ui.js';
import { uploadProgress } from '../rules/tracks.js';

// ids: { file, upload, cancel, progress, bar, pct, error }
export function uploadCard(ids) {
  let running = null; // the AbortController of the upload under way

  function error(text) {
    $(ids.error).textContent = text;
    $(ids.error).hidden = !text;
  }

  function progress(fraction) {
    const p = uploadProgress(fraction);
    $(ids.bar).style.width = p.width;
    $(ids.pct).textContent = p.text;
  }

  function idle() {
    $(ids.upload).disabled = false;
    $(ids.cancel).hidden = true;
    $(ids.progress).hidden = true;
  }

  // check(file) -> the text of a failed local check, or null; upload(league, file, onProgress,
  // signal) -> promise of the finish answer; finished(answer) shows it.
  async function run(check, upload, finished) {
    if (running) return;
    error('');
    const input = $(ids.file);
    const file = input.files && input.files.length ? input.files[0] : null;
    const problem = check(file);
    if (problem) {
      error(problem);
      return;
    }
    const lg = league();
    const session = sessionNo();
    const here = () => session === sessionNo() && (league() || {}).id === lg.id;
    const own = new AbortController();
    running = own;
    $(ids.upload).disabled = true;
    $(ids.cancel).hidden = false;
    $(ids.progress).hidden = false;
    progress(0);
    try {
      const answer = await upload(lg, file, progress, own.signal);
      if (here()) {
        input.value = '';
        finished(answer);
      }
    } catch (e) {
      if (!own.signal.aborted && here()) error(failureText(e));
    } finally {
      if (running === own) {
        running = null;
        idle();
      }
    }
  }

  function cancel() {
    if (running) running.abort();
  }

  // Sign-out: the upload under way is cancelled and the card looks as after a fresh load.
  function reset() {
    cancel();
    running = null;
    idle();
    error('');
    $(ids.file).value = '';
    progress(0);
  }

  return { run, cancel, reset, running: () => running !== null };
}
