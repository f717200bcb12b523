#!/usr/bin/env python3
"""run_bench.py - The benchmark suite of the two tools.

Each row times one run of a tool against the simplest way to do the same job,
both in one hyperfine run, and prints the ratio of their median wall times:

  settings   voprintconf -P p -copy 3 on the sample model, against a minimal
             static C program that reads the same function and settings files
             and writes the settings file through a synced temporary file
  listing    voprintconf -P p with N custom labels in the function file,
             against cat of that function file
  add        vopapertoollpr -P p -n NEW -w 50 -h 30 on N-line function, paper
             information and imaging-area files, against three sed -i runs
             making the same insertions
  remove     vopapertoollpr -P p -d <name> on the same files, against four
             sed -i runs making the same deletions and the same replacement

and then the peak memory of the N-label listing beyond the start-up
footprint (the same listing on the sample model), measured by /usr/bin/time.

Where the model's files live: the install root the tools were built with
(in the build tree) is made a link to a directory on tmpfs (/dev/shm), so
the figures hold the programs' own work. On a shared machine the disk's
flush latency swings by ten times with other people's builds and would bury
every difference in it; on tmpfs every fsync returns at once, for the tools
and the references alike. With VO_BENCH_ON_DISK=1 in the environment the
files stay on the disk of the build tree instead, where every fsync costs
what it costs in use (the sed chains make none, the tools and the settings
reference do). Before every timed add or remove run the files are put back
and the file system is synced, so that no run pays for flushing the data
that its predecessor or the restore left behind.

Before timing, each pair is run once from the same files and the results are
compared, so that a reference which did less work than the tool is caught.
"""

import argparse
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile

MODEL = "xj252mk"
# The target of each row: the highest acceptable median ratio.
TARGETS = {"settings": 1.10, "listing": 2.0, "add": 1.0, "remove": 1.0}
MEMORY_TARGET = 1.5  # peak memory beyond start-up, per byte of function file

INCH_MM = 25.43859649


def fail(message):
    print(f"bench: {message}", file=sys.stderr)
    sys.exit(1)


