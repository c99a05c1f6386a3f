#!/usr/bin/env python3
"""Peak memory of one specification run over adversarial payload shapes.

Usage: payload_memory.py SPECGEN [MEGABYTES [SHAPE-WORD]]

Builds each payload at about MEGABYTES (default 10) in a scratch folder, runs
SPECGEN BASE < payload in a child of its own and reads the child's peak
resident size. The target is 4 x the payload's size + 40 MiB. A SHAPE-WORD
runs only the shapes whose name holds it (e.g. "ignored").
"""
import os
import subprocess
import sys
import tempfile

MIB = 1024 * 1024


def repeat(prefix, item, suffix, size):
    count = max(1, (size - len(prefix) - len(suffix)) // (len(item) + 1))
    return prefix + ",".join([item] * count) + suffix


SHAPES = {
    "{}-types": lambda size: repeat('{"types":[', "{}", "]}", size),
    "empty attributes": lambda size: repeat('{"types":[{"code":"A","attributes":[', "{}", "]}]}", size),
    "zeros in an ignored key": lambda size: repeat('{"ignored":[', "0", "]}", size),
    "deep legal nesting, ignored": lambda size: '{"ignored":' + "[" * (size // 2) + "]" * (size // 2) + "}",
    "long strings": lambda size: repeat('{"types":[', '{"designation":"' + "ж" * 2500 + '"}', "]}", size // 2),
    "huge numbers, ignored": lambda size: repeat('{"ignored":[', "1e999", "]}", size),
    "zeros in a kept key": lambda size: repeat('{"meta":{"bbox":[', "0", "]}}", size),
    "one long kept text": lambda size: '{"types":[{"code":"' + "ж" * (size // 2 - 12) + '"}]}',
}

# A fresh small interpreter starts the run: a child's peak resident size
# counts what it held before exec, so the parent must not be this script,
# which has just held the payload text.
LAUNCHER = """
import os, sys, time
specgen, base, payload = sys.argv[1:4]
start = time.monotonic()
pid = os.fork()
if pid == 0:
    fd = os.open(payload, os.O_RDONLY)
    os.dup2(fd, 0)
    out = os.open(os.devnull, os.O_WRONLY)
    os.dup2(out, 1)
    os.execv(specgen, [specgen, base])
_, status, usage = os.wait4(pid, 0)
print(usage.ru_maxrss, time.monotonic() - start, os.waitstatus_to_exitcode(status))
"""


def peak_rss_of(specgen, payload_path, base):
    out = subprocess.run([sys.executable, "-c", LAUNCHER, specgen, base, payload_path],
                         check=True, capture_output=True, text=True).stdout
    kib, seconds, code = out.split()
    return int(kib) * 1024, float(seconds), int(code)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    specgen = sys.argv[1]
    size = int(float(sys.argv[2]) * MIB) if len(sys.argv) > 2 else 10 * MIB
    print(f"{'shape':30} {'payload':>9} {'peak RSS':>10} {'target':>9} {'ratio':>6} {'time':>7}  answer")
    with tempfile.TemporaryDirectory() as scratch:
        only = sys.argv[3] if len(sys.argv) > 3 else ""
        for name, make in SHAPES.items():
            if only not in name:
                continue
            path = os.path.join(scratch, "payload.json")
            with open(path, "w", encoding="utf-8") as f:
                f.write(make(size))
            payload = os.path.getsize(path)
            peak, seconds, code = peak_rss_of(specgen, path, os.path.join(scratch, "base"))
            target = 4 * payload + 40 * MIB
            verdict = "met" if peak <= target else "MISSED"
            print(f"{name:30} {payload / MIB:8.1f}M {peak / MIB:9.1f}M {target / MIB:8.1f}M "
                  f"{peak / target:6.2f} {seconds:6.2f}s  {'ok' if code == 0 else 'error'} {verdict}")


if __name__ == "__main__":
    main()
