#!/usr/bin/env python3
"""Runs one fuzz target for a time budget, as its CTest test.

  run_target.py SECONDS TARGET CORPUS SEEDS DICTIONARY FINDINGS

Runs TARGET (a libFuzzer program) for SECONDS from the inputs it kept in
CORPUS (where it keeps those that reach further) and its SEEDS, with
DICTIONARY; an input that fails is written to FINDINGS. A line tells the
runs and the coverage (edges and features) at the start and at the end.
After a failure, the end of the target's log, then every input that failed
base64-encoded (libFuzzer prints it itself for short inputs only) with the
command that replays it.
"""

import base64
import os
import re
import subprocess
import sys


def last(pattern, log):
    found = re.findall(pattern, log, re.MULTILINE)
    return found[-1] if found else None


def coverage(stage, log):
    found = last(rf"{stage}\s+cov: (\d+) ft: (\d+)", log)
    return found if found else ("?", "?")


def main(argv):
    if len(argv) != 7:
        sys.exit("usage: run_target.py SECONDS TARGET CORPUS SEEDS DICTIONARY FINDINGS")
    seconds, target, corpus, seeds, dictionary, findings = argv[1:]
    name = os.path.basename(target)
    os.makedirs(corpus, exist_ok=True)
    os.makedirs(findings, exist_ok=True)
    command = [target, f"-max_total_time={seconds}", "-timeout=10", "-rss_limit_mb=2048",
               "-print_final_stats=1", f"-dict={dictionary}",
               f"-artifact_prefix={os.path.join(findings, '')}", corpus, seeds]
    fuzzer = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, errors="replace", check=False)
    log = fuzzer.stdout
    runs = last(r"^stat::number_of_executed_units:\s*(\d+)", log) or "?"
    edges_start, features_start = coverage("INITED", log)
    edges_end, features_end = coverage("DONE", log)
    if fuzzer.returncode == 0:
        print(f"{name}: {runs} runs in {seconds} s; edges {edges_start} -> {edges_end}, "
              f"features {features_start} -> {features_end}; nothing found")
        return 0
    print(f"{name}: FAILED (exit {fuzzer.returncode}) after {runs} runs; the end of its log:")
    # The progress lines are many and say nothing a failure needs.
    kept = [line for line in log.splitlines() if not re.match(r"#\d+\s+(NEW|REDUCE|pulse)", line)]
    print("\n".join(kept[-60:]))
    for path in re.findall(r"Test unit written to (\S+)", log):
        with open(path, "rb") as f:
            data = f.read()
        print(f"{name}: the input, base64-encoded ({len(data)} bytes, kept as {path}):")
        print(base64.b64encode(data).decode("ascii"))
        print(f"{name}: replay with: {target} {path}")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
