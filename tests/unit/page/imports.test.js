// The page's modules import one another without a loop, so that each one can be read, changed
// and tested on its own, with only what lies below it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const SRC = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../src');

function modules(dir, out = []) {
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) {
      if (e.name !== 'vendor') modules(p, out);
    } else if (p.endsWith('.js')) out.push(p);
  }
  return out;
}

// The relative modules a file names in its static import and export-from statements.
function importsOf(file, text) {
  const deps = [];
  const re = /^\s*(?:import|export)\s+(?:[^'";]*?\s+from\s+)?['"](\.{1,2}\/[^'"]+)['"]/gm;
  for (const m of text.matchAll(re)) deps.push(path.resolve(path.dirname(file), m[1]));
  return deps;
}

// Every loop of the graph, each as the list of modules it runs through.
function loops(graph) {
  const found = [];
  const state = new Map();
  const stack = [];
  const visit = (n) => {
    state.set(n, 'open');
    stack.push(n);
    for (const d of graph.get(n) || []) {
      if (state.get(d) === 'open') found.push([...stack.slice(stack.indexOf(d)), d]);
      else if (!state.has(d)) visit(d);
    }
    stack.pop();
    state.set(n, 'done');
  };
  for (const n of graph.keys()) if (!state.has(n)) visit(n);
  return found;
}

test('the loop finder sees a loop through three modules, and none in a chain', () => {
  const g = (edges) => new Map(Object.entries(edges));
  assert.deepEqual(loops(g({ a: ['b'], b: ['c'], c: ['a'] })), [['a', 'b', 'c', 'a']]);
  assert.deepEqual(loops(g({ a: ['b', 'c'], b: ['c'], c: [] })), []);
  assert.deepEqual(importsOf('/s/v/a.js', "import { x } from './b.js';\nexport { y } from '../c.js';\nimport './d.js';\n// from './e.js'\n"),
    ['/s/v/b.js', '/s/c.js', '/s/v/d.js']);
});

test('no module of the page imports itself through others', () => {
  const graph = new Map();
  for (const f of modules(SRC)) graph.set(f, importsOf(f, fs.readFileSync(f, 'utf8')));
  const rel = (p) => path.relative(SRC, p);
  assert.deepEqual(loops(graph).map((l) => l.map(rel).join(' -> ')), []);
});

// The views sit on top: only the page's entry module, which puts them together, reaches into
// one. What a view shares with the layers below lives below it.
test('no module below the views imports from a view', () => {
  const VIEWS = path.join(SRC, 'views') + path.sep;
  const ENTRY = path.join(SRC, 'app.js');
  const rel = (p) => path.relative(SRC, p);
  const upward = [];
  for (const f of modules(SRC)) {
    if (f.startsWith(VIEWS) || f === ENTRY) continue;
    for (const d of importsOf(f, fs.readFileSync(f, 'utf8'))) if (d.startsWith(VIEWS)) upward.push(`${rel(f)} -> ${rel(d)}`);
  }
  assert.deepEqual(upward, []);
});
