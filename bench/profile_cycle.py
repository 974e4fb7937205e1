#!/usr/bin/env python3
"""Reads a perf.data of the logger (profile_cycle.sh) and prints where its measurement cycle
spends its time: the samples under MeasurementCycle::run only, split into kernel and user
space, the kernel's share by system call, and the cycle's parts: each sample goes to the first
part of PARTS whose frame it passes through. Shares are of the cycle's samples; times follow
from a cycle time measured without perf (quellrec_logger_bench)."""
import collections
import re
import subprocess
import sys

# The cycle's parts, by a frame their samples pass through; the first that matches counts, so
# the parts within the store come before the store's own calls (create, sync, close, rename).
PARTS = [("lumvex_core_riff_flush", "the flush (the library's stat and write)"),
         ("copyFileData", "the store's copy"),
         ("setCopyMode", "the store's permission change"),
         ("checkStillHeld", "the two checks (destination's path, lock file)"),
         ("ensureSpace", "the ring's space query and deletion"),
         ("OutputStore::store", "the store's create, sync, close and rename"),
         ("storeSamples", "storeSamples"), ("writeBackCurrent", "writeBackCurrent"),
         ("ChannelSection::set", "ChannelSection::set*"),
         ("ScopeSection::setTime", "ScopeSection::setTime"), ("makeTimestamp", "makeTimestamp"),
         ("measurementFileName", "measurementFileName"), ("lumvex_hw_", "the simulator's calls"),
         ("checkLastStatus", "checkLastStatus")]


def samples(data):
    script = subprocess.run(["perf", "script", "-i", data, "-F", "period,ip,sym,dso"],
                            capture_output=True, text=True, check=True).stdout
    for block in script.split("\n\n"):
        lines = [line.strip() for line in block.strip().split("\n") if line.strip()]
        if len(lines) < 2 or not lines[0].split()[0].isdigit():
            continue
        yield int(lines[0].split()[0]), lines[1:]


def main(data):
    total = cycle = kernel = 0
    calls, parts = collections.Counter(), collections.Counter()
    for period, frames in samples(data):
        total += period
        inside = next((i for i, f in enumerate(frames) if "MeasurementCycle::run" in f), None)
        if inside is None:
            continue
        cycle += period
        if "[kernel.kallsyms]" in frames[0]:
            kernel += period
            name = None
            for frame in frames:
                found = re.search(r"__(?:x64|se|do)_sys_(\w+)", frame)
                name = found.group(1) if found else name
                if "entry_SYSCALL" in frame:
                    break
            calls[name or "(no system call: faults, interrupts)"] += period
        part = next((name for key, name in PARTS if any(key in f for f in frames[:inside])),
                    "the cycle itself and the rest")
        parts[part] += period
    if cycle == 0:
        sys.exit("no samples under MeasurementCycle::run")
    share = lambda v: f"{100.0 * v / cycle:5.1f}%"
    print(f"the cycle: {100.0 * cycle / total:.1f}% of the process's samples")
    print(f"kernel {share(kernel)}, user space {share(cycle - kernel)}")
    print("kernel time by system call:")
    for name, value in calls.most_common():
        print(f"  {share(value)} {name}")
    print("the cycle's parts (kernel and user space):")
    for name, value in parts.most_common():
        print(f"  {share(value)} {name}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "perf.data")
