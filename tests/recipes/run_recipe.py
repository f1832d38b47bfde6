#!/usr/bin/env python3
"""Runs one recipe of the README or docs/ as it is written there, so that it stays true.

Each recipe below is the command exactly as the document gives it (line breaks and indentation inside the
document's backticks or code block count as one space); the run fails when the document no longer holds it.
It runs on the build folder under test: the document's build folders (build, build-asan, build-rel, build-prof)
stand for it, and its /tmp/ paths for a temporary folder of the run's own. Then the run checks what the recipe
must leave behind.

Usage: run_recipe.py NAME SOURCE_DIR BUILD_DIR
Exits 77 (skipped) when a tool the recipe needs (xvfb-run, perf) is missing or not allowed here.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

# name: (document, folder it starts in, command, what it leaves (paths under the temporary folder), tools,
# what its output must hold)
RECIPES = {
    "program-run": ("README.md", "tmp",
                    "xvfb-run -a build/bundle/altivue --home /tmp/altivue-home --frames 30 --screenshot shot.png",
                    ["shot.png"], ["xvfb-run"], ""),
    "skin-page": ("README.md", "source",
                  'cmake --build build --target skinpage media && cd build/bundle && '
                  'xvfb-run -a -s "-screen 0 1280x1024x24" ../tools/skinpage /tmp/skin-page.png',
                  ["skin-page.png"], ["xvfb-run"], ""),
    "instrument-shot": ("README.md", "bundle",
                        "ALTIVUE_SHOT_DIR=/tmp xvfb-run -a ../tests/test_instruments --gtest_filter='RecordedFlight*'",
                        ["instrument-page.png"], ["xvfb-run"], "[  PASSED  ] 1 test"),
    "fusion-replay": ("README.md", "source", "build/tools/fusion-replay tests/data/imu/fg-c172-pattern.csv.gz",
                      [], [], "roll"),
    "benchmark": ("README.md", "source", "build/bench/bench_GeoBench", [], [], "BM_"),
    "profile-benchmark": ("docs/profiling.md", "source",
                          'LP_NUM_THREADS=0 xvfb-run -a -s "-screen 0 1280x1024x24" perf record -g -o '
                          '/tmp/altivue.perf build-prof/bench/bench_InstrumentPageBench '
                          '--benchmark_filter=DrawWholeMapPage/1/',
                          ["altivue.perf"], ["xvfb-run", "perf"], "DrawWholeMapPage"),
    "profile-report": ("docs/profiling.md", "source",
                       "perf report -i /tmp/altivue.perf --no-children --sort dso,symbol --stdio | head -60",
                       [], ["perf"], "Overhead"),
}
# A recipe that reads what another leaves runs after it in the same temporary folder.
BEFORE = {"profile-report": "profile-benchmark"}
# A build folder or a /tmp path with the rest of its word: replaced whole and quoted for the shell, since the
# folders of the run may hold spaces.
BUILD_FOLDER = re.compile(r"(?<![\w./-])build(?:-asan|-rel|-prof)?(?=/| |$)(\S*)")
TMP_PATH = re.compile(r"/tmp(?=/|\s|$)(\S*)")


def document_text(source, name):
    text = open(os.path.join(source, name), encoding="utf-8").read()
    return re.sub(r"\s+", " ", text)


def run(name, source, build, tmp):
    document, start, command, leaves, tools, output = RECIPES[name]
    if command not in document_text(source, document):
        print("%s no longer gives the recipe: %s" % (document, command))
        return 1
    missing = [tool for tool in tools if not shutil.which(tool)]
    if missing:
        print("skipped: %s missing" % ", ".join(missing))
        return 77
    # /tmp first: the build folder itself may lie below /tmp.
    concrete = TMP_PATH.sub(lambda m: shlex.quote(tmp + m.group(1)), command)
    concrete = BUILD_FOLDER.sub(lambda m: shlex.quote(build + m.group(1)), concrete)
    folder = {"tmp": tmp, "source": source, "bundle": os.path.join(build, "bundle")}[start]
    print("$ cd %s && %s" % (folder, concrete), flush=True)
    environment = dict(os.environ)
    if name in ("program-run", "profile-benchmark"):
        # As the program's other runs under the sanitizer (tests/app, tests/screen): Mesa unloads its software
        # driver when the window closes, and its blocks (112 bytes for the program) are then reported from an
        # unnamed module, where no suppression can name them. tools/skinpage keeps the driver mapped instead.
        environment["ASAN_OPTIONS"] = environment.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    result = subprocess.run(["bash", "-c", concrete], cwd=folder, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, env=environment, timeout=1800)
    text = result.stdout.decode("utf-8", "replace")
    print(text[-6000:])
    if "perf" in tools and result.returncode != 0 and "perf_event_paranoid" in text:
        print("skipped: perf may not record here")
        return 77
    status = 0
    if result.returncode != 0:
        print("the recipe exits with %d" % result.returncode)
        status = 1
    for path in leaves:
        full = os.path.join(tmp, path)
        if not os.path.exists(full) or os.path.getsize(full) == 0:
            print("the recipe leaves no %s" % path)
            status = 1
    if output and output not in text:
        print("the recipe's output lacks %r" % output)
        status = 1
    return status


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in RECIPES:
        print(__doc__)
        return 2
    name, source, build = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    with tempfile.TemporaryDirectory(prefix="altivue-recipe-") as tmp:
        if name in BEFORE:
            status = run(BEFORE[name], source, build, tmp)
            if status != 0:
                return status
        return run(name, source, build, tmp)


if __name__ == "__main__":
    sys.exit(main())
