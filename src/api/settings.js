// The user's settings: one JSON object in local storage under "turnpost", shared by every user
// of this installation. Fields (all optional): league, gameDir, nrPlayer, cars, photoBg, player.

export const SETTINGS_KEY = 'turnpost';

function isPlainObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

export function createSettings(storage) {
  // The stored object. Nothing stored, text that is not JSON, or JSON that is not an object (a
  // damaged or hand-edited entry) all read as empty settings, so the page still starts; the next
  // set() writes a good object over it.
  function get() {
    const text = storage.getItem(SETTINGS_KEY);
    if (text === null || text === undefined) return {};
    try {
      const value = JSON.parse(text);
      return isPlainObject(value) ? value : {};
    } catch {
      return {};
    }
  }

  // Replaces each top-level field named in `fields` and keeps the others. A nested object (cars)
  // is replaced whole: the caller merges it first.
  function set(fields) {
    const next = { ...get(), ...fields };
    storage.setItem(SETTINGS_KEY, JSON.stringify(next));
    return next;
  }

  return { get, set };
}
