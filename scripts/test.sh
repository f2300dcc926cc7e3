#!/usr/bin/env bash
# Builds Turnpost in every build kind and runs every test:
#   core tests (GoogleTest through CTest) in the test build and under ASan+UBSan,
#   the page's unit tests (node's test runner),
#   browser tests and end-to-end tests of the real application under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
npm ci --no-audit --no-fund --loglevel=error

jobs=$(nproc)
step() { printf '\n==== %s\n' "$*"; }

step "product build"
cmake --preset product >/dev/null
cmake --build --preset product -j "$jobs"

step "test build"
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
bash tests/pki/make-pki.sh build/test/test-pki

step "sanitizer build"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
bash tests/pki/make-pki.sh build/sanitize/test-pki

step "core tests (test build)"
ctest --preset test

step "core tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
ctest --preset sanitize

step "Windows layers (mingw-w64 cross build, tests under Wine)"
bash scripts/test-windows.sh "$jobs"

step "page unit tests"
node --test --test-concurrency="$jobs" tests/unit/

if compgen -G "tests/browser/*" >/dev/null; then
  step "browser tests"
  node --test --test-concurrency=1 tests/browser/
fi

if compgen -G "tests/e2e/*.test.js" >/dev/null || compgen -G "tests/e2e/*/*.test.js" >/dev/null; then
  step "end-to-end tests of the application"
  TURNPOST_BUILD=build/test node --test --test-concurrency=1 tests/e2e/
  step "end-to-end tests of the application (AddressSanitizer + UndefinedBehaviorSanitizer)"
  TURNPOST_BUILD=build/sanitize node --test --test-concurrency=1 tests/e2e/
fi
