#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12; quiet and idempotent.
set -euo pipefail
pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev ccache
      libgtest-dev libgmock-dev libbenchmark-dev
      qt6-base-dev qt6-base-dev-tools libgl-dev
      fonts-liberation xvfb xauth
      clang-format
      dpkg-dev file lintian)  # the Debian package: dependencies, strip check, lintian
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
