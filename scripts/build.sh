#!/usr/bin/env bash
# Configures and builds the core, the program and the tests in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -f web/package.json ]; then (cd web && npm run --silent build); fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
