#!/usr/bin/env python3
"""Chart data in the running program: a set whose files were damaged after their install (one damage of each file)
is named in a box on screen and in the log, while the set beside it is served.

Usage: data_tour.py PROGRAM --chartgen CHARTGEN [--shots DIR]
Needs DISPLAY, xdotool and libX11; exits 77 (skipped) without them.
"""

import os
import shutil
import struct
import subprocess
import sys
import time

import screen_tour as tour
from screen_tour import H, W, check

SETS = """set|file=Tour_North.sci|Vendor=Tour|AreaName=North|ChartVersion=1|Expires=2030/1/1|Location=Tour_North
airport|lat=47.37|lon=8.55|ident=LSTN|name=North Field|ele=1400|rwy=09/27:1200:30|freq=TWR:118.275
vor|lat=47.4|lon=8.6|ident=TNV|mhz=112|khz=500|name=NORTHVOR
ndb|lat=47.2|lon=8.7|freq=345|ident=TN|name=NORTHNDB
waypoint|lat=47.3|lon=8.3|ident=NORTW|pub=1
set|file=Tour_South.sci|Vendor=Tour|AreaName=South|ChartVersion=1|Expires=2030/1/1|Location=Tour_South
airport|lat=47.1|lon=8.4|ident=LSTS|name=South Field|ele=1300|rwy=18/36:900:25
"""

# The middle of the screen, where a box of half its width and a quarter of its height shows.
BOX_AREA = (W // 4, 3 * H // 8, 3 * W // 4, 5 * H // 8)


def le32(*values):
    return b"".join(struct.pack("<i", v) for v in values)


# One damage of each file of the North set: (file under ChartData, what, new bytes from the old ones).
DAMAGES = [
    ("Tour_North/AreaLeafes.dat", "records after the end record", lambda b: b + le32(431576, 0, 18179, 1, 0)),
    ("Tour_North/ElementOffsets.dat", "cut to half", lambda b: b[:len(b) // 2]),
    ("Tour_North/Elements.dat", "cut to half", lambda b: b[:len(b) // 2]),
    ("Tour_North/Names.dat", "bytes after the tree", lambda b: b + le32(0)),
    ("Tour_North.sci", "empty", lambda b: b""),
]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def log_text(logs):
    try:
        return read(os.path.join(logs, "log.txt")).decode("latin-1")
    except OSError:
        return ""


def start_and_wait(program, home, logs, shots, name, told):
    """Starts the program on the home with a fresh log folder; waits until the log says what told() looks for (None:
    until the display is up and still). Returns the settled capture, or None."""
    shutil.rmtree(logs, ignore_errors=True)
    os.makedirs(logs)
    process, window = tour.start(program, home, logs)
    try:
        if not check(window is not None, name + ": the window opens" + ("" if window else tour.no_window(process))):
            return None
        screen = tour.Screen(window, shots)
        tour.pass_first_start(screen)
        end = time.time() + 240
        while time.time() < end and not (told(log_text(logs)) if told else "new TerrainManager" in log_text(logs)):
            time.sleep(0.2)
        check(time.time() < end, name + ": the log says it within 240 s")
        return screen.still(screen.settle(screen.shot(), timeout=10))
    finally:
        if shots and window:
            tour.Screen(window, shots).shot(name)
        tour.stop(process)


def damaged_sets(program, chartgen, shots):
    work, home, logs = tour.work_folders("altivue-data-")
    try:
        if not tour.first_start_config(program, home, logs, shots):
            return
        chart_data = os.path.join(home, "com.TarvekAero.Altivue", "Altivue", "ChartData")
        os.makedirs(chart_data, exist_ok=True)
        listing = os.path.join(work, "sets.txt")
        write(listing, SETS.encode())
        if not check(subprocess.run([chartgen, listing, chart_data]).returncode == 0, "chartgen writes the sets"):
            return
        intact = start_and_wait(program, home, logs, shots, "data-intact", None)
        check(intact is not None and "is damaged" not in log_text(logs), "the intact sets are told of no damage")
        for file, what, damage in DAMAGES:
            name = os.path.basename(file)
            path = os.path.join(chart_data, file)
            before = read(path)
            write(path, damage(before))
            shot_name = "data-damaged-" + name.replace(".", "-")
            expected = "Chart data set %s is damaged (" % ("Tour_North" if name.endswith(".sci") else "Tour North")

            def told(log):
                return expected in log

            s = start_and_wait(program, home, logs, shots, shot_name, told)
            log = log_text(logs)
            line = next((l for l in log.split("\n") if expected in l), "")
            check(name in line and "South" not in line, "%s %s: the log names the set and the file (%s)" % (name, what,
                                                                                                            line))
            if s is not None and intact is not None:
                differs = s.differing(intact, BOX_AREA)
                check(differs > 0.2, "%s %s: a box shows in the middle (%.2f differs)" % (name, what, differs), s)
            write(path, before)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    args = sys.argv[1:]
    if not tour.can_run(args):
        return 77
    chartgen = tour.option(args, "--chartgen", None)
    if not check(bool(chartgen), "--chartgen names the set writer"):
        return tour.outcome()
    shots = tour.shots_folder(args, "data")
    damaged_sets(os.path.abspath(args[0]), chartgen, shots)
    return tour.outcome()


if __name__ == "__main__":
    sys.exit(main())
