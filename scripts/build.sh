#!/usr/bin/env bash
# Configures and builds the core, the program and the tests in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
# A clone in another folder still hits the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
if [ -f web/package.json ]; then (cd web && npm run --silent build); fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRELON_CLOUD_URL_OVERRIDE=ON >/dev/null
cmake --build build
