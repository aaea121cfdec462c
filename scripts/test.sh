#!/usr/bin/env bash
# Installs, builds and runs every test: the core's tests through CTest, then
# the front end's unit tests and the end-to-end tests in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
# The tests wait on the disk as much as on the processor: two per core.
ctest --test-dir build --output-on-failure -j "$(( $(nproc) * 2 ))"
if [ -f web/package.json ]; then
  (cd web && npm test --silent)
  (cd web && npm run --silent e2e)
fi
