#!/usr/bin/env python3
"""What the pilot types and taps, through the X server's input (xdotool, XTest) and window captures: a tap on a
search box that holds text, followed at once by keys, gives the same text as a slow tap and the same keys
(three times; run it under load as well); a tap on the menu's page button while Aircraft Setup is open leaves
the page; the start's red messages on the page of six dials hide none of them; ten short taps on a link of the
manual open its page ten times; --fullscreen takes the display's size, and where the display cannot switch to
the size asked for, the screen says so after the start, as it says that the logs folder cannot be used.

Usage: input_tour.py PROGRAM [--shots DIR]
Needs DISPLAY, xdotool and libX11; exits 77 (skipped) without them.
"""

import os
import shutil
import subprocess
import sys
import time

import screen_tour as tour
from screen_tour import H, MENU, MENU_TOP, NEXT_PAGE, PROCEDURES, SETUP, W, check

AIRCRAFT_SETUP = [MENU, SETUP, (512, 247)]
AIRCRAFT_CANCEL = (368, 478)
PROC_SEARCH = (174, 178)
# The search box's text, left of the point tapped.
SEARCH_TEXT = (12, 164, 340, 194)
PROC_CANCEL = (220, 734)
TAPS = 3
MANUAL = (858, 638)
# The manual's index: its first link ("Panel setup"), the back button over the text, the text above the links,
# and the window's Ok.
HELP_LINK = (503, 338)
HELP_BACK = (90, 34)
HELP_TEXT = (12, 60, 1012, 300)
HELP_OK = (511, 734)
LINK_TAPS = 10


def typed_now(screen, at, text):
    """A tap and the keys in one go, as fast as the X server takes them: nothing waits for the program."""
    subprocess.run(["xdotool", "mousemove", "--window", screen.window, str(at[0]), str(at[1]), "click", "1",
                    "type", "--delay", "0", text], check=False)


def typed_slowly(screen, at, text):
    """A tap, a pause long enough for any selection to be made, then the keys."""
    screen.click(*at)
    time.sleep(1.5)
    subprocess.run(["xdotool", "type", text], check=False)


def search_box_after(screen, before, name):
    """The search box once it shows the keys typed (it differs from `before`) and the screen is still; Return
    then closes the keyboard, as a pilot does, and the box loses the focus."""
    changed = screen.wait(lambda s: s.differing(before, SEARCH_TEXT, tolerance=40, step=1) > 0.01,
                          "%s: the search box shows what was typed" % name)
    screen.still(changed)
    screen.key("Return")
    time.sleep(1.0)
    return screen.still(screen.shot(name))


def tap_and_type(screen, page_shot):
    """The procedure dialog's search box: "osi" typed slowly into the empty box is the reference; then with
    "KHAF" in the box, a tap followed at once by "osi" must read the same, each time."""
    screen.click(*PROCEDURES)
    opened = screen.wait(lambda s: s.differing(page_shot, (0, 0, W, MENU_TOP)) > 0.3, "the procedure dialog opens",
                         name="input-procedures")
    if not opened:
        return
    empty = screen.still(opened)
    typed_slowly(screen, PROC_SEARCH, "osi")
    reference = search_box_after(screen, empty, "input-search-reference")
    for i in range(TAPS):
        typed_slowly(screen, PROC_SEARCH, "KHAF")
        old = search_box_after(screen, reference, "input-search-old-%d" % i)
        typed_now(screen, PROC_SEARCH, "osi")
        now = search_box_after(screen, old, "input-search-typed-%d" % i)
        differs = now.differing(reference, SEARCH_TEXT, tolerance=40, step=1)
        check(differs < 0.002, "tap %d and keys at once read as typed slowly (%.4f of the box differs)" %
              (i + 1, differs), now)
    screen.key("Escape")
    screen.wait(lambda s: s.differing(page_shot, (0, 0, W, MENU_TOP)) < 0.15, "the procedure dialog closes")


