#!/usr/bin/env bash
# Builds everything with warnings as errors and runs the whole test suite, then the
# same suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
#   tools/test.sh          both passes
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

run_pass build
if [ "${1:-}" != "--quick" ]; then
  run_pass build-asan -DPC_SANITIZE=address,undefined -DPC_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
fi
