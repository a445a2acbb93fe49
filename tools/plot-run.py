#!/usr/bin/env python3
"""Draws one run of positioncontrol against arena-sim as one PNG.

    tools/plot-run.py RUN_FOLDER [--out FILE]

RUN_FOLDER holds arena-sim's trace (arena-trace.csv) and the program's telemetry
(telemetry.csv), as tools/run-demo.sh leaves them. Per robot, one row of three plots:
the true path (trace) and the path the controller believed (telemetry) over the
waypoints it steered for; the distance to the target over time; the wheel commands
over time. Steps to the next waypoint are dotted vertical lines; alerts (tracking
lost, radio silent, identifying, yielding, turning back) are shaded spans named in
the legend. Without a trace, the believed path is drawn alone. Writes
RUN_FOLDER/run-plot.png unless --out says otherwise, and names the file.

Needs matplotlib (Debian: python3-matplotlib; tools/install-deps.sh installs it).
Started by a Python without it (a pyenv or virtualenv python3 first on the PATH),
it runs itself again with the first that has it, Debian's /usr/bin/python3 first,
then each python3 on the PATH, and names the interpreter that drew the plot.

Waypoints are labelled by their index in the waypoint file (the telemetry's target
column), a point the course visits twice with both indices.
"""
import argparse
import csv
import os
import shutil
import subprocess
import sys

# Set in the environment of the run with the interpreter found, so it looks no further.
REEXEC_VARIABLE = "PC_PLOT_RUN_REEXEC"


