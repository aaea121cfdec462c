#!/usr/bin/env bash
# Configures and builds in build/: everything (the core, the programs, the
# tests and the benchmarks), or only the targets given.
set -euo pipefail
cd "$(dirname "$0")/.."
# A clone in another folder still hits the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
if [ -f web/package.json ]; then (cd web && npm run --silent build); fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRELON_CLOUD_URL_OVERRIDE=ON >/dev/null
if (($#)); then
  cmake --build build --target "$@"
else
  cmake --build build
fi
