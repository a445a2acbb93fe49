#!/usr/bin/env bash
# Builds positioncontrol and the arena simulator, starts the simulator in the
# background and positioncontrol in the foreground. Type the robot address the
# command prints; q ends the run (Ctrl-C too, a clean stop). The simulator is then
# stopped, and its verdict and the files of the run are shown.
#
#   tools/run-demo.sh                  default arena
#   tools/run-demo.sh --realistic      further arena-sim options are passed on
#   tools/run-demo.sh --view-port 8090 the live view on another port (--no-view: none)
#   tools/run-demo.sh --robots 3       three robots, all driven by one positioncontrol:
#                                      type the addresses in the order printed
#   tools/run-demo.sh --auto [SECONDS] no keyboard: the script types the address,
#                                      lets the robot drive SECONDS (default 40,
#                                      60 with several robots), then types q;
#                                      arena-sim gets --expect-laps 1 unless the
#                                      options give their own
#   tools/run-demo.sh --help           this text
#
# The script's own options (--auto [SECONDS], --help) may stand anywhere among
# arena-sim's, in any order (tools/run-demo.sh --robots 3 --auto 20 --realistic);
# every other option goes to arena-sim (build-demo/sim/arena-sim --help lists them).
#
# Each run writes into its own folder build-demo/runs/YYYYMMDD-HHMMSS/ (build-demo/
# runs/latest points to the newest): arena-sim.log, arena-trace.csv, arena-trace.svg,
# telemetry.csv (positioncontrol --telemetry) and run-plot.png, drawn at the end by
# tools/plot-run.py (needs python3-matplotlib).
#
# Exit status: 0 when positioncontrol ended with 0 (or was stopped with Ctrl-C,
# its status 130) and arena-sim's verdict was met; 1 otherwise (positioncontrol's exit status not 0, arena-sim's verdict not met,
# which is its exit status 3 with --expect-laps, or arena-sim failing), said in one
# line; 1 also when the demo cannot start.
#
# RUN_DEMO_BUILD_DIR=DIR skips installing and building and runs the binaries already
# built in DIR (DIR/app/positioncontrol, DIR/sim/arena-sim); the runs then go to
# DIR/runs/.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
tracking_port=3000   # the program's tracking port is a constant
radio_port=3001

usage() {
  sed -n '2,/^# Each run writes/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
}

# The script's own options, wherever they stand; the rest go to arena-sim in their order.
auto=0
auto_seconds=40
auto_given=0
sim_options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --help|-h) usage; exit 0 ;;
    --auto=*)
      auto=1
      auto_seconds=${1#--auto=}
      auto_given=1
      if ! [[ "$auto_seconds" =~ ^[0-9]+$ ]]; then
        echo "--auto takes a whole number of seconds, not \"$auto_seconds\"" >&2
        exit 1
      fi
      shift ;;
    --auto)
      auto=1
      shift
      if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
        auto_seconds=$1
        auto_given=1
        shift
      fi ;;
    *) sim_options+=("$1"); shift ;;
  esac
done
# --robots N goes to both programs: arena-sim simulates N robots, positioncontrol
# drives them all (it is not given the option for one robot, so a bare run stays as
# it always was).
robots=1
previous=""
for option in "${sim_options[@]+"${sim_options[@]}"}"; do
  case "$option" in --robots=*) robots=${option#--robots=} ;; esac
  [ "$previous" = "--robots" ] && robots=$option
  previous=$option
done
if ! [[ "$robots" =~ ^[1-9][0-9]*$ ]]; then
  echo "--robots needs a robot count 1 .. 100, not \"$robots\"" >&2
  exit 1
fi
program_options=()
[ "$robots" = 1 ] || program_options=(--robots "$robots")
if [ "$auto" = 1 ] && [ "$auto_given" = 0 ] && [ "$robots" != 1 ]; then
  auto_seconds=60
fi
if [ "$auto" = 1 ]; then
  expect_given=0
  for option in "${sim_options[@]+"${sim_options[@]}"}"; do
    case "$option" in --expect-laps|--expect-laps=*) expect_given=1 ;; esac
  done
  [ "$expect_given" = 1 ] || sim_options+=(--expect-laps 1)
