#!/usr/bin/env bash
# The CI script. Passes, each named as it starts and summed up at the end (tests
# passed, time), then one verdict:
#   layers    includes and links point down the program's layers only
#   plain     everything built with warnings as errors, the whole test suite
#   package   the Debian package of that build: built, listed, its programs run
#   asan      the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan      the threaded simulated radio library and the live view, ThreadSanitizer
#   fuzz      each libFuzzer harness for a short while (when clang++ is installed)
#   windows   the MinGW-w64 cross build, its tests and the program under Wine, its .zip
# A failed pass does not stop the later ones; the exit status is 1 if any failed.
#   tools/test.sh               every pass (CI)
#   tools/test.sh --no-windows  every pass but windows (no MinGW-w64 or Wine needed)
#   tools/test.sh --quick       layers, plain and package only
#   tools/test.sh -j N          N jobs for builds and tests (default: the core count)
# Missing Debian packages are installed first (tools/install-deps.sh says which).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  sed -n 's/^#   \(tools\/test\.sh.*\)/\1/p' "$0" >&2
  exit 2
}

jobs=$(nproc 2>/dev/null || echo 2)
quick=0
windows=1
while [ $# -gt 0 ]; do
  case $1 in
    -j) [ $# -ge 2 ] || usage; jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --quick) quick=1; shift ;;
    --no-windows) windows=0; shift ;;
    *) usage ;;
  esac
done
case $jobs in '' | *[!0-9]* | 0) echo "-j takes a positive whole number, not '$jobs'" >&2; exit 2 ;; esac
[ $quick -eq 1 ] && windows=0

if [ $windows -eq 1 ]; then tools/install-deps.sh --windows; else tools/install-deps.sh; fi
echo "Jobs: $jobs"

# Each pass writes "passed total" lines to its tally; the summary adds them up.
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
pass_name=
tally() { echo "$1 $2" >>"$results/$pass_name.tally"; }

# cmake's configure and build output goes to a log in the build directory, shown
# whole when the step fails.
configure() {
  local dir=$1; shift
  mkdir -p "$dir"
  cmake -S . -B "$dir" -DPC_WERROR=ON "$@" >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log"; echo "configure of $dir failed" >&2; return 1; }
}
build() {
  local dir=$1; shift
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  echo "Building $dir${1:+ (${*})}"
  cmake --build "$dir" -j "$jobs" "${targets[@]}" >"$dir/build.log" 2>&1 ||
    { cat "$dir/build.log"; echo "build of $dir failed" >&2; return 1; }
}

# ctest's own lines stay (failures with their output); its closing count goes to
# the tally.
run_ctest() {
  local dir=$1 log=$results/ctest.log status=0
  (cd "$dir" && ctest --output-on-failure -j "$jobs") 2>&1 | tee "$log" || status=$?
  local line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -n "$line" ]; then
    local failed total
    failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    tally $((total - failed)) "$total"
  else
    tally 0 1
  fi
  return $status
}

# A GoogleTest binary run directly: its count of tests run and failed.
run_gtest() {
  local log=$results/gtest.log status=0
  "$@" --gtest_brief=1 2>&1 | tee "$log" || status=$?
  local total failed
  total=$(sed -nE 's/^\[==========\] ([0-9]+) tests? from .* ran\..*/\1/p' "$log" | tail -n 1)
  failed=$(sed -nE 's/^\[  FAILED  \] ([0-9]+) tests?, listed below.*/\1/p' "$log" | tail -n 1)
  if [ -n "$total" ]; then
    tally $((total - ${failed:-0})) "$total"
  else
    tally 0 1  # ended before its summary
    status=1
  fi
  return $status
}

# One check of the script's own (a process test, a harness, a program run): one test.
check() {
  local what=$1; shift
  if "$@"; then
    tally 1 1
  else
    local status=$?
    tally 0 1
    echo "FAILED: $what (status $status)" >&2
    return 1
  fi
}

layers_pass() {
  check "tools/check-layers.py" python3 -B tools/check-layers.py
}

plain_pass() {
  configure build
  # The Python that CMake found for the process tests and the plot (tools/TestPython.cmake).
  grep -h -e 'Python for the process tests' build/configure.log | sed 's/^-- //' || true
  build build
  run_ctest build
}

