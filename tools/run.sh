#!/usr/bin/env bash
# Installs what is missing, builds, prepares a demo root directory and settings store in a
# user-writable place, and starts Vetra. With no scanner attached it runs against the
# built-in simulated scanner of the configured model.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$PWD/.cache/ccache}"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVAN_BENCH=OFF \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build/release -j "$(nproc)"

demo="${CORVAN_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/corvan-demo}"
mkdir -p "$demo/Vetra Templates"
cp -n vetra/templates/*.tpl "$demo/Vetra Templates/" 2>/dev/null || true
store="$demo/settings.reg"
if [ ! -f "$store" ]; then
  root_escaped=$(printf '%s/' "$demo" | sed 's/\\/\\\\/g; s/"/\\"/g')
  printf '[HKEY_LOCAL_MACHINE\\Software\\Pellam]\r\n"RootDirectory"="%s"\r\n' "$root_escaped" > "$store"
fi
export CORVAN_SETTINGS_STORE="$store"
export CORVAN_MODULE_DIR="$PWD/build/release/lib/corvan"
export CORVAN_SIMULATOR="${CORVAN_SIMULATOR:-1}"

if [ ! -x build/release/bin/Vetra ]; then
  echo "Vetra is not built yet; the libraries and tests are. Run tools/test.sh for the test suite."
  exit 0
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # No desktop: Vetra runs a short read verification by itself on the simulated scanner and
  # leaves its report, statistics file and pictures of its windows in the demo folder.
  echo "No desktop found: running the unattended demo into $demo"
  exec env QT_QPA_PLATFORM=offscreen CORVAN_SIMULATOR=1 VETRA_UNATTENDED_DEMO="$demo" build/release/bin/Vetra "$@"
fi
exec build/release/bin/Vetra "$@"
