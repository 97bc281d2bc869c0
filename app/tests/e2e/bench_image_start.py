#!/usr/bin/env python3
"""How long the program takes from its start to a booted page when started from the application
image, set beside the same build's program started from the build tree: the session's start of
the program through the booted page (WebKitWebDriver already up), ROUNDS rounds of each,
alternating. Prints the medians and their ratio; it asserts nothing and is not a test.

Usage: python3 bench_image_start.py IMAGE PROGRAM [ROUNDS]
"""
import json
import pathlib
import statistics
import sys
import tempfile
import time

import program as e2e


class Timed(e2e.Program):
    def attach(self):
        started = time.monotonic()
        super().attach()
        self.booted_after = time.monotonic() - started


def once(binary):
    with tempfile.TemporaryDirectory(prefix="corvanto-bench-") as artifacts:
        program = Timed(binary, pathlib.Path(artifacts))
        program.start()
        try:
            return program.booted_after
        finally:
            program.close()


def main():
    image, tree = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    times = {"image": [], "tree": []}
    for _ in range(rounds):
        times["image"].append(once(image))
        times["tree"].append(once(tree))
    image_s, tree_s = statistics.median(times["image"]), statistics.median(times["tree"])
    print(json.dumps({"imageSeconds": round(image_s, 3), "treeSeconds": round(tree_s, 3),
                      "ratio": round(image_s / tree_s, 2) if tree_s > 0 else None}), flush=True)


if __name__ == "__main__":
    main()
