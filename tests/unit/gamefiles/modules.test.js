import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

// The page loads these files as they are: every import must be a relative path to a .js file,
// and nothing may lean on Node.
test('game-file modules are plain browser modules', () => {
  const dir = fileURLToPath(new URL('../../../src/gamefiles/', import.meta.url));
  const files = readdirSync(dir).filter((f) => f.endsWith('.js'));
  assert.ok(files.length > 0);
  for (const file of files) {
    const text = readFileSync(dir + file, 'utf8');
    for (const m of text.matchAll(/^\s*(?:import|export)\b[^'"]*?from\s+['"]([^'"]+)['"]/gm)) {
      assert.match(m[1], /^\.\.?\/[\w./-]+\.js$/, `${file}: ${m[1]}`);
    }
    assert.doesNotMatch(text, /\b(require\(|process\.|Buffer\b|import\(\s*['"]node:)/, file);
  }
});
