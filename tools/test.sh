#!/usr/bin/env bash
# Installs, builds with the sanitizers, runs every test, then runs each fuzzer for a short fixed time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$PWD/.cache/ccache}"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVAN_SANITIZE=ON \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build/asan -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
(cd build/asan && ctest --output-on-failure -j "$jobs" --timeout 300)

# Fuzzers: clang with libFuzzer, each for a fixed short time on its seed corpus.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVAN_FUZZ=ON -DCORVAN_GUI=OFF \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build/fuzz -j "$jobs"
fuzz_seconds="${CORVAN_FUZZ_SECONDS:-20}"
passed=0
for f in build/fuzz/bin/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "Fuzzing $name for ${fuzz_seconds}s"
  "$f" -max_total_time="$fuzz_seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/" "$work" >"$work.log" 2>&1 \
    || { tail -50 "$work.log"; echo "$name failed"; exit 1; }
  passed=$((passed+1))
  rm -rf "$work" "$work.log"
done
echo "fuzz: $passed passed, 0 failed"