# The .deb of the plain build: its control data (the declared library dependencies,
# cpp-httplib's among them) and files listed, then both programs run from an
# unpacked copy.
package_pass() {
  rm -rf build/packages
  echo "cpack -G DEB in build"
  (cd build && cpack -G DEB) >build/cpack.log 2>&1 ||
    { cat build/cpack.log; echo "cpack -G DEB failed" >&2; return 1; }
  local deb
  deb=$(ls build/packages/positioncontrol_*_amd64.deb)
  echo "$deb"
  dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Architecture|Depends):'
  dpkg-deb --contents "$deb" | awk '{print $NF}'
  local root=$results/unpacked
  dpkg-deb -x "$deb" "$root"
  local failed=0
  check "libcpp-httplib among the declared dependencies" \
    sh -c "dpkg-deb --field '$deb' Depends | grep -q libcpp-httplib" || failed=1
  check "unpacked positioncontrol --version" "$root/usr/bin/positioncontrol" --version || failed=1
  check "unpacked arena-sim --help" sh -c "'$root/usr/bin/arena-sim' --help >/dev/null" || failed=1
  check "unpacked arena-sim --version" "$root/usr/bin/arena-sim" --version || failed=1
  check "the copyright file in the package" test -s "$root/usr/share/doc/positioncontrol/copyright" || failed=1
  check "the README's docs/ beside it" test -s "$root/usr/share/doc/positioncontrol/docs/positioncontrol.md" ||
    failed=1
  # plot-run.py from there draws a run folder of two telemetry rows.
  local run=$results/plot-run
  mkdir -p "$run"
  printf '%s\n' "time_s,frame,address,state,x_px,y_px,target,target_x_px,target_y_px,dist_px,left,right" \
    "0.0,1,3456,driving,200,175,0,225,175,25,40,40" "1.0,31,3456,driving,230,175,1,425,175,195,40,40" \
    >"$run/telemetry.csv"
  check "unpacked plot-run.py draws a run" sh -c "'$root/usr/bin/plot-run.py' '$run' && test -s '$run/run-plot.png'" ||
    failed=1
  return $failed
}

asan_pass() {
  configure build-asan -DPC_SANITIZE=address,undefined -DPC_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
  build build-asan
  run_ctest build-asan
}

# The simulated radio library is the one part with a thread of its own (its update
# cycle beside the program's thread); its tests and the radio round trip run under
# ThreadSanitizer. Only those binaries are built.
tsan_pass() {
  local dir=build-tsan failed=0
  configure "$dir" -DPC_SANITIZE=thread -DPC_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
  build "$dir" robot_radio_tests sim_link_test arena-sim positioncontrol shell_tests
  run_gtest "$dir/tests/robot/robot_radio_tests" || failed=1
  run_gtest "$dir/tests/sim/sim_link_test" || failed=1
  # The MQTT client's thread hands messages to and from the main loop through bounded
  # queues: the queues' own tests, the client's own against a minimal broker, and the
  # two-arena run (when mosquitto and paho are there), whose programs end with a
  # status the test refuses on a race report.
  run_gtest "$dir/tests/shell/shell_tests" --gtest_filter='BoundedQueue*:BoundedRing*:MqttClient*:MqttReconnect*' || failed=1
  if [ -x /usr/sbin/mosquitto ] && /usr/bin/python3 -c "import paho.mqtt.client" 2>/dev/null; then
    check "mqtt_arenas.py under ThreadSanitizer" sh -c \
      "TSAN_OPTIONS=halt_on_error=1 unshare -n sh -c 'ip link set lo up && exec \"\$@\"' sh \
         /usr/bin/python3 -B tests/program/mqtt_arenas.py --simulator '$dir/sim/arena-sim' \
         --program '$dir/app/positioncontrol' --tools tools" || failed=1
  fi
  # arena-sim's live view serves from threads of its own, which read the snapshot the
  # loop publishes: its browser test with this build's arena-sim, which a race report
  # ends with a status the test refuses. 77: skipped for want of Chromium.
  check "live_view_test.py under ThreadSanitizer" sh -c \
    "TSAN_OPTIONS=halt_on_error=1 python3 -B tests/program/live_view_test.py \
       --simulator '$dir/sim/arena-sim' --program '$dir/app/positioncontrol' || [ \$? -eq 77 ]" ||
    failed=1
  return $failed
}

# Each harness runs from its seeds in tests/fuzz/corpus (and what earlier runs found,
# kept in the build directory). A crash, a sanitizer report, a failed check in a
# harness or a process past 256 MB resident fails the pass; the input that did it
# is written to build-fuzz/fuzz-artifacts/.
fuzz_seconds=20
fuzz_harness() {
  local dir=$1 name=$2; shift 2
  mkdir -p "$dir/fuzz-corpus/$name"
  echo "Fuzzing $name for ${fuzz_seconds} s"
  "$dir/tests/fuzz/${name}_fuzzer" -max_total_time="$fuzz_seconds" -rss_limit_mb=256 \
    -print_final_stats=1 -artifact_prefix="$dir/fuzz-artifacts/" "$@" \
    "$dir/fuzz-corpus/$name" "tests/fuzz/corpus/$name" 2>"$dir/fuzz-$name.log" ||
    { tail -n 40 "$dir/fuzz-$name.log"; return 1; }
  grep -E '^stat::number_of_executed_units' "$dir/fuzz-$name.log" || true
}
fuzz_pass() {
  local dir=build-fuzz failed=0
  CC=clang CXX=clang++ configure "$dir" -DPC_BUILD_FUZZERS=ON -DPC_BUILD_BENCHMARKS=OFF
  build "$dir" tracking_stream_fuzzer radio_datagram_fuzzer
  mkdir -p "$dir/fuzz-artifacts"
  # Long enough for lines past the reader's bounds (64 fields, 4096 bytes).
  check "fuzzing tracking_stream" fuzz_harness "$dir" tracking_stream \
    -max_len=16384 -dict=tests/fuzz/tracking_stream.dict || failed=1
  # Past the 512-byte receive buffer.
  check "fuzzing radio_datagram" fuzz_harness "$dir" radio_datagram -max_len=600 || failed=1
  return $failed
}