fi

if [ -n "${RUN_DEMO_BUILD_DIR:-}" ]; then
  build=$(cd "$RUN_DEMO_BUILD_DIR" && pwd)
else
  build="$repo/build-demo"
  tools/install-deps.sh
  jobs=$(nproc 2>/dev/null || echo 2)
  [ "$jobs" -gt 8 ] && jobs=8
  cmake -S . -B "$build" -DPC_BUILD_TESTS=OFF -DPC_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$build" -j "$jobs" --target positioncontrol arena-sim
fi

program="$build/app/positioncontrol"
simulator="$build/sim/arena-sim"
for binary in "$program" "$simulator"; do
  if [ ! -x "$binary" ]; then
    echo "$binary is missing; build it first (or leave RUN_DEMO_BUILD_DIR unset)." >&2
    exit 1
  fi
done

# Something already answering on 3000 would receive nothing from us but would feed
# the program its own tracking data.
if (exec 3<>"/dev/tcp/127.0.0.1/$tracking_port") 2>/dev/null; then
  echo "Port $tracking_port on 127.0.0.1 is already in use (another tracking server or arena-sim?)." >&2
  echo "positioncontrol always connects to port $tracking_port; stop that program and run this again." >&2
  exit 1
fi

# The run's own folder: the start time, with a suffix when two runs start in the
# same second.
runs="$build/runs"
mkdir -p "$runs"
stamp=$(date +%Y%m%d-%H%M%S)
name=$stamp
n=1
until mkdir "$runs/$name" 2>/dev/null; do
  n=$((n + 1))
  name="$stamp-$n"
  [ "$n" -lt 100 ] || { echo "cannot create a run folder in $runs" >&2; exit 1; }
done
run="$runs/$name"
ln -sfn "$name" "$runs/latest"
log="$run/arena-sim.log"
trace="$run/arena-trace.csv"
svg="$run/arena-trace.svg"
telemetry="$run/telemetry.csv"
plot="$run/run-plot.png"
program_options+=(--telemetry "$telemetry")

# setsid: the simulator gets its own session, so Ctrl-C at the terminal reaches only
# positioncontrol, which then stops the robot through the still-running simulator.
setsid "$simulator" --port "$tracking_port" --radio-port "$radio_port" \
  --trace "$trace" --svg "$svg" "${sim_options[@]+"${sim_options[@]}"}" </dev/null >"$log" 2>&1 &
sim_pid=$!
sim_status=""

stop_simulator() {
  [ -z "$sim_status" ] || return 0
  if kill -0 "$sim_pid" 2>/dev/null; then
    kill -INT "$sim_pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
      kill -0 "$sim_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$sim_pid" 2>/dev/null || true
  fi
  sim_status=0
  wait "$sim_pid" 2>/dev/null || sim_status=$?
}
trap stop_simulator EXIT

# The simulator names each robot's radio address once it listens.
address=""
addresses=()
for _ in $(seq 1 100); do
  mapfile -t addresses < <(sed -n 's/^radio address \([0-9][0-9]*\).*/\1/p' "$log")
  if [ "${#addresses[@]}" -ge "$robots" ]; then
    address=${addresses[0]}
    break
  fi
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

if [ "$robots" = 1 ]; then
  echo "Robot radio address: $address"
else
  echo "Robot radio addresses, one per prompt: ${addresses[*]}"
fi
# arena-sim names its live view's address before the robots, or says why it has none.
view=$(sed -n 's/^live view on \(http:[^ ]*\)$/\1/p' "$log" | head -n 1)
if [ -n "$view" ]; then
  echo "Live view: $view (open it in a browser to watch the run)"
else
  grep -e "running without the live view" "$log" || true
fi
if [ "$auto" = 1 ]; then
  echo "(typed by the script; the robot drives for $auto_seconds s, then q; Ctrl-C ends earlier)"