def tap_beside_a_popup(screen, page_shot):
    """With Aircraft Setup open, a tap on the next-page button beneath its level changes nothing."""
    states = tour.open_steps(screen, "aircraft-setup", AIRCRAFT_SETUP)
    if states is None:
        return
    opened = screen.still(screen.shot())
    screen.click(*NEXT_PAGE)
    time.sleep(1.0)
    after = screen.still(screen.shot("input-aircraft-next-page"))
    differs = after.differing(opened, (0, 0, W, MENU_TOP))
    check(differs < 0.02, "a tap beside Aircraft Setup leaves the page (%.3f differs)" % differs, after)
    screen.click(*AIRCRAFT_CANCEL)
    back = screen.wait(lambda s: s.differing(page_shot, (0, 0, W, MENU_TOP)) < 0.15,
                       "Cancel closes Aircraft Setup onto the same page", name="input-aircraft-cancel")
    if back:
        screen.click(*NEXT_PAGE)
        check(screen.settle(back).differing(back, (0, 0, W, MENU_TOP)) > 0.02,
              "with the dialog closed the same tap changes the page", screen.shot())


def short_tap(screen, at):
    """A press and its release with nothing between them: shorter than any frame."""
    subprocess.run(["xdotool", "mousemove", "--window", screen.window, str(at[0]), str(at[1]), "mousedown", "1",
                    "mouseup", "1"], check=False)


def help_links(screen, page_shot):
    """The manual from the main menu: a short tap on its first link opens that page, the back button returns to
    the index; ten times, each tap taken."""
    screen.click(*MENU)
    screen.settle(page_shot)
    screen.click(*MANUAL)
    index = screen.wait(lambda now: now.spread(HELP_TEXT) > 0.05 and now.differing(page_shot, HELP_TEXT) > 0.3,
                        "the manual shows its index", name="input-help-index")
    if not index:
        return
    # The reference is the index once it has stood a whole second: under load the page may still be filling in
    # when two quick captures agree.
    end = time.time() + 60
    index = screen.still(index)
    while time.time() < end:
        time.sleep(1.0)
        later = screen.still()
        if later.differing(index, HELP_TEXT) < 0.002:
            break
        index = later
    taken = 0
    for i in range(LINK_TAPS):
        short_tap(screen, HELP_LINK)
        opened = screen.wait(lambda now: now.differing(index, HELP_TEXT) > 0.05, timeout=5)
        if opened is None:
            screen.shot("input-help-tap-%d-ignored" % i)
            continue
        taken += 1
        screen.still(opened)
        short_tap(screen, HELP_BACK)
        if not screen.wait(lambda now: now.differing(index, HELP_TEXT) < 0.01):
            now = screen.shot()
            check(False, "the back button shows the index again (%.3f of it differs)" %
                  now.differing(index, HELP_TEXT), now)
            break
        screen.still()
    check(taken == LINK_TAPS, "%d of %d short taps on a help link open its page" % (taken, LINK_TAPS))
    screen.click(*HELP_OK)
    screen.wait(lambda now: now.differing(page_shot, (0, 0, W, MENU_TOP)) < 0.15, "Ok closes the manual")


