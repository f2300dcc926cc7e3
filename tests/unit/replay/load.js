// Loads the replay reader the way the page does: as a classic script that
// publishes its global.
import vm from 'node:vm';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

export function loadReader() {
  if (!globalThis.NR2003Replay) {
    const file = path.join(root, 'src/replay/rpy.js');
    vm.runInThisContext(fs.readFileSync(file, 'utf8'), { filename: file });
  }
  return globalThis.NR2003Replay;
}

// Parses with the count of the session-start search's work: the reader
// copies the count of its last search into the object it finds at the
// global NR2003ReplayWork.
export function parseCounted(R, bytes) {
  const work = {};
  globalThis.NR2003ReplayWork = work;
  try {
    return { rp: R.parse(bytes), work };
  } finally {
    delete globalThis.NR2003ReplayWork;
  }
}
