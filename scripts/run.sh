#!/usr/bin/env bash
# Installs what Turnpost needs, builds the product and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
npm ci --no-audit --no-fund --loglevel=error
cmake --preset product >/dev/null
cmake --build --preset product -j "$(nproc)"
exec build/product/core/src/app/turnpost
