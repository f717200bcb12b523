#!/usr/bin/env python3
"""run_bench.py - The benchmark suite of the two tools.

Each row times one run of a tool against the simplest way to do the same
job, in one hyperfine run, and prints the ratio of their median wall times
(tool / reference) with its spread and the goal it is held to:

  settings   voprintconf -P p -copy 3 on the sample model, against a minimal
             C program, linked as a distribution links it (the C library
             shared), that reads the same function and settings files and
             writes the settings file through a synced temporary file
  listing    voprintconf -P p with N custom labels in the function file,
             against the simplest C program that does the listing's real
             work for them (it reads the file, keeps the first of equal
             names and of equal identifiers with two exact hash sets sized
             from the file, and prints the same label lines), and against
             cat of that function file
  add        vopapertoollpr -P p -n NEW -w 50 -h 30 on N-line function, paper
             information and imaging-area files, against three sed -i runs
             making the same insertions
  remove     vopapertoollpr -P p -d <name> on the same files, against four
             sed -i runs making the same deletions and the same replacement

and then the peak memory of the N-label listing beyond the start-up
footprint (the same listing on the sample model), measured by /usr/bin/time,
per byte of function file; the listing reference's own figure is printed
beside it.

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
compared, so that a reference which did less work than the tool is caught:
the files that the settings, add and remove runs leave must be identical,
and the listing reference must print the tool's custom label lines byte for
byte, for the timed function file and for a small one that holds every
shape of custom label line (duplicates by name and by identifier, names cut
short or too long, lines that only look like custom labels).

A full run ends with status 1 when a goal is missed; a quick round judges
nothing, and fails only when a comparison does.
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
# The goal of each row: the highest acceptable median ratio (tool time over
# reference time), and what the row holds the tool against.
ROWS = {
    "settings": (1.10, "C program, C library shared"),
    "listing": (0.50, "C program doing the same work"),
    "listing-cat": (3.0, "cat of the function file"),
    "add": (1.0, "three sed -i runs"),
    "remove": (1.0, "four sed -i runs"),
}
MEMORY_GOAL = 2.0  # peak memory of the listing beyond start-up, per byte of function file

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


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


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


class Table:
    """The rows of the report, printed as they come; counts the missed goals."""

    def __init__(self, quick):
        self.quick = quick
        self.missed = []
        print(f"{'row':<9} {'against':<31} {'tool ms':>9} {'ref ms':>9} {'ratio':>6}  "
              f"{'spread':<12}  {'goal':<8} verdict")

    def verdict(self, key, value, goal):
        if self.quick:
            return "not judged"
        if value <= goal:
            return "met"
        self.missed.append(key)
        return "MISSED"

    def ratio(self, key, tool, reference):
        """One row: median times, their ratio, the ratio's spread (from the
        tool's first quartile over the reference's third to the tool's third
        over the reference's first) and the goal."""
        goal, against = ROWS[key]
        t1, t2, t3 = quartiles(tool)
        r1, r2, r3 = quartiles(reference)
        ratio = t2 / r2
        spread = f"{t1 / r3:.2f}..{t3 / r1:.2f}"
        title = key.split("-")[0]
        print(f"{title:<9} {against:<31} {t2 * 1000:9.2f} {r2 * 1000:9.2f} {ratio:6.2f}  "
              f"{spread:<12}  <= {goal:<5.2f} {self.verdict(key, ratio, goal)}")

    def memory(self, key, peak, base, size, reference_peak, reference_base):
        """The memory row: the listing's peak beyond its start-up footprint
        per byte of function file, and the listing reference's own."""
        beyond = (peak - base) * 1024 / size
        reference = (reference_peak - reference_base) * 1024 / size
        print(f"{'memory':<9} {'per byte of function file':<31} {'':>9} {'':>9} "
              f"{beyond:6.2f}  {'':<12}  <= {MEMORY_GOAL:<5.2f} "
              f"{self.verdict(key, beyond, MEMORY_GOAL)}")
        print(f"{'':<9} tool: peak {peak} KiB, start-up {base} KiB, {peak - base} KiB beyond; "
              f"function file {size // 1024} KiB")
        print(f"{'':<9} listing reference: peak {reference_peak} KiB, start-up "
              f"{reference_base} KiB, {reference_peak - reference_base} KiB beyond "
              f"= {reference:.2f} x the function file")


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


def edge_label_id(length, serial):
    """An identifier for a name of `length` bytes (the recorded length),
    told apart from the others by `serial`."""
    return "VoL%02X1D0463%04X" % (length, serial)


