#!/usr/bin/env python3
"""Runs every benchmark against its anchor, alternately, and prints each
figure with its ratio to the anchor and the spread of that ratio.

Usage: bench/run_bench.py BUILD_DIR [--reps N] [--seconds S] [--quick]
                          [--workers N]... [--only engine|window|slow|stop|startup|bombs|instructions]...

Polling figures: the program and its anchor run side by side as two
processes, but never at the same time: this script lets them run in turn,
a quarter of a second each (the other one stopped with SIGSTOP), and reads
each one's count of polls (from its memory) and CPU time (from /proc) while
it is stopped. Both are thus measured over the same stretch of time, in
slices too short for the machine's changing load to favour either. The
slices are taken in N blocks (7 by default) of S seconds (2 by default) of
each side; a ratio is taken for each block, and the figure shown is the
median of those ratios, with the lowest and highest as its spread.

Start-up figures: the program and the anchor are started in turn, A P A P
... A, each program run set against the mean of the anchor runs just before
and after it; the median of those ratios, with their spread.

Everything polls local servers on 127.0.0.1 that this script starts and
ends.

Bomb figures: 99 workers at delay 0 against a server whose every reply is a
bomb (the page, then 64 MiB of zeros, compressed), interleaved as above:
their CPU per poll against the same run against a server of plain replies
at the 1 MiB cap, and their peak RSS (VmHWM) against the same run against
the ordinary page.
"""

import argparse
import glob
import os
import signal
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

GOALS = []  # (name, ratio, goal text, met)


def parse(line):
    return {k: float(v) for k, v in (f.split("=", 1) for f in line.split())}


def run(argv, env=None, timeout=120):
    """The figures printed on the last line of a benchmark program's output."""
    done = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=timeout, check=False, text=True)
    out = done.stdout.strip().splitlines()
    if not out:
        raise RuntimeError("no figures from %s (exit %d): %s" %
                           (" ".join(argv), done.returncode, done.stderr.strip()[-500:]))
    return parse(out[-1])


def pairs(reps, anchor, program):
    """[(anchor figures, program figures)]: the anchor and the program in
    turn, A P A P ... A, each program run taken against the mean of the two
    anchor runs around it, so that a drift of the machine's speed during
    the run (other load, its clock) falls on both sides alike."""
    anchors = [anchor()]
    programs = []
    for _ in range(reps):
        programs.append(program())
        anchors.append(anchor())
    return [({k: (a[k] + b[k]) / 2 for k in a}, p)
            for a, b, p in zip(anchors, anchors[1:], programs)]


