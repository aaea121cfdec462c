#!/usr/bin/env bash
# Installs, builds and starts the program: a window where there is a
# display, otherwise serve mode on 127.0.0.1 (the address is printed).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Only the two programs it runs: not the tests, their fakes or the benchmarks.
scripts/build.sh tavrelon tavrelon-desktop
exec build/tavrelon "$@"