# The Windows build: cross-compiled with MinGW-w64, its tests run by ctest through
# Wine (the toolchain file's emulator), then the Windows program end to end under
# Wine against the plain pass's arena-sim over loopback, then its .zip, listed, and
# the program run from an unpacked copy. Tests that need POSIX calls are left out of
# this build (see tests/CMakeLists.txt).
windows_pass() {
  local dir=build-win failed=0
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
  configure "$dir" -DCMAKE_TOOLCHAIN_FILE=tools/mingw-w64-x86_64.cmake
  build "$dir"
  run_ctest "$dir" || failed=1
  check "end_to_end.py with the Windows program under Wine" python3 -B tests/program/end_to_end.py \
    --emulator wine --program "$dir/app/positioncontrol.exe" --simulator build/sim/arena-sim || failed=1
  rm -rf "$dir/packages"
  echo "cpack -G ZIP in $dir"
  (cd "$dir" && cpack -G ZIP) >"$dir/cpack.log" 2>&1 ||
    { cat "$dir/cpack.log"; echo "cpack -G ZIP failed" >&2; return 1; }
  local zip root=$results/unpacked-win
  zip=$(ls "$dir"/packages/positioncontrol-*-win64.zip)
  echo "$zip"
  python3 -m zipfile -l "$zip" | awk 'NR > 1 {print $1}'
  python3 -m zipfile -e "$zip" "$root"
  check "unpacked positioncontrol.exe --version under Wine" \
    env WINEDEBUG=-all wine "$(ls "$root"/*/bin/positioncontrol.exe)" --version || failed=1
  return $failed
}

passes=(layers plain package)
skipped=()
if [ $quick -eq 1 ]; then
  skipped+=("asan, tsan, fuzz and windows skipped (--quick)")
else
  passes+=(asan tsan)
  if command -v clang++ >/dev/null 2>&1; then
    passes+=(fuzz)
  else
    skipped+=("fuzz     skipped (clang++ not found)")
  fi
  if [ $windows -eq 1 ]; then
    passes+=(windows)
  else
    skipped+=("windows  skipped (--no-windows)")
  fi
fi

summary=()
failed_passes=()
started=$SECONDS
for i in "${!passes[@]}"; do
  pass_name=${passes[$i]}
  echo
  echo "==== pass $((i + 1))/${#passes[@]}: $pass_name ===="
  began=$SECONDS
  # set -e holds inside the pass only where its status is not tested, hence no ||.
  set +e
  (set -e; "${pass_name}_pass")
  status=$?
  set -e
  took=$((SECONDS - began))
  passed=0 total=0
  if [ -f "$results/$pass_name.tally" ]; then
    while read -r p t; do passed=$((passed + p)); total=$((total + t)); done <"$results/$pass_name.tally"
  fi
  verdict=ok
  if [ $status -ne 0 ] || [ $passed -ne $total ]; then
    verdict=FAILED
    failed_passes+=("$pass_name")
  fi
  summary+=("$(printf '%-8s %-6s %4d of %4d tests passed  %3d min %02d s' \
    "$pass_name" "$verdict" "$passed" "$total" $((took / 60)) $((took % 60)))")
  echo "==== $pass_name: $verdict ===="
done

took=$((SECONDS - started))
echo
echo "==== summary ===="
printf '%s\n' "${summary[@]}"
[ ${#skipped[@]} -eq 0 ] || printf '%s\n' "${skipped[@]}"
if [ ${#failed_passes[@]} -eq 0 ]; then
  printf 'PASSED: all %d passes in %d min %02d s\n' "${#passes[@]}" $((took / 60)) $((took % 60))
else
  printf 'FAILED: %s (%d of %d passes) in %d min %02d s\n' "${failed_passes[*]}" \
    "${#failed_passes[@]}" "${#passes[@]}" $((took / 60)) $((took % 60))
  exit 1
fi