class Held:
    """A benchmark program started with --hold 1: it polls until killed, and
    is measured from outside. Started stopped."""

    def __init__(self, argv, env=None):
        self.proc = subprocess.Popen(argv + ["--hold", "1"], env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        self.pid = self.proc.pid
        line = self.proc.stdout.readline()
        if not line.startswith("counter="):
            self.end()
            raise RuntimeError("no counter from %s" % " ".join(argv))
        fields = dict(f.split("=", 1) for f in line.split())
        self.address = int(fields["counter"], 16)
        self.bytes = int(fields["bytes"])
        self.mem = os.open("/proc/%d/mem" % self.pid, os.O_RDONLY)
        self.stop()

    def polls(self):
        return int.from_bytes(os.pread(self.mem, self.bytes, self.address), "little", signed=True)

    def _task_ns(self, task):
        try:
            with open("/proc/%d/task/%s/schedstat" % (self.pid, task)) as f:
                return int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            return 0  # a thread that just ended

    def cpu_ns(self):
        """Time on a CPU of all its threads (they live as long as it does)."""
        return sum(self._task_ns(os.path.basename(t))
                   for t in glob.glob("/proc/%d/task/*" % self.pid))

    def gui_cpu_ns(self):
        return self._task_ns(str(self.pid))

    def stopped(self):
        for t in glob.glob("/proc/%d/task/*/stat" % self.pid):
            try:
                with open(t) as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
            except (FileNotFoundError, ProcessLookupError):
                continue
            if state not in ("T", "t"):
                return False
        return True

    def stop(self):
        os.kill(self.pid, signal.SIGSTOP)
        while not self.stopped():
            time.sleep(0.0005)

    def run_for(self, seconds):
        """Lets it run for `seconds`: (polls, CPU µs, GUI-thread CPU µs, seconds run)."""
        n0, c0, g0 = self.polls(), self.cpu_ns(), self.gui_cpu_ns()
        t0 = time.monotonic()
        os.kill(self.pid, signal.SIGCONT)
        time.sleep(seconds)
        self.stop()
        t1 = time.monotonic()
        return (self.polls() - n0, (self.cpu_ns() - c0) / 1000, (self.gui_cpu_ns() - g0) / 1000,
                t1 - t0)

    def peak_rss_kb(self):
        """The most memory it has held (VmHWM), in KiB."""
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def end(self):
        self.proc.kill()
        self.proc.wait()
        if hasattr(self, "mem"):
            os.close(self.mem)


SLICE = 0.25  # seconds each side runs in turn


def interleaved(blocks, seconds, start_anchor, start_program, warmup=1.0, peaks=None):
    """[(anchor figures, program figures)], one pair per block: the two
    programs run in turn in slices, each block `seconds` of each side. With
    `peaks` (a list), the pair of their peak RSS at the end is added to it."""
    anchor = start_anchor()
    try:
        program = start_program()
    except Exception:
        anchor.end()
        raise
    try:
        for _ in range(max(1, round(warmup / SLICE))):
            anchor.run_for(SLICE)
            program.run_for(SLICE)
        result = []
        turns = max(1, round(seconds / SLICE))
        for _ in range(blocks):
            sums = {anchor: [0, 0.0, 0.0, 0.0], program: [0, 0.0, 0.0, 0.0]}
            for turn in range(turns):
                # Each goes first in every other turn.
                for side in (anchor, program) if turn % 2 == 0 else (program, anchor):
                    sums[side] = [a + b for a, b in zip(sums[side], side.run_for(SLICE))]
            result.append(tuple({"polls": v[0], "cpu_us": v[1], "gui_cpu_us": v[2], "seconds": v[3]}
                                for v in (sums[anchor], sums[program])))
        if peaks is not None:
            peaks.append((anchor.peak_rss_kb(), program.peak_rss_kb()))
        return result
    finally:
        anchor.end()
        program.end()


def report(name, values_a, values_p, unit, goal=None, higher_is_better=True, fmt="%.0f",
           ratio_fmt="%.2f"):
    """Prints medians and the median pairwise ratio with its spread; checks the goal."""
    ratios = [p / a for a, p in zip(values_a, values_p) if a > 0]
    ma, mp = statistics.median(values_a), statistics.median(values_p)
    if ratios:
        r = statistics.median(ratios)
        ratio = (ratio_fmt + " (" + ratio_fmt + "–" + ratio_fmt + ")") % (r, min(ratios),
                                                                       max(ratios))
    else:
        r, ratio = None, "–"
    line = "%-46s %12s %12s  %-18s" % (name, (fmt % ma) + unit, (fmt % mp) + unit, ratio)
    if goal is not None and r is not None:
        met = r >= goal if higher_is_better else r <= goal
        line += " goal %s %.2f: %s" % (">=" if higher_is_better else "<=", goal,
                                       "met" if met else "MISSED")
        GOALS.append((name, met))
    print(line, flush=True)


def report_single(name, value, unit, goal=None, higher_is_better=False, fmt="%.1f"):
    line = "%-46s %12s %12s  %-18s" % (name, "", (fmt % value) + unit, "")
    if goal is not None:
        met = value >= goal if higher_is_better else value <= goal
        line += " goal %s %s: %s" % (">=" if higher_is_better else "<=", fmt % goal,
                                     "met" if met else "MISSED")
        GOALS.append((name, met))
    print(line, flush=True)


def header(title):
    print("\n== %s" % title)
    print("%-46s %12s %12s  %-18s" % ("figure", "anchor", "Pelkora", "ratio (spread)"), flush=True)


# The goals are for the worker counts a user runs; others are information.
ENGINE_GOAL_WORKERS = (2, 15)


def engine_only(build, url, reps, seconds, worker_counts):
    header("engine only, no window, delay 0 (anchor: libcurl pollers making the program's request)")
    tool = os.path.join(build, "bench", "pelkora_poll_bench")
    for workers in worker_counts:
        def start(mode):
            return Held([tool, mode, "--url", url, "--workers", str(workers)])
        ps = interleaved(reps, seconds, lambda: start("anchor"), lambda: start("engine"))
        rate = lambda f: f["polls"] / f["seconds"]
        cpu = lambda f: f["cpu_us"] / max(f["polls"], 1)
        goal = workers in ENGINE_GOAL_WORKERS
        report("polls/s, %d workers" % workers, [rate(a) for a, _ in ps],
               [rate(p) for _, p in ps], "", goal=0.95 if goal else None)
        report("CPU per poll, %d workers" % workers, [cpu(a) for a, _ in ps],
               [cpu(p) for _, p in ps], " µs", goal=1.10 if goal else None,
               higher_is_better=False, fmt="%.1f")


# The window's figures are for these worker counts: the most the spinner
# steps to, and the most the box takes.
WINDOW_WORKERS = (15, 99)


def with_window(build, url, reps, seconds):
    tool = os.path.join(build, "bench", "pelkora_window_bench")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    for workers in WINDOW_WORKERS:
        header("real window shown, %d workers, delay 0 (anchor: bare pollers beside a bare Qt "
               "window)" % workers)

        def start(mode):
            return Held([tool, mode, "--url", url, "--workers", str(workers)], env=env)
        ps = interleaved(reps, seconds, lambda: start("anchor"), lambda: start("program"))
        rate = lambda f: f["polls"] / f["seconds"]
        cpu = lambda f: f["cpu_us"] / max(f["polls"], 1)
        report("polls/s, %d workers" % workers, [rate(a) for a, _ in ps],
               [rate(p) for _, p in ps], "", goal=0.95)
        report("CPU per poll, %d workers" % workers, [cpu(a) for a, _ in ps],
               [cpu(p) for _, p in ps], " µs", goal=1.10, higher_is_better=False, fmt="%.1f")
        report("GUI-thread CPU per poll, %d workers" % workers,
               [a["gui_cpu_us"] / max(a["polls"], 1) for a, _ in ps],
               [p["gui_cpu_us"] / max(p["polls"], 1) for _, p in ps], " µs", fmt="%.2f")
        gui_share = statistics.median(100.0 * p["gui_cpu_us"] / (p["seconds"] * 1e6)
                                      for _, p in ps)
        report_single("GUI thread, %% of one core, %d workers" % workers, gui_share, " %",
                      goal=1.0, fmt="%.2f")

        # The pace of the window and of the GUI thread's timer, in runs of
        # their own (a stopped process's timer would be late by the time it
        # stood).
        def one(mode):
            return run([tool, mode, "--url", url, "--workers", str(workers), "--seconds",
                        str(seconds), "--warmup", "0.5"], env=env)
        runs = [(one("anchor"), one("program")) for _ in range(3)]
        flushes = statistics.median(p["flushes"] / p["seconds"] for _, p in runs)
        report_single("flushes per second, %d workers" % workers, flushes, "", goal=60,
                      fmt="%.0f")
        late = statistics.median(p["late_p99_us"] / 1000 for _, p in runs)
        late_a = statistics.median(a["late_p99_us"] / 1000 for a, _ in runs)
        name = "10 ms GUI timer late, p99, %d workers" % workers
        print("%-46s %12s %12s" % (name, "%.1f ms" % late_a, "%.1f ms" % late))
        GOALS.append((name + " <= 5 ms", late <= 5.0))
        print("%-46s %12s %12s  goal <= 5 ms: %s" % ("", "", "", "met" if late <= 5.0
                                                      else "MISSED"), flush=True)


def slow_run(build, url, seconds):
    header("a run of 2 workers at delay 4, real window (CPU of one core)")
    tool = os.path.join(build, "bench", "pelkora_window_bench")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    f = run([tool, "program", "--url", url, "--workers", "2", "--delay", "4", "--seconds",
             str(seconds), "--warmup", "1", "--timer", "0"], env=env, timeout=seconds + 60)
    report_single("CPU, 2 workers at delay 4", 100.0 * f["cpu_us"] / (f["seconds"] * 1e6), " %",
                  goal=0.5, fmt="%.2f")


def stops(build, url, seconds):
    header("a stop, from the click to the last worker's end (15 workers)")
    tool = os.path.join(build, "bench", "pelkora_poll_bench")
    for name, target in (("answering server", url), ("stalling server", "stall")):
        f = run([tool, "stop", "--url", target, "--workers", "15", "--seconds", str(seconds)],
                timeout=seconds + 120)
        report_single("stop, %s (median %.1f ms of %d), longest" %
                      (name, f["median_us"] / 1000, f["stops"]), f["max_us"] / 1000, " ms",
                      goal=100, fmt="%.1f")


BOMBS = ("gzip", "deflate", "br", "zstd")


def bombs(build, reps, seconds, workers=99):
    header("%d workers, delay 0, every reply a bomb (anchors: plain replies at the 1 MiB "
           "cap for CPU, the ordinary page for RSS)" % workers)
    tool = os.path.join(build, "bench", "pelkora_poll_bench")
    servers = {}
    try:
        for reply in ("page", "max") + BOMBS:
            servers[reply] = subprocess.Popen(
                [os.path.join(build, "bench", "pelkora_bench_server"), "--seconds", "1200",
                 "--reply", reply], stdout=subprocess.PIPE, text=True)
        urls = {reply: "http://127.0.0.1:%d" % int(parse(server.stdout.readline())["port"])
                for reply, server in servers.items()}

        def start(reply):
            return Held([tool, "engine", "--url", urls[reply], "--workers", str(workers),
                         "--reads", "1"])
        cpu = lambda f: f["cpu_us"] / max(f["polls"], 1)
        for bomb in BOMBS:
            ps = interleaved(reps, seconds, lambda: start("max"), lambda: start(bomb))
            report("CPU per poll, %s bomb" % bomb, [cpu(a) for a, _ in ps],
                   [cpu(p) for _, p in ps], " µs", goal=2.0, higher_is_better=False, fmt="%.1f")
            peaks = []
            for _ in range(3):
                interleaved(1, seconds, lambda: start("page"), lambda: start(bomb), peaks=peaks)
            report("peak RSS, %s bomb" % bomb, [a / 1024 for a, _ in peaks],
                   [p / 1024 for _, p in peaks], " MB", goal=1.25, higher_is_better=False,
                   fmt="%.1f")
    finally:
        for server in servers.values():
            server.terminate()
            server.wait(timeout=10)


def callgrind(argv, out, env=None, extra=()):
    """Runs a benchmark program under callgrind: (its figures, the Ir count
    of each thread in the order callgrind numbers them; of the whole
    process without --separate-threads=yes)."""
    cmd = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + list(extra) + argv
    figures = run(cmd, env=env, timeout=900)
    counts = []
    names = sorted(glob.glob(out + "-*")) or [out]
    for name in names:
        with open(name) as f:
            for line in f:
                if line.startswith("summary:") or line.startswith("totals:"):
                    counts.append(int(line.split()[1]))
                    break
    return figures, counts


def instructions(build, url, polls, gui_seconds):
    header("instructions under callgrind (deterministic within about 0.5 %)")
    if shutil.which("valgrind") is None:
        print("valgrind not found: instructions not counted")
        return
    tool = os.path.join(build, "bench", "pelkora_poll_bench")
    with tempfile.TemporaryDirectory(prefix="pelkora-callgrind-") as work:
        # One poll's instructions alone, over the same number of polls on
        # either side, at 2 workers.
        per_poll = {}
        for mode, function in (("anchor", "pelkora::bench::BarePoll*"),
                               ("engine", "pelkora::PollWorker::Iterate()")):
            f, counts = callgrind(
                [tool, mode, "--url", url, "--workers", "2", "--polls", str(polls),
                 "--warmup", "0.5"], os.path.join(work, mode + ".out"),
                extra=["--collect-atstart=no", "--toggle-collect=" + function])
            per_poll[mode] = sum(counts) / max(f["total_polls"], 1)
        report("instructions per poll, 2 workers", [per_poll["anchor"]], [per_poll["engine"]], "",
               goal=1.05, higher_is_better=False, ratio_fmt="%.3f")

        # The GUI thread with the window shown, 15 workers at delay 0: two
        # runs that differ only in how long they measure, so that the
        # difference is the steady run's, without the start-up.
        tool = os.path.join(build, "bench", "pelkora_window_bench")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        runs = []
        for seconds in (gui_seconds, 2 * gui_seconds):
            f, counts = callgrind(
                [tool, "program", "--url", url, "--workers", "15", "--seconds", str(seconds),
                 "--warmup", "2", "--timer", "0"], os.path.join(work, "gui%d.out" % seconds),
                env=env, extra=["--separate-threads=yes"])
            runs.append((f, counts[0] if counts else 0))
        (f1, gui1), (f2, gui2) = runs
        seconds = f2["seconds"] - f1["seconds"]
        flushes = f2["flushes"] - f1["flushes"]
        rate = (gui2 - gui1) / max(seconds, 1e-9)
        report_single("GUI thread, instructions a second, 15 workers", rate / 1e6, " M")
        report_single("GUI thread, instructions a flush (%.0f flushes a second)" %
                      (flushes / max(seconds, 1e-9)), (gui2 - gui1) / max(flushes, 1) / 1e3, " k")


def start_up(build, reps, idle_seconds):
    header("start-up on an X server (anchor: a bare Qt window with a 28×3 list)")
    xvfb = shutil.which("Xvfb")
    if xvfb is None:
        print("Xvfb not found: start-up not measured")
        return
    probe = os.path.join(build, "bench", "pelkora_startup_probe")
    bare = os.path.join(build, "bench", "pelkora_bare_window")
    program = os.path.join(build, "ui", "pelkora")
    with tempfile.TemporaryDirectory(prefix="pelkora-bench-") as work:
        # The program keeps its record file beside itself: run a copy.
        shutil.copy2(program, os.path.join(work, "pelkora"))
        program = os.path.join(work, "pelkora")
        read_fd, write_fd = os.pipe()
        server = subprocess.Popen([xvfb, "-displayfd", str(write_fd), "-screen", "0",
                                   "1280x800x24", "-nolisten", "tcp"], pass_fds=(write_fd,),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        try:
            # The pipe stays open while the server runs: it fails when its
            # write of the display number does.
            display = os.read(read_fd, 64).decode().strip()
            env = dict(os.environ, DISPLAY=":" + display, XDG_RUNTIME_DIR=work)
            env.pop("WAYLAND_DISPLAY", None)
            env.pop("QT_QPA_PLATFORM", None)

            def one(target, idle=0.0):
                return run([probe, "--settle", "3", "--idle", str(idle), "--", target], env=env,
                           timeout=60)
            ps = pairs(reps, lambda: one(bare), lambda: one(program))
            report("start to window mapped", [a["mapped_us"] / 1000 for a, _ in ps],
                   [p["mapped_us"] / 1000 for _, p in ps], " ms", goal=1.5,
                   higher_is_better=False)
            report("peak RSS 3 s after start", [a["peak_rss_kb"] / 1024 for a, _ in ps],
                   [p["peak_rss_kb"] / 1024 for _, p in ps], " MB", goal=1.5,
                   higher_is_better=False, fmt="%.1f")
            if idle_seconds > 0:
                f = one(program, idle_seconds)
                report_single("CPU idle, no run (%.0f s)" % f["idle_seconds"],
                              100.0 * f["idle_cpu_us"] / (f["idle_seconds"] * 1e6), " %",
                              goal=0.5, fmt="%.2f")
        finally:
            server.terminate()
            server.wait(timeout=10)
            os.close(read_fd)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--reps", type=int, default=7)
    parser.add_argument("--seconds", type=float, default=2.0)
    parser.add_argument("--quick", action="store_true", help="15 workers only, 3 pairs")
    parser.add_argument("--workers", type=int, action="append",
                        help="engine figures for these worker counts only")
    parser.add_argument("--only", action="append",
                        choices=["engine", "window", "slow", "stop", "startup", "bombs",
                                 "instructions"],
                        help="measure only these groups of figures")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    reps = 3 if args.quick else max(args.reps, 1)
    workers = args.workers or ([15] if args.quick else [1, 2, 15, 64])

    server = subprocess.Popen([os.path.join(args.build, "bench", "pelkora_bench_server"),
                               "--seconds", "1200"], stdout=subprocess.PIPE, text=True)
    try:
        url = "http://127.0.0.1:%d" % int(parse(server.stdout.readline())["port"])
        print("Pelkora benchmarks: %d blocks per figure, %.1f s of each side in each "
              "(start-up: %d runs of each); server %s" % (reps, args.seconds, reps, url))
        print("Load while measuring (other processes count): %s" %
              " ".join(open("/proc/loadavg").read().split()[:3]))
        groups = set(args.only or
                     ["engine", "window", "slow", "stop", "startup", "bombs", "instructions"])
        if "engine" in groups:
            engine_only(args.build, url, reps, args.seconds, workers)
        if "window" in groups:
            with_window(args.build, url, reps, args.seconds)
        if "slow" in groups:
            slow_run(args.build, url, 8 if args.quick else 20)
        if "stop" in groups:
            stops(args.build, url, 3 if args.quick else 10)
        if "startup" in groups:
            start_up(args.build, reps, 0 if args.quick else 20)
        if "bombs" in groups:
            bombs(args.build, reps, args.seconds)
        if "instructions" in groups:
            instructions(args.build, url, 2000 if args.quick else 6000, 3 if args.quick else 5)
    finally:
        server.terminate()
        server.wait(timeout=10)

    missed = [name for name, met in GOALS if not met]
    print("\n%d of %d goals met%s" % (len(GOALS) - len(missed), len(GOALS),
                                      (": missed " + "; ".join(missed)) if missed else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
