#!/usr/bin/env bash
# Builds positioncontrol and the arena simulator, starts the simulator in the
# background and positioncontrol in the foreground. Type the robot address the
# command prints; q ends the run (Ctrl-C too). The simulator is then stopped, and
# its verdict and the picture of the robot's path are shown.
#
#   tools/run-demo.sh                  default arena
#   tools/run-demo.sh --realistic      further arena-sim options are passed on
#
# Outputs go to build-demo/: arena-sim.log, arena-trace.csv, arena-trace.svg.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
build="$repo/build-demo"
tracking_port=3000   # the program's tracking port is a constant
radio_port=3001

tools/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B "$build" -DPC_BUILD_TESTS=OFF -DPC_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target positioncontrol arena-sim

program="$build/shell/positioncontrol"
simulator="$build/sim/arena-sim"
log="$build/arena-sim.log"
trace="$build/arena-trace.csv"
svg="$build/arena-trace.svg"

# Something already answering on 3000 would receive nothing from us but would feed
# the program its own tracking data.
if (exec 3<>"/dev/tcp/127.0.0.1/$tracking_port") 2>/dev/null; then
  echo "Port $tracking_port on 127.0.0.1 is already in use (another tracking server or arena-sim?)." >&2
  echo "positioncontrol always connects to port $tracking_port; stop that program and run this again." >&2
  exit 1
fi

# setsid: the simulator gets its own session, so Ctrl-C at the terminal reaches only
# positioncontrol, which then stops the robot through the still-running simulator.
setsid "$simulator" --port "$tracking_port" --radio-port "$radio_port" \
  --trace "$trace" --svg "$svg" "$@" </dev/null >"$log" 2>&1 &
sim_pid=$!

stop_simulator() {
  if kill -0 "$sim_pid" 2>/dev/null; then
    kill -INT "$sim_pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
      kill -0 "$sim_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$sim_pid" 2>/dev/null || true
  fi
  wait "$sim_pid" 2>/dev/null || true
}
trap stop_simulator EXIT

# The simulator names each robot's radio address once it listens.
address=""
for _ in $(seq 1 100); do
  address=$(sed -n 's/^radio address \([0-9][0-9]*\).*/\1/p' "$log" | head -n 1)
  [ -n "$address" ] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "arena-sim did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$address" ]; then
  echo "arena-sim printed no radio address within 10 s; see $log" >&2
  exit 1
fi

echo "Robot radio address: $address"
echo "(type it at the prompt; q ends the run, the space bar identifies the robot again)"

# A trap with a handler (not an ignore, which the program would inherit) lets the
# script outlive Ctrl-C and clean up after positioncontrol has stopped the robot.
trap 'true' INT
set +e
ARENA_SIM_RADIO_PORT="$radio_port" "$program"
status=$?
set -e
trap - INT

stop_simulator
trap - EXIT
echo
echo "positioncontrol exit status: $status"
echo "Simulator verdict:"
grep -v '^radio address ' "$log" || true
echo "Picture of the run: $svg"
