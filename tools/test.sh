#!/usr/bin/env bash
# Installs, builds with the sanitizers, runs every test; builds the Debian package (Release, with
# the benchmarks), runs each benchmark once briefly, checks the unpacked package; then runs each
# fuzzer for a short fixed time. Every build treats a compiler warning as an error
# (CORVAN_WERROR=OFF in the environment relaxes that for a local run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$PWD/.cache/ccache}"
werror="-DCMAKE_COMPILE_WARNING_AS_ERROR=${CORVAN_WERROR:-ON}"
free_mb() { df -Pk . | awk 'NR==2 {print int($4/1024)}'; }
step() { echo "== $1 ($(date +%H:%M:%S), ${SECONDS}s, $(free_mb) MB free)"; }
# Each build tree takes a few GB; on a machine whose disk runs low, one that no later step reads
# is removed once its step is done (CORVAN_MIN_FREE_MB sets the mark).
drop_if_low() {
  if [ "$(free_mb)" -lt "${CORVAN_MIN_FREE_MB:-12000}" ]; then
    echo "  $(free_mb) MB free: removing $1"
    rm -rf "$1"
  fi
}

step "format"
bash tools/check-format.sh
bash tools/check-file-access.sh

step "sanitizer build"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVAN_SANITIZE=ON "$werror" \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build/asan -j "$jobs"
step "tests"
(
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export QT_QPA_PLATFORM=offscreen
  cd build/asan && ctest --output-on-failure -j "$jobs" --timeout 300
)
drop_if_low build/asan

# The threaded tests (label `tsan`) again under ThreadSanitizer: only those programs and what
# they link.
step "thread sanitizer"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVAN_TSAN=ON "$werror" \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build/tsan -j "$jobs" --target tsan_tests
# Each test's ENVIRONMENT property brings the race detector's options and suppressions.
(cd build/tsan && ctest -L tsan --output-on-failure -j "$jobs" --timeout 300)
# CTest runs one test per process; what one test leaves running can race with the next only in
# a program run whole, so each program runs once more that way.
step "thread sanitizer, whole programs"
while read -r program; do
  [ -n "$program" ] || continue
  log=$(mktemp)
  start=$SECONDS
  QT_QPA_PLATFORM=offscreen CORVAN_MODULE_DIR="$PWD/build/tsan/lib/corvan" \
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/tsan.supp" \
    timeout 600 "$program" >"$log" 2>&1 || { tail -80 "$log"; echo "$(basename "$program") failed"; exit 1; }
  echo "  $(basename "$program"): $((SECONDS-start))s"
  rm -f "$log"
done < build/tsan/tsan-programs.txt
drop_if_low build/tsan

# The Release build of the package also builds the benchmarks: each runs once, briefly, so a
# benchmark that no longer builds or crashes is seen.
step "package build"
bash tools/package.sh "$werror"
deb=$(ls build/package/corvan_*.deb)
step "benchmarks"
benches=0
for b in build/package/bin/bench_*; do
  [ -x "$b" ] || continue
  log=$(mktemp)
  start=$SECONDS
  QT_QPA_PLATFORM=offscreen timeout 300 "$b" --benchmark_min_time=0.01 >"$log" 2>&1 \
    || { cat "$log"; echo "$(basename "$b") failed"; exit 1; }
  echo "  $(basename "$b"): $((SECONDS-start))s"
  rm -f "$log"
  benches=$((benches+1))
done
[ "$benches" -gt 0 ] || { echo "no benchmark was built"; exit 1; }
echo "bench: $benches ran"
step "package check"
bash tools/check-package.sh "$deb"
drop_if_low build/package

# Fuzzers: clang with libFuzzer, each for a fixed short time on its seed corpus.
step "fuzzers"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVAN_FUZZ=ON -DCORVAN_GUI=OFF "$werror" \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build/fuzz -j "$jobs"
fuzz_seconds="${CORVAN_FUZZ_SECONDS:-10}"  # CI time: 10 s for each fuzzer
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
step "done"