def label_line_fields(index):
    """Name and identifier of the index-th generated custom label."""
    name = f"Label {index:06d}"
    width = 20 + index % 200
    height = 10 + (index // 200) % 4000
    ident = "VoL%02X%02X%03X%01X%04X" % (len(name), width, height,
                                        (index >> 16) & 0xF, index & 0xFFFF)
    return name, ident, width, height


def paperinf_line(ident, name, width, height):
    return "%s/%s:\t%d\t%d\n" % (ident, name, int((width - 3) / INCH_MM * 300),
                                 int((height - 6) / INCH_MM * 300))


def imaging_line(ident, width, height):
    return "%s:\t4.32\t8.40\t%.2f\t%.2f\n" % (ident, width / INCH_MM * 72 - 4.32,
                                            height / INCH_MM * 72 - 8.4)


def write(path, text):
    with open(path, "w", encoding="ascii") as f:
        f.write(text)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Model:
    """The sample model under the bench install root, and its file sets."""

    def __init__(self, root, examples, work, labels):
        self.dir = os.path.join(root, MODEL)
        self.inf = os.path.join(self.dir, "inf")
        self.work = work
        self.labels = labels
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.inf)
        os.makedirs(os.path.join(self.dir, "lpd"))
        self.sample = {f: read(os.path.join(examples, f)) for f in os.listdir(examples)}
        self.func = f"vo{MODEL}func"
        self.rc = f"vo{MODEL}rc"
        self.paperinf = f"paperinf{MODEL}"
        self.area = "ImagingArea"

        # The big set: the sample's files grown to `labels` custom labels
        # (the sample's own and labels - 1 generated ones).
        func = [self.sample[self.func].decode()]
        paper = [self.sample[self.paperinf].decode()]
        area = [self.sample[self.area].decode()]
        for i in range(1, labels):
            name, ident, width, height = label_line_fields(i)
            func.append(f"{ident}/{name}\n")
            paper.append(paperinf_line(ident, name, width, height))
            area.append(imaging_line(ident, width, height))
        # The format that the remove row deletes: one from the middle, also
        # the media of the settings file it works on, so that the media
        # line's replacement happens too.
        self.victim, self.victim_id, _, _ = label_line_fields(max(1, labels // 2))
        self.big = os.path.join(work, "big")
        os.makedirs(self.big)
        write(os.path.join(self.big, self.func), "".join(func))
        write(os.path.join(self.big, self.paperinf), "".join(paper))
        write(os.path.join(self.big, self.area), "".join(area))
        self.rc_custom = os.path.join(work, "rc-custom")
        write(self.rc_custom, re.sub(r"MediaSize=.*", f"MediaSize={self.victim_id}",
                                     self.sample[self.rc].decode()))

    def path(self, name):
        return os.path.join(self.inf, name)

    def use_sample(self):
        for name, data in self.sample.items():
            with open(self.path(name), "wb") as f:
                f.write(data)

    def restore_command(self, custom_media=False):
        """Shell command that puts the big set back and syncs the disk; the
        settings file is the sample's, or one whose media is the format that
        the remove row deletes."""
        q = shlex.quote
        files = [os.path.join(self.big, f) for f in sorted(os.listdir(self.big))]
        rc = self.rc_custom if custom_media else os.path.join(self.work, "rc-sample")
        if not os.path.exists(rc):
            with open(rc, "wb") as f:
                f.write(self.sample[self.rc])
        return (f"cp {' '.join(q(f) for f in files)} {q(self.inf)}/ && "
                f"cp {q(rc)} {q(self.path(self.rc))} && sync")

    def use_big(self, custom_media=False):
        subprocess.run(["sh", "-c", self.restore_command(custom_media)], check=True)

    def snapshot(self):
        return {f: read(self.path(f)) for f in (self.func, self.rc, self.paperinf, self.area)}


def hyperfine(name, commands, runs, warmup, work, shell=False, prepare=None):
    """Time the commands in one hyperfine run; per-command lists of seconds."""
    out = os.path.join(work, f"{name}.json")
    args = ["hyperfine", "--style", "none", "--runs", str(runs), "--warmup", str(warmup),
            "--export-json", out]
    if not shell:
        args.append("-N")
    if prepare is not None:
        args += ["--prepare", prepare]
    run = subprocess.run(args + commands, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         text=True)
    if run.returncode != 0:
        sys.stderr.write(run.stderr)
        fail(f"{name}: hyperfine failed")
    with open(out, encoding="utf-8") as f:
        return [r["times"] for r in json.load(f)["results"]]


def quartiles(times):
    q = statistics.quantiles(times, n=4, method="inclusive")
    return q[0], statistics.median(times), q[2]


def report_ratio(title, key, times, quick):
    """Print median times and the ratio with its spread; return the ratio."""
    t1, t2, t3 = quartiles(times[0])
    r1, r2, r3 = quartiles(times[1])
    ratio = t2 / r2
    verdict = "" if quick else ("  meets" if ratio <= TARGETS[key] else "  MISSES") + \
        f" target <= {TARGETS[key]:.2f}"
    print(f"{title:<10} ratio {ratio:5.2f}  (spread {t1 / r3:.2f} .. {t3 / r1:.2f}){verdict}")
    print(f"{'':<10} tool {t2 * 1000:8.2f} ms (IQR {t1 * 1000:.2f} .. {t3 * 1000:.2f}), "
          f"reference {r2 * 1000:8.2f} ms (IQR {r1 * 1000:.2f} .. {r3 * 1000:.2f}), "
          f"{len(times[0])} runs each")
    return ratio


def peak_rss_kib(command, repeat):
    """Median over some runs of the peak resident set size, in KiB."""
    peaks = []
    for _ in range(repeat):
        run = subprocess.run(["/usr/bin/time", "-v"] + command, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True, check=True)
        match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr)
        if match is None:
            fail("no peak memory in the output of /usr/bin/time -v")
        peaks.append(int(match.group(1)))
    return statistics.median(peaks)


def release_root(root):
    """Remove the install root, and the tmpfs directory it links to."""
    if os.path.islink(root):
        target = os.path.realpath(root)
        os.unlink(root)
        if target.startswith("/dev/shm/"):
            shutil.rmtree(target, ignore_errors=True)
    else:
        shutil.rmtree(root, ignore_errors=True)


def place_root(root, on_disk):
    """Make the install root a directory of the build tree's disk, or a link
    to a fresh directory on tmpfs; returns where the files live."""
    release_root(root)
    if not on_disk and os.path.isdir("/dev/shm"):
        os.makedirs(os.path.dirname(os.path.abspath(root)), exist_ok=True)
        os.symlink(tempfile.mkdtemp(prefix="vobench-", dir="/dev/shm"), root)
        return "tmpfs, /dev/shm"
    os.makedirs(root, exist_ok=True)
    return "disk of the build tree"


def check_same(what, expected, actual):
    if expected != actual:
        for name in expected:
            if expected[name] != actual.get(name):
                fail(f"{what}: the tool and its reference leave different {name}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="install root the tools were built with")
    parser.add_argument("--examples", required=True, help="the sample model's inf folder")
    parser.add_argument("--printconf", required=True)
    parser.add_argument("--papertool", required=True)
    parser.add_argument("--settings-reference", required=True)
    parser.add_argument("--standin", required=True, help="stand-in outside program")
    parser.add_argument("--labels", type=int, default=100000)
    parser.add_argument("--quick", action="store_true",
                        help="one short round (few labels, few runs): proves the suite runs")
    args = parser.parse_args()

    for tool in ("hyperfine", "/usr/bin/time", "sed", "cat", "sync"):
        if shutil.which(tool) is None:
            fail(f"{tool} is missing (hyperfine and time are Debian packages)")

    labels = 2000 if args.quick else args.labels
    # Runs per row: settings, listing, add, remove.
    runs = {"settings": 300, "listing": 100, "add": 40, "remove": 40}
    if args.quick:
        runs = {k: 3 for k in runs}
    warmup = 1 if args.quick else 5

    place = place_root(args.root, os.environ.get("VO_BENCH_ON_DISK") == "1")
    try:
        work = tempfile.mkdtemp(prefix="work-", dir=args.root)
        model = Model(args.root, args.examples, work, labels)
        bindir = os.path.join(work, "bin")
        os.makedirs(bindir)
        printconf = os.path.join(bindir, f"voprintconf_{MODEL}")
        papertool = os.path.join(bindir, f"vopapertoollpr_{MODEL}")
        os.symlink(os.path.abspath(args.printconf), printconf)
        os.symlink(os.path.abspath(args.papertool), papertool)
        shutil.copy(args.standin, os.path.join(model.dir, "lpd", "vopapertoolcups"))
        func_size = os.path.getsize(os.path.join(model.big, model.func))

        print(f"Benchmarks of {args.printconf} and {args.papertool}")
        print(f"model files under {model.dir} ({place}); {labels} custom labels, "
              f"function file {func_size} bytes")
        if args.quick:
            print("(one short round: it proves that the suite runs; its figures mean nothing)")
        print()

        q = shlex.quote

        # Settings change on the sample model.
        model.use_sample()
        reference = [os.path.abspath(args.settings_reference), model.path(model.func),
                     model.path(model.rc), "3"]
        subprocess.run([printconf, "-P", "p", "-copy", "3"], check=True)
        expected = model.snapshot()
        model.use_sample()
        subprocess.run(reference, check=True)
        check_same("settings", expected, model.snapshot())
        times = hyperfine("settings", [f"{q(printconf)} -P p -copy 3",
                                       " ".join(q(a) for a in reference)],
                          runs["settings"], warmup, work)
        report_ratio("settings", "settings", times, args.quick)

        # Listing with the big function file.
        model.use_big()
        listing = subprocess.run([printconf, "-P", "p"], check=True, capture_output=True).stdout
        if listing.count(b"   Label ") != labels - 1:
            fail("listing: the generated custom labels are not all listed")
        times = hyperfine("listing", [f"{q(printconf)} -P p", f"cat {q(model.path(model.func))}"],
                          runs["listing"], warmup, work)
        report_ratio("listing", "listing", times, args.quick)

        # Add: the tool against three sed -i runs making its insertions.
        tool_add = f"{q(papertool)} -P p -n NEW -w 50 -h 30"
        model.use_big()
        subprocess.run(["sh", "-c", tool_add], check=True, stdout=subprocess.DEVNULL)
        expected = model.snapshot()
        new_id = re.search(rb"\[CustomTape\]\n(VoL[0-9A-F]{12})/NEW\n", expected[model.func])
        if new_id is None:
            fail("add: the tool wrote no custom label line")
        new_id = new_id.group(1).decode()
        sed_add = "; ".join([
            f"sed -i {q('/[[]CustomTape[]]/a ' + new_id + '/NEW')} {q(model.path(model.func))}",
            f"sed -i {q('$a ' + paperinf_line(new_id, 'NEW', 50, 30).rstrip())} "
            f"{q(model.path(model.paperinf))}",
            f"sed -i {q('$a ' + imaging_line(new_id, 50, 30).rstrip())} {q(model.path(model.area))}",
        ])
        model.use_big()
        subprocess.run(["sh", "-c", sed_add], check=True)
        check_same("add", expected, model.snapshot())
        times = hyperfine("add", [tool_add, sed_add], runs["add"], warmup, work, shell=True,
                          prepare=model.restore_command())
        report_ratio("add", "add", times, args.quick)

        # Remove: the tool against four sed -i runs making its deletions and
        # its replacement of the settings file's media line.
        tool_remove = f"{q(papertool)} -P p -d {q(model.victim)}"
        model.use_big(custom_media=True)
        subprocess.run(["sh", "-c", tool_remove], check=True, stdout=subprocess.DEVNULL)
        expected = model.snapshot()
        gone = q(f"/{model.victim_id}/d")
        sed_remove = "; ".join([
            f"sed -i {gone} {q(model.path(model.func))}",
            f"sed -i {gone} {q(model.path(model.paperinf))}",
            f"sed -i {q(f'/{model.victim_id}/c MediaSize=29x90')} {q(model.path(model.rc))}",
            f"sed -i {gone} {q(model.path(model.area))}",
        ])
        model.use_big(custom_media=True)
        subprocess.run(["sh", "-c", sed_remove], check=True)
        check_same("remove", expected, model.snapshot())
        times = hyperfine("remove", [tool_remove, sed_remove], runs["remove"], warmup, work,
                          shell=True, prepare=model.restore_command(custom_media=True))
        report_ratio("remove", "remove", times, args.quick)

        # Peak memory of the listing beyond the start-up footprint.
        repeat = 1 if args.quick else 5
        model.use_big()
        peak = peak_rss_kib([printconf, "-P", "p"], repeat)
        model.use_sample()
        base = peak_rss_kib([printconf, "-P", "p"], repeat)
        beyond = (peak - base) * 1024 / func_size
        verdict = "" if args.quick else \
            ("  meets" if beyond <= MEMORY_TARGET else "  MISSES") + f" target <= {MEMORY_TARGET}"
        print(f"memory     listing peak {peak} KiB, start-up {base} KiB: "
              f"{peak - base} KiB beyond = {beyond:.2f} x the function file "
              f"({func_size // 1024} KiB){verdict}")
    finally:
        release_root(args.root)


if __name__ == "__main__":
    main()
