#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
#   tools/install-deps.sh            the native build
#   tools/install-deps.sh --windows  also the Windows cross build and Wine
set -euo pipefail
# python3 runs the end-to-end test and the measurement tool. The live views are
# served by cpp-httplib (found through pkgconf), and their test looks at the page in
# headless Chromium.
packages=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev python3 libcpp-httplib-dev pkgconf chromium)
# cpack -G DEB declares the package's library dependencies with dpkg-shlibdeps (from
# dpkg-dev), which finds the binaries with file.
packages+=(dpkg-dev file)
# positioncontrol --mqtt: libmosquitto (found through pkgconf) and nlohmann-json; its process test runs
# Debian's mosquitto broker, and tools/arena-monitor.py and tools/mqtt-waypoints.py
# use python3-paho-mqtt.
packages+=(libmosquitto-dev pkgconf nlohmann-json3-dev mosquitto python3-paho-mqtt)
# tools/plot-run.py draws a run with matplotlib.
packages+=(python3-matplotlib)
# Where clang is installed, tools/test.sh runs the fuzz harnesses: their runtime
# (libFuzzer and the sanitizers for clang) is a package of its own.
command -v clang++ >/dev/null 2>&1 && packages+=(libclang-rt-dev)
# The Windows pass of tools/test.sh: the MinGW-w64 compiler with the POSIX thread
# model (std::thread), Wine to run its programs, and the GoogleTest sources, built
# for the target.
[ "${1:-}" = "--windows" ] && packages+=(g++-mingw-w64-x86-64-posix wine wine64 googletest)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "Debian packages needed: ${packages[*]} (all installed)"
  exit 0
fi
echo "Debian packages needed: ${packages[*]}"
echo "Installing the missing ones with apt-get: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