def dial_square(rect):
    """The square a round dial is drawn into: centred in its panel's rectangle."""
    x1, y1, x2, y2 = rect
    side = min(x2 - x1, y2 - y1)
    cx, cy = (x1 + x2) // 2, (y1 + y2) // 2
    return (cx - side // 2, cy - side // 2, cx - side // 2 + side, cy - side // 2 + side)


def message_beside_dials(screen, home):
    """The page of six dials (page 3), while the start's messages (no data, bad GPS) stand in a red box: the box
    lies between the dials, covering none."""
    panels = tour.read_panels(os.path.join(home, "com.TarvekAero.Altivue", "data", "config.ini"))
    dials = [dial_square(rect) for _, factory, page, rect in panels if page == 3 and factory in tour.DIALS]
    if not check(len(dials) >= 6, "page 3 holds six dials (%d)" % len(dials)):
        return
    pages = 1 + max(p[2] for p in panels)
    tour.go_to_page(screen, 0, 3, pages)
    s = screen.wait(lambda now: now.message_box() is not None, "page 3 shows the message box",
                    name="input-page-3-message")
    if s:
        box_beside_dials(s, dials)
    tour.go_to_page(screen, 3, 0, pages)


def box_beside_dials(s, dials):
    box = s.message_box()
    fill = s.px(box[0] + 4, (box[1] + box[3]) // 2)
    check(fill == (255, 0, 0), "the box is red (%s)" % (fill,), s)
    hidden = [d for d in dials if tour.overlaps(box, d)]
    check(not hidden, "the message box %s hides no dial (%s)" % (box, hidden), s)


def display_size():
    out = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True).stdout.split()
    return tuple(int(v) for v in out[:2]) if len(out) >= 2 else None


def full_screen(program, work, shots):
    """--fullscreen: the window is as large as the display, or the screen says why it is not."""
    home, logs = os.path.join(work, "fs-home"), os.path.join(work, "fs-logs")
    os.makedirs(home, exist_ok=True)
    os.makedirs(logs, exist_ok=True)
    env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
    process = subprocess.Popen([program, "--home", home, "--logs", logs, "--always-active", "--fullscreen"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    try:
        window = None
        end = time.time() + 240
        while time.time() < end and process.poll() is None and not window:
            found = subprocess.run(["xdotool", "search", "--name", "^Altivue$"], capture_output=True,
                                   text=True).stdout.split()
            window = found[0] if found else None
            time.sleep(0.2)
        if not check(window is not None, "the full-screen window opens"):
            return
        geometry = subprocess.run(["xdotool", "getwindowgeometry", window], capture_output=True, text=True).stdout
        size = geometry.split("Geometry:")[-1].strip() if "Geometry:" in geometry else "?"
        expected = "%dx%d" % display_size()
        time.sleep(3)
        tour.Screen(window, shots).shot("input-fullscreen")  # its top left 1024 x 768, to be looked at
        check(size == expected, "--fullscreen gives a window of the display's size %s (%s)" % (expected, size))
    finally:
        tour.stop(process)


def wait_window(process):
    window, end = None, time.time() + 240
    while time.time() < end and process.poll() is None and not window:
        found = subprocess.run(["xdotool", "search", "--name", "^Altivue$"], capture_output=True,
                               text=True).stdout.split()
        window = found[0] if found else None
        time.sleep(0.2)
    return window


def full_screen_refused(program, work, shots, plain_box):
    """--fullscreen in a size the display cannot switch to, with a logs folder that cannot be made (its parent is
    a plain file): the window keeps that size and, once the first-start windows are passed, the start's message
    box says both (a box taller than that of a plain start by the notices' lines) until tapped away; standard
    output, the log's echo, says them too."""
    home, plain = os.path.join(work, "fs-refused-home"), os.path.join(work, "plain-file")
    os.makedirs(home, exist_ok=True)
    open(plain, "w").close()
    out_path = os.path.join(work, "fs-refused-stdout.txt")
    env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
    with open(out_path, "wb") as out:
        process = subprocess.Popen([program, "--home", home, "--logs", os.path.join(plain, "logs"), "--always-active",
                                    "--fullscreen", "--size", "%dx%d" % (W, H)], stdout=out,
                                   stderr=subprocess.DEVNULL, env=env)
    try:
        window = wait_window(process)
        if not check(window is not None, "the refused full-screen window opens"):
            return
        screen = tour.Screen(window, shots)
        tour.pass_first_start(screen)
        lines = 2 * 18  # two lines of the box's text at this size, one per notice at least

        def told(s):
            box = s.message_box()
            return box is not None and box[3] - box[1] >= plain_box + lines

        s = screen.wait(told, "the start's message box tells that full screen is not available and the logs folder "
                        "cannot be used (a plain start's box is %d high)" % plain_box, name="input-fullscreen-refused")
        if s:
            box = s.message_box()
            check(box[0] > 0 and box[2] < W, "the notices' box stays inside the screen %s" % (box,), s)
            # Still there after a while: it stays until tapped.
            time.sleep(5)
            later = screen.shot()
            check(told(later), "the notices stay on screen (%s, then %s)" % (box, later.message_box()), later)
    finally:
        tour.stop(process)
    log = open(out_path, errors="replace").read()
    for notice in ("Full screen is not available", "cannot be used"):
        check(notice in log, "the log says %r as well" % notice)


def run(program, shots):
    work, home, logs = tour.work_folders("altivue-input-")
    try:
        process, window = tour.start(program, home, logs)
        if not check(window is not None, "the program's window opens" + ("" if window else tour.no_window(process))):
            tour.stop(process)
            return
        screen = tour.Screen(window, shots)
        tour.pass_first_start(screen)
        plain = screen.wait(lambda now: now.message_box() is not None, "a plain start shows its message box")
        plain_box = plain.message_box() if plain else (0, 0, 0, H)
        page_shot = screen.still()
        message_beside_dials(screen, home)
        page_shot = screen.still()
        help_links(screen, page_shot)
        page_shot = screen.still()
        tap_and_type(screen, page_shot)
        page_shot = screen.still()
        tap_beside_a_popup(screen, page_shot)
        tour.stop(process)
        full_screen(program, work, shots)
        full_screen_refused(program, work, shots, plain_box[3] - plain_box[1])
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(tour.main_of("input", run))
