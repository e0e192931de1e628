#!/usr/bin/env python3
"""Damages audio files the way downloads, other programs and half-finished copies do, and runs
each through `vyx-host render`, to show that every one either renders or fails cleanly.

    tests/host/damage/damage.py VYX_HOST BUNDLE SEED... [--count N] [--seed S] [--keep DIR]

For each seed file it makes N damaged copies (default 1000): a few bytes changed, the file cut
short, or a 16- or 32-bit field (in either byte order) in the first 512 bytes set to 0, a small
number or a huge one. Each copy is rendered with a time limit. A run counts as:

    rendered   exit 0 and an output file that reads back (written by the tool's own check)
    refused    exit 4, one line naming the input, and no output file
    FAULT      anything else: a signal, another exit code, a time-out, more than one line of
               output, or an output file left behind by a failure

It prints a line per seed and exits 1 if any run was a FAULT; --keep DIR keeps those inputs.
"""

import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile


def damage(data, rng):
    data = bytearray(data)
    kind = rng.choice(["bytes", "cut", "field"])

    if kind == "bytes":
        for _ in range(rng.randint(1, 8)):
            data[rng.randrange(len(data))] = rng.randrange(256)
    elif kind == "cut":
        # Most often inside the headers, where the sizes are.
        limit = min(len(data), 256) if rng.random() < 0.7 else len(data)
        del data[rng.randrange(limit):]
    else:
        width, order = rng.choice([(2, "<H"), (2, ">H"), (4, "<I"), (4, ">I")])
        offset = rng.randrange(0, max(1, min(len(data), 512) - width))
        top = (1 << (8 * width)) - 1
        value = rng.choice([0, 1, rng.randrange(2, 64), top, top // 2, top - rng.randrange(1, 64), rng.randrange(top)])
        data[offset:offset + width] = struct.pack(order, value)

    return bytes(data), kind


def run_one(tool, bundle, path, out, timeout):
    try:
        done = subprocess.run([tool, "render", bundle, path, out], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        return "FAULT", "no end within %d s" % timeout

    text = done.stdout.decode("utf-8", "replace").strip()

    if done.returncode == 0:
        return ("rendered", "") if os.path.exists(out) else ("FAULT", "exit 0 and no output")

    if done.returncode == 4 and len(text.splitlines()) == 1 and path in text and not os.path.exists(out):
        return "refused", text

    return "FAULT", "exit %d: %s" % (done.returncode, text[-300:])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tool")
    parser.add_argument("bundle")
    parser.add_argument("seeds", nargs="+")
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout", type=int, default=30)
    parser.add_argument("--keep")
    args = parser.parse_args()

    faults = 0
    scratch = tempfile.mkdtemp(prefix="vyx-damage-")

    try:
        for seed in args.seeds:
            original = open(seed, "rb").read()
            rng = random.Random("%d:%s" % (args.seed, os.path.basename(seed)))
            extension = os.path.splitext(seed)[1]
            counts = {"rendered": 0, "refused": 0, "FAULT": 0}

            for i in range(args.count):
                damaged, kind = damage(original, rng)
                path = os.path.join(scratch, "in-%d%s" % (i, extension))
                out = os.path.join(scratch, "out.wav")
                open(path, "wb").write(damaged)
                outcome, detail = run_one(args.tool, args.bundle, path, out, args.timeout)
                counts[outcome] += 1

                if outcome == "FAULT":
                    faults += 1
                    print("  FAULT %s (%s): %s" % (os.path.basename(path), kind, detail), flush=True)

                    if args.keep:
                        os.makedirs(args.keep, exist_ok=True)
                        shutil.copy(path, os.path.join(args.keep, "%s-%d%s" % (os.path.basename(seed), i, extension)))

                for leftover in os.listdir(scratch):
                    os.remove(os.path.join(scratch, leftover))

            print("%s: %d damaged copies: %d rendered, %d refused, %d faults"
                  % (os.path.basename(seed), args.count, counts["rendered"], counts["refused"], counts["FAULT"]), flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
