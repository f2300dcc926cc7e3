// The test certificate authority for a test run: made once in the folder given (or a temporary
// one) by tests/pki/make-pki.sh.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const SCRIPT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../pki/make-pki.sh');

export function ensurePki(dir = fs.mkdtempSync(path.join(os.tmpdir(), 'turnpost-pki-'))) {
  execFileSync('bash', [SCRIPT, dir], { stdio: ['ignore', 'ignore', 'inherit'] });
  return { dir, ca: fs.readFileSync(path.join(dir, 'ca.pem')) };
}
