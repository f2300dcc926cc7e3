#!/usr/bin/env bash
# Copies three.js (release 160) and its RoomEnvironment add-on from node_modules into src/vendor/.
# The add-on's bare import of 'three' becomes './three.module.js': the page's content-security
# policy forbids the inline import map a bare name would need.
set -euo pipefail
cd "$(dirname "$0")/.."
three=node_modules/three
version=$(node -p "require('./$three/package.json').version")
[ "$version" = "0.160.0" ] || { echo "vendor-three.sh: expected three 0.160.0, found $version" >&2; exit 1; }
mkdir -p src/vendor
cp "$three/build/three.module.js" src/vendor/three.module.js
sed "s#from 'three';#from './three.module.js';#" "$three/examples/jsm/environments/RoomEnvironment.js" \
  > src/vendor/RoomEnvironment.js.tmp
grep -q "from './three.module.js';" src/vendor/RoomEnvironment.js.tmp
if grep -q "from 'three'" src/vendor/RoomEnvironment.js.tmp; then
  echo "vendor-three.sh: a bare 'three' import is left in RoomEnvironment.js" >&2; exit 1
fi
mv src/vendor/RoomEnvironment.js.tmp src/vendor/RoomEnvironment.js
