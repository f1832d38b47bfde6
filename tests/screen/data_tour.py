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


# The data window (shown at a start without data) and its buttons; the question and finished boxes' buttons.
DATA_WINDOW = [p for n, p, _ in tour.FIRST_START if n == "data update"][0]
AGREE = [b for n, _, b in tour.FIRST_START if n == "agreement"][0]
AGREEMENT = [p for n, p, _ in tour.FIRST_START if n == "agreement"][0]
DOWNLOAD = (515, 655)
# The start question: the bodies of its buttons No and Yes beside their captions; Yes.
QUESTION = [((260, 400), "grey"), ((560, 400), "grey")]
YES = (658, 410)
FINISHED_OK = (511, 410)


RESULT_OK = (511, 398)


def finished_box(s):
    """The finished box: its body left of the Ok button."""
    return all(abs(a - b) < 6 for a, b in zip(s.px(330, 360), (44, 50, 72))) and tour.colour_class(s.px(440, 400)) == "grey"


def result_box(s):
    """The small box of a check's result: its body left of the Ok button (the wider finished box has its body and
    Ok there too)."""
    return all(abs(a - b) < 6 for a, b in zip(s.px(400, 390), (44, 50, 72))) and \
        tour.colour_class(s.px(462, 390)) == "grey" and not finished_box(s)

# The first row of the available packages.
PACKAGE_ROW = (15, 195, 470, 222)
PACKAGE_FILES = ["ElementOffsets.dat", "Elements.dat", "Names.dat", "AreaLeafes.dat"]


def package_files(chartgen, work):
    """The files of a chart package: a set written by chartgen, by their mirror paths."""
    source = os.path.join(work, "package")
    os.makedirs(source)
    listing = os.path.join(work, "package.txt")
    write(listing, SETS.split("set|file=Tour_South")[0].replace("Location=Tour_North", "Location=D").encode())
    if subprocess.run([chartgen, listing, source]).returncode != 0:
        return None
    return {"/pkg/" + f: read(os.path.join(source, "D", f)) for f in PACKAGE_FILES}


def configure_server(home, server, mirror):
    """Points the program's data.ini at the loopback server and mirror, with an account."""
    path = os.path.join(home, "com.TarvekAero.Altivue", "data", "data.ini")
    text = read(path).decode("latin-1") if os.path.exists(path) else ""
    text += "UpdateServer = 127.0.0.1\nUpdatePort = %d\nHttpPort = %d\nSubId = source:127.0.0.1/pilot\n" % (
        server.port, mirror.port)
    write(path, text.encode("latin-1"))


def answer_until(screen, done, what, name, timeout=240, boxes=()):
    """Answers the start's questions (agreement, attitude source, display preset) as the first start does, and each
    (shown(capture), button) of boxes, until done(capture) holds; returns that capture or None."""
    answers = [(lambda s, p=p: tour.matches(s, p), b) for n, p, b in tour.FIRST_START
               if n not in ("data update", "data account")]
    # A box over a question is answered first: the question takes no tap while the box is up.
    answers = list(boxes) + answers
    end = time.time() + timeout
    while time.time() < end:
        s = screen.shot()
        if done(s):
            if screen.shots:
                s.save_png(os.path.join(screen.shots, name + ".png"))
            return s
        for shown, button in answers:
            if shown(s):
                print("answered at %s (%s)" % (button, name))
                screen.click(*button)
                screen.settle(s)
                break
        else:
            time.sleep(0.2)
    check(False, what + " (not within %d s)" % timeout, screen.shot())
    return None


def start_to_agreement(program, home, logs, shots, name):
    shutil.rmtree(logs, ignore_errors=True)
    os.makedirs(logs)
    process, window = tour.start(program, home, logs)
    if not check(window is not None, name + ": the window opens" + ("" if window else tour.no_window(process))):
        tour.stop(process)
        return process, None
    screen = tour.Screen(window, shots)
    if screen.wait(lambda now: tour.matches(now, AGREEMENT), name + ": the agreement shows", timeout=240):
        screen.click(*AGREE)
    return process, screen


