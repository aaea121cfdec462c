#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12
# machine. Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build ccache pkg-config git mold lld
  libssl-dev libicu-dev nlohmann-json3-dev libcurl4-openssl-dev libcpp-httplib-dev
  libbrotli-dev brotli libqrencode-dev libzip-dev libpugixml-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libcups2-dev cups-daemon cups-client cups-core-drivers
  libgtest-dev libgmock-dev googletest
  chromium chromium-headless-shell xvfb xauth libx11-dev poppler-utils webkit2gtk-driver
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
command -v node >/dev/null || { echo "Node.js 20 is required" >&2; exit 1; }

npm_ci() {  # reinstall only when the lock file changed since the last install
  local dir=$1 stamp=$1/node_modules/.lock-stamp
  if [ -f "$stamp" ] && cmp -s "$dir/package-lock.json" "$stamp"; then return; fi
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$dir/package-lock.json" "$stamp"
}
npm_ci third_party/sqlcipher
[ -f web/package.json ] && npm_ci web
exit 0
