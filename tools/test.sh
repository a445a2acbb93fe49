#!/usr/bin/env bash
# Builds everything with warnings as errors and runs the whole test suite, then the
# same suite again under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# tests of the threaded simulated radio library under ThreadSanitizer, then, when
# clang++ is installed, runs each libFuzzer harness for a short while, then builds
# for 64-bit Windows with MinGW-w64 and runs the Windows tests and the Windows
# program under Wine.
#   tools/test.sh          all passes
#   tools/test.sh --quick  the plain pass only
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

run_pass() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DPC_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

# The simulated radio library is the one part with a thread of its own (its update
# cycle beside the program's thread); its tests and the radio round trip run under
# ThreadSanitizer. Only those binaries are built.
tsan_pass() {
  local dir=build-tsan
  cmake -S . -B "$dir" -DPC_WERROR=ON -DPC_SANITIZE=thread -DPC_BUILD_BENCHMARKS=OFF \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$dir" -j "$jobs" --target robot_radio_tests sim_link_test
  "$dir/tests/robot/robot_radio_tests" --gtest_brief=1
  "$dir/tests/sim/sim_link_test" --gtest_brief=1
  # arena-sim's live view serves from threads of its own, which read the snapshot the
  # loop publishes: its browser test with this build's arena-sim, which a race report
  # ends with a status the test refuses. 77: skipped for want of Chromium.
  cmake --build "$dir" -j "$jobs" --target arena-sim positioncontrol
  TSAN_OPTIONS=halt_on_error=1 python3 -B tests/program/live_view_test.py \
    --simulator "$dir/sim/arena-sim" --program "$dir/app/positioncontrol" || [ $? -eq 77 ]
}

# Each harness runs from its seeds in tests/fuzz/corpus (and what earlier runs found,
# kept in the build directory). A crash, a sanitizer report, a failed check in a
# harness or a process past 256 MB resident fails the script; the input that did it
# is written to build-fuzz/fuzz-artifacts/.
fuzz_seconds=20
fuzz_pass() {
  local dir=build-fuzz
  CC=clang CXX=clang++ cmake -S . -B "$dir" -DPC_WERROR=ON -DPC_BUILD_FUZZERS=ON \
    -DPC_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$dir" -j "$jobs" --target tracking_stream_fuzzer radio_datagram_fuzzer
  mkdir -p "$dir/fuzz-artifacts"
  local name extra
  for name in tracking_stream radio_datagram; do
    case $name in
      # Long enough for lines past the reader's bounds (64 fields, 4096 bytes).
      tracking_stream) extra=(-max_len=16384 -dict=tests/fuzz/tracking_stream.dict) ;;
      # Past the 512-byte receive buffer.
      radio_datagram) extra=(-max_len=600) ;;
    esac
    mkdir -p "$dir/fuzz-corpus/$name"
    echo "Fuzzing $name for ${fuzz_seconds} s"
    "$dir/tests/fuzz/${name}_fuzzer" -max_total_time="$fuzz_seconds" -rss_limit_mb=256 \
      -print_final_stats=1 -artifact_prefix="$dir/fuzz-artifacts/" "${extra[@]}" \
      "$dir/fuzz-corpus/$name" "tests/fuzz/corpus/$name" 2>"$dir/fuzz-$name.log" ||
      { tail -n 40 "$dir/fuzz-$name.log"; echo "Fuzzing $name failed" >&2; return 1; }
    grep -E '^stat::number_of_executed_units' "$dir/fuzz-$name.log" || true
  done
}

# The Windows build: cross-compiled with MinGW-w64, its tests run by ctest through
# Wine (the toolchain file's emulator), then the Windows program end to end under
# Wine against the plain pass's arena-sim over loopback. Tests that need POSIX calls
# are left out of this build (see tests/CMakeLists.txt).
windows_pass() {
  local dir=build-win
  tools/install-deps.sh --windows
  # A fresh Wine prefix takes several seconds to create; it is made here once, so the
  # tests that ctest starts side by side do not race to create it, and their time
  # bounds do not include it.
  # Its output (a note on the 32-bit part that a 64-bit-only Wine lacks) is kept in
  # a log and shown when the preparation fails.
  echo "Preparing the Wine prefix"
  mkdir -p "$dir"
  WINEDEBUG=-all timeout 300 wineboot --init >"$dir/wineboot.log" 2>&1 ||
    { cat "$dir/wineboot.log"; echo "Wine prefix preparation failed" >&2; return 1; }
  timeout 120 wineserver -w || true
  cmake -S . -B "$dir" -DPC_WERROR=ON -DCMAKE_TOOLCHAIN_FILE=tools/mingw-w64-x86_64.cmake >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
  python3 -B tests/program/end_to_end.py --emulator wine \
    --program "$dir/app/positioncontrol.exe" --simulator build/sim/arena-sim
}

# Includes and links point down the program's layers only.
python3 -B tools/check-layers.py
run_pass build
if [ "${1:-}" != "--quick" ]; then
  run_pass build-asan -DPC_SANITIZE=address,undefined -DPC_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
  tsan_pass
  if command -v clang++ >/dev/null 2>&1; then
    fuzz_pass
  else
    echo "clang++ not found: the fuzz harnesses are not run"
  fi
  windows_pass
fi
