#!/usr/bin/env python3
"""The display as a pilot flies it, through the X server's input (xdotool) and window captures: a setting applied
with Ok (general, sensor and aircraft setup) keeps the page and asks no question a second time; the manual replaces the main menu and Escape goes back
one step; standard output carries nothing but the log.

Usage: flow_tour.py PROGRAM [--shots DIR]
Needs DISPLAY, xdotool and import; exits 77 (skipped) without them.
"""

import os
import shutil
import sys
import time

import screen_tour as tour
from screen_tour import H, MENU, MENU_TOP, SETUP, W, check

GENERAL_SETUP = [MENU, SETUP, (512, 300)]
SENSOR_SETUP = [MENU, SETUP, (512, 141)]
AIRCRAFT_SETUP = [MENU, SETUP, (512, 247)]
AIRCRAFT_SETUP_OK = (656, 478)
SETTINGS_OK = (804, 734)
SENSOR_SETUP_OK = (804, 739)
MANUAL = (858, 638)
# The empty middle of the main menu's popup, where the manual shows text.
MENU_PROBE = (705, 120, 1010, 300)


def with_output_to(program, work, output_path):
    """A wrapper that runs the program with its standard output in a file (the tour's start discards it)."""
    wrapper = os.path.join(work, "altivue-to-file")
    with open(wrapper, "w") as f:
        f.write('#!/bin/sh\nexec "%s" "$@" > "%s"\n' % (program, output_path))
    os.chmod(wrapper, 0o755)
    return wrapper


def apply_in_place(screen, name, opening, ok, page_shot):
    """Opens a setup and closes it with Ok: the display comes back on the same page, and in the ten seconds after
    it is back no first-start question comes again."""
    states = tour.open_steps(screen, name, opening)
    if states is None:
        return
    s = screen.shot("flow-" + name + "-open")
    if not check(s.differing(page_shot, (0, 0, W, MENU_TOP)) > 0.05, "%s: the dialog is open" % name, s):
        return
    screen.click(*ok)

    def question(now):
        # The setup's own buttons look like the agreement's: a question is a first-start window once it is gone.
        return None if tour.page_back(now, s) else tour.first_start_window(now)

    # Ok loads the pages again, which takes as long as the program's start.
    back = screen.wait(lambda now: question(now) or (
        tour.is_main_display(now) and now.differing(page_shot, (0, 0, W, MENU_TOP)) < 0.15),
        "%s: the display is back after Ok" % name, timeout=240)
    asked = back and question(back)
    end = time.time() + 10
    while back and not asked and time.time() < end:
        asked = question(screen.shot())
    s = screen.shot("flow-" + name + "-after-ok")
    check(asked is None, "%s: Ok asks no question again (%s)" % (name, asked), s)
    if back:
        check(tour.is_main_display(s), "%s: the display is back after Ok" % name, s)
        differs = s.differing(page_shot, (0, 0, W, MENU_TOP))
        check(differs < 0.15, "%s: after Ok the pilot is on the same page (%.3f differs)" % (name, differs), s)


def manual_and_escape(screen, page_shot):
    """The main menu's Manual replaces the menu; one Escape, pressed once the manual shows, goes back to the page
    without the exit question."""
    screen.click(*MENU)
    menu_open = screen.wait(lambda now: now.differing(page_shot, MENU_PROBE) > 0.2 and now.spread(MENU_PROBE) < 0.02,
                            "the main menu is open", name="flow-main-menu")
    if menu_open is None:
        return
    screen.click(*MANUAL)
    if not screen.wait(lambda now: now.spread(MENU_PROBE) > 0.05,
                       "the manual's text is not covered by the main menu", name="flow-manual"):
        return
    screen.key("Escape")
    s = screen.wait(lambda now: tour.exit_question(now) or (
        tour.is_main_display(now) and now.differing(page_shot, (0, 0, W, MENU_TOP)) < 0.15),
        "Escape from the manual goes back to the display, the menu closed", name="flow-manual-escape")
    if s:
        check(tour.exit_question(s) is None and tour.first_start_window(s) is None, "no exit question after one Escape",
              s)


def output_is_the_log(output_path, logs):
    with open(output_path, "rb") as f:
        output = f.read().decode("latin-1")
    with open(os.path.join(logs, "log.txt"), "rb") as f:
        log = f.read().decode("latin-1")
    check(log.startswith(logs.rstrip("/") + "/\n"), "log.txt's first line is the folder alone")
    outside = [line for line in output.split("\n")
               if line and not line.startswith("... ") and (line + "\n") not in log]
    check(not outside, "standard output carries only the log (%d lines outside it: %s)" % (len(outside), outside[:5]))
    check("Loaded texture" not in output, "no engine debug lines on standard output")


def run(program, shots):
    work, home, logs = tour.work_folders("altivue-flow-")
    output_path = os.path.join(work, "stdout.txt")
    try:
        process, window = tour.start(with_output_to(program, work, output_path), home, logs)
        if not check(window is not None, "the program's window opens" + ("" if window else tour.no_window(process))):
            tour.stop(process)
            return
        screen = tour.Screen(window, shots)
        seen = tour.pass_first_start(screen)
        check("display preset" in seen and "attitude source" in seen,
              "the first start asks for the attitude source and the display preset (%s)" % seen)
        # Page 1, the 2D map, which is unlike page 0, the 3D view, that a restart would show.
        tour.next_page(screen, screen.still(), "page 1 comes on a tap")
        page_shot = screen.shot("flow-page-1")
        apply_in_place(screen, "general-setup", GENERAL_SETUP, SETTINGS_OK, page_shot)
        page_shot = screen.shot()
        apply_in_place(screen, "sensor-setup", SENSOR_SETUP, SENSOR_SETUP_OK, page_shot)
        page_shot = screen.shot()
        apply_in_place(screen, "aircraft-setup", AIRCRAFT_SETUP, AIRCRAFT_SETUP_OK, page_shot)
        page_shot = screen.shot()
        manual_and_escape(screen, page_shot)
        tour.stop(process)
        output_is_the_log(output_path, logs + "/")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(tour.main_of("flow", run))
