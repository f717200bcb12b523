#!/usr/bin/env python3
"""lock_wait.py - How fairly the model's lock serves writers that queue for it.

W writers loop at once for S seconds on one model, each run an add of a
label format of its own, its delete, or a settings change, in turn. A small
preloaded library (lock_timing.c) reports, for every run, how long it waited
for the lock and how long it held it. The benchmark prints, for 8 and 16
writers, the runs, the mean hold, and the median, 99.9th percentile and
longest wait, with the goal that the longest wait stays within
3 x writers x mean hold (each waiter served about in the order it came) and
that no run fails at the wait's bound.

Give --programs DIR to time other builds of the tools (a folder holding
voprintconf and vopapertoollpr built with the same install root), e.g. an
earlier version's. The figures depend on the machine: this is a benchmark,
not a test.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import threading
import time


def lay_model(root, examples, standin):
    model = os.path.join(root, "xj252mk")
    shutil.rmtree(model, ignore_errors=True)
    os.makedirs(os.path.join(model, "lpd"))
    shutil.copytree(examples, os.path.join(model, "inf"))
    for name in os.listdir(os.path.join(model, "inf")):
        os.chmod(os.path.join(model, "inf", name), 0o666)
    shutil.copy(standin, os.path.join(model, "lpd", "vopapertoolcups"))
    os.chmod(os.path.join(model, "lpd", "vopapertoolcups"), 0o755)


def writer(index, names, seconds, env, failures, lock):
    settings, label = names
    deadline = time.monotonic() + seconds
    step = 0
    while time.monotonic() < deadline:
        name = "W%d" % index
        if step % 3 == 0:
            argv = [label, "-P", "q", "-n", name, "-w", "29", "-h", str(40 + index)]
        elif step % 3 == 1:
            argv = [label, "-P", "q", "-d", name]
        else:
            argv = [settings, "-P", "q", "-copy", str(1 + (step + index) % 200)]
        run = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if run.returncode != 0:
            with lock:
                failures.append((argv, run.returncode, run.stdout + run.stderr))
        step += 1


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def one_round(args, writers, seconds, work):
    lay_model(args.root, args.examples, args.standin)
    log = os.path.join(work, "timing-%d.log" % writers)
    if os.path.exists(log):
        os.unlink(log)
    env = dict(os.environ, LD_PRELOAD=args.preload, VO_LOCK_TIMING_LOG=log)
    names = (os.path.join(work, "voprintconf_xj252mk"), os.path.join(work, "vopapertoollpr_xj252mk"))
    failures, lock = [], threading.Lock()
    threads = [threading.Thread(target=writer, args=(i, names, seconds, env, failures, lock))
               for i in range(writers)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    waits, holds = [], []
    with open(log) as lines:
        for line in lines:
            wait, hold = (int(x) for x in line.split())
            if wait >= 0:
                waits.append(wait / 1000.0)
                holds.append(hold / 1000.0)
    mean_hold = statistics.mean(holds)
    longest = max(waits)
    goal = 3 * writers * mean_hold
    print("%2d writers, %3d s: %5d runs, %d failed; hold mean %.1f ms; wait median %.1f ms, "
          "99.9th %.1f ms, longest %.1f ms (goal <= %.0f ms: %s)"
          % (writers, seconds, len(waits), len(failures), mean_hold, statistics.median(waits),
             percentile(waits, 0.999), longest, goal,
             "met" if longest <= goal and not failures else "missed"), flush=True)
    for argv, status, output in failures[:3]:
        print("    failed (%d): %s: %s" % (status, " ".join(argv[1:]), output.decode(errors="replace").strip()))
    return longest <= goal and not failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the install root the tools were built with")
    parser.add_argument("--examples", required=True, help="the sample model's inf/ folder")
    parser.add_argument("--printconf", required=True)
    parser.add_argument("--papertool", required=True)
    parser.add_argument("--standin", required=True, help="the outside program stand-in")
    parser.add_argument("--preload", required=True, help="the lock timing library")
    parser.add_argument("--programs", help="a folder with other builds of the two tools")
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--writers", type=int, nargs="+", default=[8, 16])
    parser.add_argument("--quick", action="store_true", help="2 and 4 writers for 3 s: proves it runs")
    args = parser.parse_args()
    if args.programs:
        args.printconf = os.path.join(args.programs, "voprintconf")
        args.papertool = os.path.join(args.programs, "vopapertoollpr")
    if args.quick:
        args.seconds, args.writers = 3, [2, 4]
    os.makedirs(args.root, exist_ok=True)
    work = tempfile.mkdtemp(prefix="vo-lock-bench-")
    try:
        os.symlink(os.path.abspath(args.printconf), os.path.join(work, "voprintconf_xj252mk"))
        os.symlink(os.path.abspath(args.papertool), os.path.join(work, "vopapertoollpr_xj252mk"))
        met = [one_round(args, writers, args.seconds, work) for writers in args.writers]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    # A quick round proves that the benchmark runs; it judges nothing.
    return 0 if args.quick or all(met) else 1


if __name__ == "__main__":
    raise SystemExit(main())