else
  echo "(type it at the prompt; q ends the run, the space bar identifies the robot again)"
fi

# In --auto mode the program reads the address and, after the drive, q from a
# process that types them. Its sleep is ended with it when the program ends first.
auto_keys() {
  local sleeper
  # Ctrl-C is for positioncontrol: the keys stay open until it has stopped the robot.
  trap '' INT
  trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
  printf '%s\n' "${addresses[@]}"
  sleep "$auto_seconds" &
  sleeper=$!
  wait "$sleeper"
  printf 'q'
}

# A trap with a handler (not an ignore, which the program would inherit) lets the
# script outlive Ctrl-C and clean up after positioncontrol has stopped the robot.
interrupted=0
trap 'interrupted=1' INT
set +e
if [ "$auto" = 1 ]; then
  exec {keys}< <(auto_keys)
  keys_pid=$!
  ARENA_SIM_RADIO_PORT="$radio_port" "$program" "${program_options[@]+"${program_options[@]}"}" <&"$keys" {keys}<&-
  status=$?
  exec {keys}<&-
  kill -TERM "$keys_pid" 2>/dev/null
else
  ARENA_SIM_RADIO_PORT="$radio_port" "$program" "${program_options[@]+"${program_options[@]}"}"
  status=$?
fi
set -e
trap - INT

stop_simulator
trap - EXIT
# plot-run.py finds a Python with matplotlib itself and names the one that drew.
plot_said=""
if [ -s "$telemetry" ]; then
  plot_said=$("$repo/tools/plot-run.py" "$run" 2>&1) || true
fi
unknown_line="commands for unknown robot address"
echo
if [ "$interrupted" = 1 ] && [ "$status" -eq 130 ]; then
  echo "positioncontrol exit status: $status (stopped with Ctrl-C: a clean stop)"
  status=0
else
  echo "positioncontrol exit status: $status"
fi
echo "Simulator verdict:"
grep -v -e '^radio address ' -e "$unknown_line" "$log" || true
echo "Files of the run (also $runs/latest/):"
for file in "$log" "$trace" "$svg" "$telemetry" "$plot"; do
  if [ -e "$file" ]; then echo "  $file"; fi
done
if [ -e "$svg" ]; then echo "Picture of the run: $svg"; fi
if [ -e "$plot" ]; then
  echo "Plot of the run (paths, distance to target, wheel commands): $plot"
  drawn=$(sed -n 's/.*(drawn by \(.*\))$/\1/p' <<<"$plot_said")
  [ -z "$drawn" ] || echo "  drawn by $drawn"
elif [ -n "$plot_said" ]; then
  echo "No plot of the run: $plot_said"
fi
if grep -q -e "$unknown_line" "$log"; then
  echo "arena-sim received commands for an address it has no robot for:"
  grep -e "$unknown_line" "$log" | sed 's/^/  /'
fi

failures=()
if [ "$status" -ne 0 ]; then
  if [ "$status" -gt 128 ]; then
    failures+=("positioncontrol failed (exit status $status, signal $((status - 128)))")
  else
    failures+=("positioncontrol failed (exit status $status)")
  fi
fi
case "$sim_status" in
  0) ;;
  3) failures+=("the simulator's verdict was not met (fewer laps than --expect-laps)") ;;
  *) failures+=("arena-sim failed (exit status $sim_status)") ;;
esac
if [ "${#failures[@]}" -gt 0 ]; then
  line="${failures[0]}"
  [ "${#failures[@]}" -lt 2 ] || line="$line; ${failures[1]}"
  [ "${#failures[@]}" -lt 3 ] || line="$line; ${failures[2]}"
  echo "Demo failed: $line."
  exit 1
fi
if [ "$interrupted" = 1 ]; then
  echo "Demo passed: stopped with Ctrl-C, and the simulator's verdict was met."
else
  echo "Demo passed: positioncontrol ended with 0 and the simulator's verdict was met."
fi