def update_session(program, chartgen, shots):
    """A first install against a server and a mirror on loopback, cut short by a kill while a file is on its way;
    the next start asks to resume it, and its finished box loads the data."""
    import update_peers as peers
    work, home, logs = tour.work_folders("altivue-update-")
    server = mirror = None
    try:
        files = package_files(chartgen, work)
        if not check(files is not None, "chartgen writes the package's set") or \
                not tour.first_start_config(program, home, logs, shots):
            return
        description = ("Type = DATA\nName = D\nVendor = Tour\nVersion = 2\nFileNames = %s\nCheckSums = %s\n"
                       "Suffix = \nMirror = 127.0.0.1\nMirrorPrefix = /pkg/\nExpires = 2030-12-31\n" %
                       ("$".join(PACKAGE_FILES), "$".join("0" for _ in PACKAGE_FILES)))
        server = peers.DataServer([("Data_D", 2, sum(len(b) for b in files.values()) + 1000)],
                                  {"Data_D": description})
        mirror = peers.Mirror(files)
        mirror.stall = "/pkg/Names.dat"
        configure_server(home, server, mirror)

        process, screen = start_to_agreement(program, home, logs, shots, "update, first session")
        if screen is None:
            return
        try:
            window = answer_until(screen, lambda now: tour.matches(now, DATA_WINDOW), "the data window opens without data",
                                  "update-window")
            listed = window and screen.wait(lambda now: any(r[0] == 0 for r in server.requests) and
                                            now.spread(PACKAGE_ROW) > 0.05, "the check lists the package",
                                            name="update-listed")
            if not listed:
                return
            screen.click(*DOWNLOAD)
            end = time.time() + 120
            while time.time() < end and mirror.stall not in mirror.served:
                time.sleep(0.2)
            check(mirror.stall in mirror.served, "the download reaches the file that stalls")
            time.sleep(1)
            screen.shot("update-downloading")
        finally:
            process.kill()
            process.wait()
        package_dir = os.path.join(home, "com.TarvekAero.Altivue", "Altivue", "ChartData", "Tour_D")
        check(not os.path.exists(package_dir + ".sci"), "the cut download installed nothing")

        mirror.stall = None
        mirror.lifted.set()
        process, screen = start_to_agreement(program, home, logs, shots, "update, second session")
        if screen is None:
            return
        try:
            question = answer_until(screen, lambda now: tour.matches(now, QUESTION),
                                    "the start asks to resume the download", "update-question")
            if not question:
                return
            screen.click(*YES)
            if not answer_until(screen, lambda now: os.path.exists(package_dir + ".sci"),
                                "the resumed download installs the package", "update-installed"):
                return
            finished = answer_until(screen, finished_box, "the finished box shows", "update-finished")
            if not finished:
                return
            screen.click(*FINISHED_OK)
            screen.settle(finished)
            # The reload checks again: its small box says nothing is new; its Ok is pressed. Under load the
            # display preset question may come before or under that box; each is answered as it shows.
            told = answer_until(screen, result_box, "the new check says nothing is new", "update-checked-again",
                                boxes=[(finished_box, FINISHED_OK)])
            if told:
                screen.click(*RESULT_OK)
                screen.settle(told)
            after = answer_until(screen, lambda now: tour.is_main_display(now) and not result_box(now) and not any(
                tour.matches(now, p) for _, p, _ in tour.FIRST_START), "the display is back after Ok", "update-after-ok",
                boxes=[(result_box, RESULT_OK)])
            # The reload read the installed set: the red box that said no data was installed is gone (the log
            # names no set it reads); the sensors' one-line warning may stay.
            box = after and after.message_box()
            check(after is not None and (box is None or box[3] - box[1] < 40),
                  "no box says that no data is installed (%s)" % (box,), after)
        finally:
            tour.stop(process)
    finally:
        if server:
            server.close()
        if mirror:
            mirror.close()
        shutil.rmtree(work, ignore_errors=True)


def main():
    args = sys.argv[1:]
    if not tour.can_run(args):
        return 77
    chartgen = tour.option(args, "--chartgen", None)
    if not check(bool(chartgen), "--chartgen names the set writer"):
        return tour.outcome()
    shots = tour.shots_folder(args, "data")
    if "--update-only" not in args:
        damaged_sets(os.path.abspath(args[0]), chartgen, shots)
    update_session(os.path.abspath(args[0]), chartgen, shots)
    return tour.outcome()


if __name__ == "__main__":
    sys.exit(main())