def has_matplotlib(python):
    try:
        return subprocess.run([python, "-c", "import matplotlib"], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def python_with_matplotlib():
    """Debian's /usr/bin/python3, then each python3 on the PATH: the first that imports
    matplotlib, or None."""
    candidates = ["/usr/bin/python3"]
    for folder in os.environ.get("PATH", "").split(os.pathsep):
        found = shutil.which("python3", path=folder) if folder else None
        if found:
            candidates.append(found)
    seen = set()
    for python in candidates:
        real = os.path.realpath(python)
        if real in seen or not os.access(python, os.X_OK):
            continue
        seen.add(real)
        if has_matplotlib(python):
            return python
    return None

ALERT_COLOURS = {
    "tracking_lost": "tab:red",
    "radio_silent": "tab:purple",
    "identifying": "tab:gray",
    "yielding": "tab:orange",
    "turning_back": "tab:brown",
}


def read_csv(path):
    if not os.path.exists(path):
        return []
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def by_address(rows):
    robots = {}
    for r in rows:
        robots.setdefault(r["address"], []).append(r)
    return robots


def spans(rows, state):
    """(start, end) times [s] of the runs of rows in this state."""
    out = []
    start = None
    for r in rows:
        t = float(r["time_s"])
        if r["state"] == state:
            if start is None:
                start = t
            end = t
        elif start is not None:
            out.append((start, end))
            start = None
    if start is not None:
        out.append((start, end))
    return out


def mark_steps_and_alerts(ax, rows, labelled):
    for k in range(1, len(rows)):
        if rows[k]["target"] != rows[k - 1]["target"]:
            ax.axvline(float(rows[k]["time_s"]), color="0.6", linestyle=":", linewidth=0.8)
    for state, colour in ALERT_COLOURS.items():
        for n, (a, b) in enumerate(spans(rows, state)):
            label = state.replace("_", " ") if n == 0 and state not in labelled else None
            if label:
                labelled.add(state)
            ax.axvspan(a, max(b, a + 0.05), color=colour, alpha=0.25, label=label)


def draw(run_dir):
    """The figure of the run in run_dir (matplotlib, not yet saved)."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    telemetry = by_address(read_csv(os.path.join(run_dir, "telemetry.csv")))
    trace = by_address(read_csv(os.path.join(run_dir, "arena-trace.csv")))
    addresses = sorted(set(telemetry) | set(trace), key=int)
    if not addresses:
        raise SystemExit("plot-run.py: no telemetry.csv or arena-trace.csv rows in " + run_dir)
    fig, axes = plt.subplots(len(addresses), 3, figsize=(15, 4.2 * len(addresses)), squeeze=False,
                             gridspec_kw={"width_ratios": [1.2, 1, 1]})
    for row, address in enumerate(addresses):
        believed = telemetry.get(address, [])
        true = trace.get(address, [])
        path, dist, wheels = axes[row]

        path.set_title("robot %s: path" % address)
        # The waypoints by their index in the file, as the telemetry's target names them.
        waypoints = {}
        for r in believed:
            waypoints.setdefault(int(r["target"]), (int(r["target_x_px"]), int(r["target_y_px"])))
        if waypoints:
            order = sorted(waypoints)
            xs, ys = zip(*[waypoints[k] for k in order + order[:1]])
            path.plot(xs, ys, color="0.75", linestyle="--", linewidth=1, label="waypoints")
            labels = {}
            for k in order:
                labels.setdefault(waypoints[k], []).append(str(k))
            for (x, y), indices in labels.items():
                path.plot(x, y, "s", color="0.4", markersize=5)
                path.annotate(" ".join(indices), (x, y), textcoords="offset points", xytext=(5, 5), fontsize=8)
        if true:
            path.plot([float(r["x_px"]) for r in true], [float(r["y_px"]) for r in true],
                      color="tab:green", linewidth=1.2, label="true (trace)")
        driven = [r for r in believed if r["state"] != "identifying"]
        if driven:
            path.plot([float(r["x_px"]) for r in driven], [float(r["y_px"]) for r in driven],
                      color="tab:blue", linewidth=0.8, alpha=0.8, label="believed (telemetry)")
        path.set_xlabel("x [px]")
        path.set_ylabel("y [px]")
        path.set_aspect("equal", adjustable="datalim")
        path.invert_yaxis()  # image rows grow downwards
        path.legend(loc="best", fontsize=8)

        t = [float(r["time_s"]) for r in believed]
        dist.set_title("robot %s: distance to target" % address)
        dist.plot(t, [float(r["dist_px"]) for r in believed], color="tab:blue", linewidth=0.9)
        dist.set_xlabel("time [s]")
        dist.set_ylabel("distance [px]")
        labelled = set()
        mark_steps_and_alerts(dist, believed, labelled)
        if labelled:
            dist.legend(loc="upper right", fontsize=8)

        wheels.set_title("robot %s: wheel commands" % address)
        wheels.plot(t, [int(r["left"]) for r in believed], color="tab:orange", linewidth=0.8, label="left")
        wheels.plot(t, [int(r["right"]) for r in believed], color="tab:cyan", linewidth=0.8, label="right")
        wheels.set_xlabel("time [s]")
        wheels.set_ylabel("command")
        wheels.set_ylim(-105, 105)
        mark_steps_and_alerts(wheels, believed, set(ALERT_COLOURS))
        wheels.legend(loc="upper right", fontsize=8)
    fig.suptitle("Run %s: dotted lines are steps to the next waypoint, shaded spans alerts"
                 % os.path.basename(os.path.normpath(run_dir)), fontsize=10)
    fig.tight_layout()
    return fig


def main():
    parser = argparse.ArgumentParser(description="Draws a run folder's trace and telemetry as one PNG.")
    parser.add_argument("run_folder")
    parser.add_argument("--out", help="the PNG to write (default RUN_FOLDER/run-plot.png)")
    parser.add_argument("--dpi", type=int, default=80)
    args = parser.parse_args()
    try:
        import matplotlib
    except ImportError:
        python = None if os.environ.get(REEXEC_VARIABLE) else python_with_matplotlib()
        if python is None:
            print("plot-run.py needs matplotlib: no python3 here has it (%s lacks it; Debian's "
                  "/usr/bin/python3 and each python3 on the PATH tried): install python3-matplotlib "
                  "(tools/install-deps.sh)" % sys.executable, file=sys.stderr)
            return 1
        sys.stdout.flush()
        env = dict(os.environ, **{REEXEC_VARIABLE: "1"})
        return subprocess.run([python, os.path.abspath(__file__)] + sys.argv[1:], env=env).returncode
    out = args.out or os.path.join(args.run_folder, "run-plot.png")
    draw(args.run_folder).savefig(out, dpi=args.dpi)
    print("Plot of the run: %s (drawn by %s, matplotlib %s)" % (out, sys.executable, matplotlib.__version__))
    return 0


if __name__ == "__main__":
    sys.exit(main())
