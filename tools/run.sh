#!/usr/bin/env bash
# Installs what is missing, builds, prepares a demo root directory and settings store in a
# user-writable place, and starts Vetra. With no scanner attached it runs against the
# built-in simulated scanner of the configured model.
#   tools/run.sh [Vetra options]
#   tools/run.sh CorvanUtilities [option]   the service program (demo firmware in <demo>/Firmware);
#                                           without a desktop an option runs on the terminal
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
# The service program's keys: a Corvan 15/16 USB on COM3 with the demo firmware images.
if ! grep -q 'Corvan System Files' "$store"; then
  mkdir -p "$demo/Firmware" "$demo/Tables"
  cp -n utilities/demo/Firmware/* "$demo/Firmware/" 2>/dev/null || true
  d=$(printf '%s' "$demo" | sed 's/\\/\\\\/g; s/"/\\"/g')
  key='[HKEY_LOCAL_MACHINE\Software\Pellam\Corvan System Files'
  {
    printf '\r\n%s]\r\n"Model"="15USB"\r\n"ReadHeadType"=".200"\r\n' "$key"
    printf '"TransportPrinterInstalled"=dword:00000001\r\n"Port"="COM3"\r\n'
    printf '\r\n%s\\Files\\Software]\r\n' "$key"
    for v in Bed TopReadHead BottomReadHead Printer; do printf '"%s"="%s/Firmware/%s.hex"\r\n' "$v" "$d" "$v"; done
    printf '\r\n%s\\Files\\Calibration Tables]\r\n' "$key"
    # Gain tables end in ".g", conversion tables in ".c", as the table dialog's filters list them.
    printf '"ThicknessSensorConversion"="%s/Tables/Thickness.c"\r\n' "$d"
    for h in TopReadHead BottomReadHead; do
      printf '"%sGain"="%s/Tables/%s.g"\r\n"%sConversion"="%s/Tables/%s.c"\r\n' "$h" "$d" "$h" "$h" "$d" "$h"
    done
  } >> "$store"
fi
# The demo calibration tables the build made (utilities/demo/MakeDemoTables.cmake), where missing.
mkdir -p "$demo/Tables"
for f in build/release/demo/Tables/*; do
  if [ -e "$f" ] && [ ! -e "$demo/Tables/$(basename "$f")" ]; then cp "$f" "$demo/Tables/"; fi
done
export CORVAN_SETTINGS_STORE="$store"
export CORVAN_MODULE_DIR="$PWD/build/release/lib/corvan"
export CORVAN_SIMULATOR="${CORVAN_SIMULATOR:-1}"

program=Vetra
if [ "${1:-}" = CorvanUtilities ]; then
  program=CorvanUtilities
  shift
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  if [ "$program" = Vetra ]; then
    # No desktop: Vetra runs a short read verification by itself on the simulated scanner and
    # leaves its report, statistics file and pictures of its windows in the demo folder.
    # CORVAN_REPLAY=SESSION (with CORVAN_SIMULATOR=0) reads the sheets from a recorded scanner instead.
    echo "No desktop found: running the unattended demo into $demo"
    exec env QT_QPA_PLATFORM=offscreen CORVAN_UNATTENDED_DEMO="$demo" build/release/bin/Vetra "$@"
  fi
  if [ $# -gt 0 ]; then
    # An option of the service program runs on the terminal by itself: boxes and progress on
    # standard error, answers from standard input, the program's exit code.
    exec "build/release/bin/$program" "$@"
  fi
  if [ $# -eq 0 ]; then
    # No desktop and no option: the service program drives its helpers, editor and loopback tests
    # by itself on the simulated scanner and leaves pictures of its windows in the demo folder.
    echo "No desktop found: running the unattended demo into $demo"
    exec env QT_QPA_PLATFORM=offscreen CORVAN_SIMULATOR=1 CORVAN_UNATTENDED_DEMO="$demo" \
      build/release/bin/CorvanUtilities
  fi
  echo "No desktop found: starting $program under a virtual X server (xvfb-run)."
  exec xvfb-run -a "build/release/bin/$program" "$@"
fi
exec "build/release/bin/$program" "$@"