def edge_function_file(sample):
    """The sample's function file with every shape of custom label line
    added, one comment line telling what each of them is read as."""
    alpha = edge_label_id(5, 1)
    lines = [
        b"# kept, padded to the field width",
        f"{alpha}/Alpha".encode(),
        b"# the same name under another identifier: the first one wins",
        f"{edge_label_id(5, 2)}/Alpha".encode(),
        b"# the same identifier under another name: the first one wins",
        f"{alpha}/Bravo".encode(),
        b"# 9 and 32 bytes: kept; 33 bytes: passed over",
        f"{edge_label_id(9, 3)}/Exactly 9".encode(),
        f"{edge_label_id(32, 4)}/{'A name of thirty-two bytes, ok':<32}".encode(),
        f"{edge_label_id(33, 5)}/{'A name of thirty-three bytes, no':<33}".encode(),
        b"# behind a comment sign, and in the middle of a line: kept",
        f"# {edge_label_id(9, 6)}/Commented".encode(),
        f"text before {edge_label_id(8, 7)}/Mid line".encode(),
        b"# no / behind the identifier: no custom label",
        f"{edge_label_id(5, 8)}:Colon".encode(),
        b"# the name cut by the line's end, and cut to the recorded length",
        f"{edge_label_id(8, 9)}/Short".encode(),
        f"{edge_label_id(3, 10)}/Longer text".encode(),
        f"{edge_label_id(0x40, 11)}/Cut by the end".encode(),
        b"# lower-case length digits; a carriage return inside the length",
        f"{edge_label_id(10, 12).replace('0A', '0a', 1)}/lower case".encode(),
        f"{edge_label_id(3, 13)}/CR\r".encode(),
        b"# an empty name: the first one wins",
        f"{edge_label_id(0, 14)}/".encode(),
        f"{edge_label_id(0, 15)}/".encode(),
        b"# a zero byte before the magic hides it; one in the name ends it",
        f"\0{edge_label_id(6, 16)}/Hidden".encode(),
        f"{edge_label_id(6, 17)}/Nul".encode() + b"\0ab",
        b"# length digits that are not hexadecimal: no custom label",
        b"VoLZZ1D04630018/Not hex",
        b"# only the first magic of a line is read",
        f"VoL too short {edge_label_id(12, 19)}/Second magic".encode(),
        b"# a line of more than 1023 bytes is read in pieces",
        b"x" * 1023 + f"{edge_label_id(12, 20)}/Second piece".encode(),
        b"x" * 1010 + f"{edge_label_id(10, 21)}/Split name".encode(),
        b"[SelectionItem]",
        f"{edge_label_id(9, 22)}/In a list".encode(),
    ]
    return sample + b"\n".join(lines) + b"\n"


def listing_frame(printconf, model):
    """The full listing of the sample model without its custom labels, cut
    where the custom label lines go: the text before them and after them."""
    func = model.path(model.func)
    write(func, "".join(line for line in model.sample[model.func].decode().splitlines(True)
                        if "VoL" not in line))
    listing = subprocess.run([printconf, "-P", "p"], check=True, capture_output=True).stdout
    model.use_sample()
    at = listing.find(b"\n -rcfile \n")
    if at < 0:
        fail("listing: no -rcfile option in the full listing")
    return listing[:at + 1], listing[at + 1:]


def label_lines(printconf, frame):
    """The custom label lines of the tool's full listing."""
    listing = subprocess.run([printconf, "-P", "p"], check=True, capture_output=True).stdout
    head, tail = frame
    if not listing.startswith(head) or not listing.endswith(tail) or \
            len(listing) < len(head) + len(tail):
        fail("listing: the full listing differs from the sample's outside its custom labels")
    return listing[len(head):len(listing) - len(tail)]


def check_listing(what, printconf, reference, func, frame):
    """The tool's custom label lines and the reference's output for one
    function file must be the same bytes; returns them."""
    tool = label_lines(printconf, frame)
    ours = subprocess.run([reference, func], check=True, capture_output=True).stdout
    if tool != ours:
        tool_lines, our_lines = tool.split(b"\n"), ours.split(b"\n")
        for i, (a, b) in enumerate(zip(tool_lines, our_lines)):
            if a != b:
                break
        else:
            i = min(len(tool_lines), len(our_lines))
        fail(f"listing ({what}): the reference's output differs from the tool's custom "
             f"label lines at line {i + 1} ({len(tool_lines) - 1} lines against "
             f"{len(our_lines) - 1}): tool {tool_lines[i:i + 1]!r}, "
             f"reference {our_lines[i:i + 1]!r}")
    return tool


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="install root the tools were built with")
    parser.add_argument("--examples", required=True, help="the sample model's inf folder")
    parser.add_argument("--printconf", required=True)
    parser.add_argument("--papertool", required=True)
    parser.add_argument("--settings-reference", required=True)
    parser.add_argument("--listing-reference", required=True)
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
        table = Table(args.quick)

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
        table.ratio("settings", *times)

        # Listing: the reference must print the tool's custom label lines
        # byte for byte, for every shape of custom label line and for the
        # big function file, before either is timed.
        listing_reference = os.path.abspath(args.listing_reference)
        frame = listing_frame(printconf, model)
        write_bytes(model.path(model.func), edge_function_file(model.sample[model.func]))
        edge = check_listing("every shape of line", printconf, listing_reference,
                             model.path(model.func), frame)
        if edge.count(b"\n") < 10:
            fail("listing: the tool lists too few of the custom labels of every shape")
        model.use_big()
        listed = check_listing("big function file", printconf, listing_reference,
                               model.path(model.func), frame)
        if listed.count(b"\n") != labels or listed.count(b"   Label ") != labels - 1:
            fail("listing: the custom labels of the big function file are not all listed")
        times = hyperfine("listing", [f"{q(printconf)} -P p",
                                      f"{q(listing_reference)} {q(model.path(model.func))}",
                                      f"cat {q(model.path(model.func))}"],
                          runs["listing"], warmup, work)
        table.ratio("listing", times[0], times[1])
        table.ratio("listing-cat", times[0], times[2])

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
        table.ratio("add", *times)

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
        table.ratio("remove", *times)

        # Peak memory of the listing beyond the start-up footprint, and the
        # listing reference's.
        repeat = 1 if args.quick else 5
        func = model.path(model.func)
        model.use_big()
        peak = peak_rss_kib([printconf, "-P", "p"], repeat)
        reference_peak = peak_rss_kib([listing_reference, func], repeat)
        model.use_sample()
        base = peak_rss_kib([printconf, "-P", "p"], repeat)
        reference_base = peak_rss_kib([listing_reference, func], repeat)
        table.memory("memory", peak, base, func_size, reference_peak, reference_base)
    finally:
        release_root(args.root)

    if table.missed:
        print()
        fail(f"{len(table.missed)} of {len(ROWS) + 1} goals missed: {', '.join(table.missed)}")


if __name__ == "__main__":
    main()
