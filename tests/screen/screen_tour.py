#!/usr/bin/env python3
"""The whole program on screen, driven only through the X server's input (xdotool, XTest) and checked on
window captures (read from the X server with Xlib's XGetImage): first-start dialogs, every page, the main menu's entries and the
dialogs they open, each closed with its own button and with Escape.

The every-panel run also installs a small chart set (written by chartgen) and adds a flight simulator sensor fed
from here over loopback: good records, records that stop, records carrying NaN; the instruments' failure flags and
the 2D map's labels and controls are checked on its captures.

Usage: screen_tour.py PROGRAM [--config default|every-panel] [--chartgen CHARTGEN] [--shots DIR]
Needs DISPLAY, xdotool and libX11; exits 77 (skipped) without them.
"""

import ctypes
import ctypes.util
import functools
import os
import math
import shutil
import socket
import struct
import subprocess
import re
import sys
import tempfile
import threading
import time
import zlib

W, H = 1024, 768
MENU_TOP = int(0.94 * H)
NEXT_PAGE = (793, 744)
MENU = (972, 744)
LEVEL_COLOURS = [(255, 0, 0), (255, 255, 0), (200, 200, 200), (0, 255, 0)]
failures = []


# Where the captures of failed checks go: the --shots folder, else screen-tour-failures/ in the working folder.
failure_dir = None
TIMEOUT = 60


def check(condition, text, shot=None):
    """Records a failure; with a capture, saves it beside the failure's text."""
    if not condition:
        if shot is not None and failure_dir:
            os.makedirs(failure_dir, exist_ok=True)
            name = "".join(c if c.isalnum() else "-" for c in text)[:80] + "-%d.png" % len(failures)
            shot.save_png(os.path.join(failure_dir, name))
            text += " [capture: %s]" % os.path.join(failure_dir, name)
        failures.append(text)
        print("FAIL: " + text, flush=True)
    return condition


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class XCapture:
    """Reads a window's pixels from the X server in this process: a capture costs a few milliseconds, where a
    capture tool started per capture cost about a fifth of a second of CPU."""

    _ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)

    def __init__(self):
        self.lock = threading.Lock()
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        self.x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        # A window that went away is an error the tour handles (a blank capture), not the end of the process.
        self.on_error = self._ERROR_HANDLER(lambda display, event: 0)
        self.x.XSetErrorHandler(self.on_error)
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise OSError("cannot open the X display")

    def rgb(self, window):
        """The window's top left W x H pixels as RGB bytes (black where the window is smaller or gone)."""
        out = bytearray(W * H * 3)
        with self.lock:
            root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
            width, height, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
            if not self.x.XGetGeometry(self.display, int(window), ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                                       ctypes.byref(width), ctypes.byref(height), ctypes.byref(border),
                                       ctypes.byref(depth)):
                return bytes(out)
            w, h = min(width.value, W), min(height.value, H)
            if w == 0 or h == 0:
                return bytes(out)
            image = self.x.XGetImage(self.display, int(window), 0, 0, w, h, 0xffffffff, 2)  # ZPixmap
            if not image:
                return bytes(out)
            try:
                im = image.contents
                if im.bits_per_pixel != 32 or im.byte_order != 0:
                    raise OSError("unexpected X image format: %d bits per pixel, byte order %d"
                                  % (im.bits_per_pixel, im.byte_order))
                raw = ctypes.string_at(im.data, im.bytes_per_line * h)
                shifts = [(mask & -mask).bit_length() - 1 for mask in (im.red_mask, im.green_mask, im.blue_mask)]
                for row in range(h):
                    line = raw[row * im.bytes_per_line:row * im.bytes_per_line + 4 * w]
                    at = row * W * 3
                    for channel, shift in enumerate(shifts):
                        out[at + channel:at + 3 * w:3] = line[shift // 8::4]
            finally:
                self.x.XDestroyImage(image)
        return bytes(out)


_capture = None


def capture(window):
    global _capture
    if _capture is None:
        _capture = XCapture()
    return _capture.rgb(window)


class Shot:
    def __init__(self, data):
        self.data = data

    def px(self, x, y):
        i = 3 * (y * W + x)
        return self.data[i], self.data[i + 1], self.data[i + 2]

    def differing(self, other, rect, tolerance=24, step=5, skip=()):
        """Fraction of the rectangle's sampled pixels that differ, leaving out those inside the skip rects."""
        x1, y1, x2, y2 = rect
        n = changed = 0
        for y in range(y1, y2, step):
            for x in range(x1, x2, step):
                if any(r[0] <= x < r[2] and r[1] <= y < r[3] for r in skip):
                    continue
                a, b = self.px(x, y), other.px(x, y)
                n += 1
                changed += max(abs(a[0] - b[0]), abs(a[1] - b[1]), abs(a[2] - b[2])) > tolerance
        return changed / max(n, 1)

    def colours(self, rect, step=5):
        """How often each colour shows among the rectangle's pixels sampled every step pixels."""
        x1, y1, x2, y2 = rect
        counts = {}
        for y in range(y1, y2, step):
            for x in range(x1, x2, step):
                p = self.px(x, y)
                counts[p] = counts.get(p, 0) + 1
        return counts

    def spread(self, rect):
        """Fraction of sampled pixels unlike the rectangle's most common colour."""
        counts = self.colours(rect)
        total = sum(counts.values())
        return 1 - max(counts.values()) / total if total else 0

    def message_box(self):
        """The timed-message box: a band of rows with runs of 40 pixels of one level colour whose second row
        carries the black outline."""
        best = None
        for colour in LEVEL_COLOURS:
            run = bytes(colour) * 40
            rows = {}
            at = self.data.find(run)
            while at >= 0:
                if at % 3:
                    at = self.data.find(run, at + 1)
                    continue
                y, x = divmod(at // 3, W)
                end = at
                while end < (y + 1) * W * 3 and self.data[end:end + 3] == bytes(colour):
                    end += 3
                rows[y] = (x, (end // 3 - 1) % W + 1)
                at = self.data.find(run, (y + 1) * W * 3)
            bands, band = [], []
            for y in sorted(rows):
                if band and y - band[-1] > 2:
                    bands.append(band)
                    band = []
                band.append(y)
            if band:
                bands.append(band)
            for band in bands:
                x1, x2 = rows[band[0]]
                top, bottom = band[0], band[-1] + 1
                if bottom - top > 300 or top + 1 >= H or self.px((x1 + x2) // 2, top + 1) != (0, 0, 0):
                    continue
                # The fill's left column runs down past the text rows to the box's bottom.
                while bottom < H and self.px(x1, bottom) == colour:
                    bottom += 1
                if best is None or bottom - top > best[3] - best[1]:
                    best = (x1, top, x2, bottom)
        return best

    def save_png(self, path):
        raw = b"".join(b"\0" + self.data[y * W * 3:(y + 1) * W * 3] for y in range(H))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) +
                      chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


class Screen:
    def __init__(self, window, shots):
        self.window = window
        self.shots = shots

    def shot(self, name=None):
        s = Shot(capture(self.window))
        if name and self.shots:
            s.save_png(os.path.join(self.shots, name + ".png"))
        return s

    def click(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--window", self.window, str(x), str(y), "click", "1"], check=False)

    def key(self, name):
        # Through XTest, as the clicks go, to the window under the pointer: the server then delivers keys and
        # clicks in the order they were made. Sent to the window itself (XSendEvent), a key overtook a click
        # still queued in a loaded server and went to the control that had the focus before it.
        subprocess.run(["xdotool", "key", name], check=False)

    def settle(self, before, timeout=TIMEOUT, least=0.02):
        """Waits until the window differs from `before` by at least `least`, then until two captures in a row
        agree; returns the last capture (the unchanged one when nothing changed within timeout)."""
        end = time.time() + timeout
        now = self.shot()
        while now.differing(before, (0, 0, W, H), step=9) < least and time.time() < end:
            now = self.shot()
        return self.still(now, end)

    def still(self, now=None, end=None):
        """Captures until two in a row agree (or end passes); returns the last."""
        end = end or time.time() + TIMEOUT
        now = now or self.shot()
        while time.time() < end:
            later = self.shot()
            if later.differing(now, (0, 0, W, H), step=9) < 0.002:
                return later
            now = later
        return now

    def wait(self, done, what=None, timeout=TIMEOUT, name=None):
        """Captures until done(capture) holds and returns that capture (saved as name). On time-out returns None,
        a failure with the last capture saved when `what` names the awaited state."""
        end = time.time() + timeout
        while True:
            now = self.shot()
            if done(now):
                if name and self.shots:
                    now.save_png(os.path.join(self.shots, name + ".png"))
                return now
            if time.time() > end:
                if what:
                    check(False, "%s (not within %d s)" % (what, timeout), now)
                return None
            time.sleep(0.2)


def colour_class(p):
    r, g, b = p
    if g > 130 and r < 120 and b < 60:
        return "green"
    if r > 200 and g < 80 and b < 60:
        return "red"
    if abs(r - g) < 8 and abs(g - b) < 8 and 60 < r < 110:
        return "grey"
    return None


# Windows of the first start, each known by the body colour of its buttons (left of their captions), and the
# button that moves on: the agreement, the attitude source question (GPS only), the data account (Cancel),
# the data update window (Close), the display preset question (Default Settings).
FIRST_START = [
    ("agreement", [((745, 725), "green"), ((450, 725), "grey")], (804, 739)),
    ("attitude source", [((175, 230), "grey"), ((175, 437), "grey"), ((175, 506), "grey")], (506, 448)),
    ("data account", [((130, 720), "red"), ((640, 720), "green")], (255, 734)),
    ("data update", [((85, 715), "grey"), ((720, 645), "red"), ((20, 645), "green")], (180, 724)),
    ("display preset", [((280, 85), "grey"), ((280, 165), "grey"), ((280, 405), "grey")], (506, 105)),
]

# Dialogs: the page they are opened on (None: any), the clicks that open one, the buttons it must show uncovered
# (rectangles), and the button that closes it (or the buttons, one per window, in turn). Homepage is left out: it opens a web browser.
SETUP = (858, 34)
LAMP = (28, 34)
DIALOGS = [
    ("General Setup", None, [MENU, SETUP, (512, 300)],
     [(147, 712, 291, 757), (440, 712, 584, 757), (733, 712, 876, 757)], (218, 734)),
    ("Sensor Setup", None, [MENU, SETUP, (512, 141)],
     [(147, 716, 291, 762), (439, 716, 584, 762), (732, 716, 876, 762)], (219, 739)),
    ("Sensor Setup Help", None, [MENU, SETUP, (512, 141), (511, 739)], [], None),
    ("Aircraft Setup", None, [MENU, SETUP, (512, 247)], [], None),
    ("Apply optimized settings", None, [MENU, SETUP, (512, 353)], [(268, 74, 745, 136)], None),
    # The account question's Cancel leads to the data window, which closes with its Close.
    ("Download/Manage Charts", None, [MENU, (858, 373)], [(116, 712, 396, 757), (628, 712, 908, 757)],
     ((255, 734), (180, 724))),
    ("Position Simulator", None, [MENU, (858, 479)], [], None),
    ("Edit ChartElements", None, [MENU, (858, 532)], [], None),
    ("Forwarding", None, [MENU, (858, 585)], [], None),
    ("Manual", None, [MENU, (858, 638)], [], None),
    ("Sensor list", 3, [LAMP], [(418, 471, 606, 517)], (511, 494)),
    ("Checklist New", 5, [(128, 590)], [(147, 711, 291, 757), (439, 711, 584, 757), (732, 711, 876, 757)],
     (219, 734)),
]

# Windows a dialog's close leads to, by their first-start name: the account question's Cancel opens the data
# window.
LEADS_TO = {"Download/Manage Charts": ["data update"]}
# The exit question ("Do you wish to exit Altivue?", asked by the back key on the bare page), a small box in the
# screen's middle: the bodies of its No and Yes buttons, points of its dark blue fill, and its No button.
EXIT_BUTTONS = [((395, 385), "grey"), ((395, 410), "grey"), ((630, 385), "grey"), ((630, 410), "grey")]
EXIT_FILL = [(380, 345), (650, 345), (512, 365), (375, 420)]
EXIT_NO = (442, 398)


def is_main_display(s):
    # The menu's bar: its first and last buttons are light.
    return all(sum(s.px(x, 744)) > 600 for x in (30, 990))


def matches(s, probes):
    return all(colour_class(s.px(x, y)) == kind for (x, y), kind in probes)


def first_start_window(s):
    """The name of the first-start window the capture shows, or None."""
    return next((name for name, probes, _ in FIRST_START if matches(s, probes)), None)


def pass_first_start(screen, timeout=240):
    """Taps through the first-start windows until the display shows. Each step, the start and each window's tap,
    has its own bound: on a loaded machine the data window's Close alone, which loads the pages, took minutes."""
    end = time.time() + timeout
    seen = []
    while time.time() < end and len(seen) <= 2 * len(FIRST_START):
        s = screen.shot()
        if is_main_display(s) and not any(matches(s, p) for _, p, _ in FIRST_START):
            return seen
        for name, probes, button in FIRST_START:
            if matches(s, probes):
                screen.shot("first-start-" + name.replace(" ", "-"))
                check(s.spread((0, 0, W, H)) > 0.05, name + ": window shows more than one colour", s)
                screen.click(*button)
                seen.append(name)
                screen.settle(s)
                end = time.time() + timeout
                break
        else:
            time.sleep(0.2)
    check(False, "the display did not come after the first-start windows (seen: %s)" % seen, screen.shot())
    return seen


def read_panels(config_path):
    """Page and screen rectangle of every panel of the configuration."""
    panels, section, values = [], None, {}

    def flush():
        if section and section.startswith("P") and "Page" in values:
            f = [float(values.get(k, "0")) for k in ("ViewPortSX", "ViewPortSY", "ViewPortTX", "ViewPortTY")]
            panels.append((section, values.get("FactoryName", ""), int(values["Page"]),
                           (int(f[0] * W), int(f[1] * H), int(f[2] * W), int(f[3] * H))))

    with open(config_path, encoding="utf-8", errors="replace") as ini:
        for line in ini:
            line = line.strip()
            if line.startswith("["):
                flush()
                section, values = line[1:-1], {}
            elif "=" in line:
                k, v = line.split("=", 1)
                values[k.strip()] = v.strip()
    flush()
    return panels


def inset(rect, box):
    """The rectangle without the message box's rows when they overlap (None when nothing is left)."""
    if not box or box[2] <= rect[0] or box[0] >= rect[2] or box[3] <= rect[1] or box[1] >= rect[3]:
        return rect
    above = (rect[0], rect[1], rect[2], box[1])
    below = (rect[0], box[3], rect[2], rect[3])
    bigger = max((above, below), key=lambda r: r[3] - r[1])
    return bigger if bigger[3] - bigger[1] >= 8 else None


def overlaps(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def check_page(s, page, panels, background, messages):
    for fault in page_faults(s, page, panels, background, messages):
        check(False, fault, s)


def buttons_uncovered(s, name, buttons):
    box = s.message_box()
    for rect in buttons:
        check(not (box and overlaps(box, rect)), "%s: the message box %s covers the button %s" % (name, box, rect))
    if box:
        # A control cut by the box shows its body colour right at the box's edge.
        edge = [(x, box[1] - 4) for x in range(box[0], box[2], 2)] + [(x, box[3] + 3) for x in range(box[0], box[2], 2)]
        # The instruments' failure flags are pure red; buttons are not.
        touching = sum(1 for x, y in edge
                       if 0 <= y < H and s.px(x, y) != (255, 0, 0) and colour_class(s.px(x, y)) in ("green", "red"))
        check(touching < 6, "%s: the message box %s cuts a button" % (name, box))


def tour_dialog(screen, name, opening, buttons, close, page_shot, recover=None):
    """Opens the dialog once per way of closing it: its own button alone (judged before any Escape), then
    Escape; each time the screen it was opened from must come back, then the page. Each close tap and each Escape
    is made on a capture that shows the window it is meant for (a window the dialog leads to is known by its
    look): an Escape while a slow program still shows a closing window would reach the bare page and ask to exit.
    A step that leaves the program elsewhere calls recover() (default: recover_to_page). True when the page is
    back at the end."""
    tag = name.replace("/", "-").replace(" ", "-")
    recover = recover or (lambda: recover_to_page(screen, page_shot))
    clicks = close if close and isinstance(close[0], tuple) else (close,)
    windows = [None] + LEADS_TO.get(name, [])
    for way in ("button", "Escape") if close else ("Escape",):
        states = open_steps(screen, name, opening)
        if states is None:
            recover()
            continue
        s = states[-1]
        if screen.shots:
            s.save_png(os.path.join(screen.shots, "dialog-" + tag + "-" + way + ".png"))
        for fault in dialog_faults(s, states[-2], name):
            check(False, fault, s)
        check(s.spread((0, 0, W, H)) > 0.05, "%s: the dialog is not one flat colour" % name, s)
        buttons_uncovered(s, name, buttons)
        # Gone: what the last opening click was made on shows again, or the page itself. The button alone (a
        # window it leads to closes with its own button too), or Escape alone.
        behind = states[-2]
        for i, window in enumerate(windows):
            # The dialog itself shows on the capture judged above.
            if window and not screen.wait(lambda now, w=window: first_start_window(now) == w,
                                          "%s: closing with %s leads to the %s window" % (name, way, window)):
                break
            if way == "button":
                screen.click(*clicks[i])
            else:
                screen.key("Escape")
        else:
            back = screen.wait(lambda now: page_back(now, behind) or page_back(now, page_shot))
            if check(back, "%s: closed with %s, the screen it was opened from is back" % (name, way),
                     screen.shot()) and check(close_menus(screen, page_shot, states[1:-1]),
                                              "%s: after closing with %s, the page is back" % (name, way),
                                              screen.shot()):
                continue
        recover()
    return page_back(screen.shot(), page_shot)


# The panel kinds, in the order of their table (a row's place is its FactoryIndex).
PANEL_KINDS_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "instruments",
                                  "PanelKinds.cpp")
# Where the kinds that the default configuration lacks go, two to a page of their own.
EXTRA_SLOTS = [(0, 0.2, 0.5, 0.5), (0.5, 0, 1, 0.94)]


def panel_kinds():
    """The stored names of the panel kinds in their table's order."""
    text = open(PANEL_KINDS_SOURCE, encoding="utf-8").read()
    table = text.split("kKinds", 1)[1].split("}};", 1)[0]
    return re.findall(r'\{"([^"]+)", make<\w+>\}', table)


def make_every_panel_config(config_path):
    """The default configuration with the panel kinds it lacks on pages of their own."""
    text = open(config_path, encoding="utf-8").read()
    count = int(text.split("PanelCount = ", 1)[1].split("\n", 1)[0])
    placed = read_panels(config_path)
    present = set(p[1] for p in placed)
    first_page = max(p[2] for p in placed) + 1
    missing = [(index, name) for index, name in enumerate(panel_kinds()) if name not in present]
    sections = ""
    for i, (index, name) in enumerate(missing):
        sx, sy, tx, ty = EXTRA_SLOTS[i % len(EXTRA_SLOTS)]
        sections += ("\n[P%d]\nFactoryIndex = %d\nFactoryName = %s\nPage = %d\nViewPortSX = %g\nViewPortSY = %g\n"
                     "ViewPortTX = %g\nViewPortTY = %g\n") % (count + i, index, name,
                                                               first_page + i // len(EXTRA_SLOTS), sx, sy, tx, ty)
    text = text.replace("PanelCount = %d" % count, "PanelCount = %d" % (count + len(missing)), 1)
    # The 2D maps show every layer that carries labels, the user marks too.
    text = text.replace("\nmarks = 0\n", "\nmarks = 1\n")
    open(config_path, "w", encoding="utf-8").write(text + sections)


# Where the simulated flight is, and the chart elements around it: one of each kind that carries a label, each
# in its own direction so that no label covers another.
HOME_LAT, HOME_LON = 47.25, 8.5
CHART_LIST = """set|file=Tour_Set.sci|Vendor=Tour|AreaName=Tour|ChartVersion=1|Expires=2030/1/1|Location=Tour_Set
airport|lat={a_lat}|lon={a_lon}|ident=LSTA|name=Tour Field|ele=1400|rwy=09/27:1200:30|freq=TWR:118.275
ndb|lat={n_lat}|lon={n_lon}|freq=345|ident=TN|name=TOURNDB|low=1|airways=1|magvar=2.5
vor|lat={v_lat}|lon={v_lon}|mhz=112|khz=500|ident=TVR|name=TOURVOR|low=1|airways=1|magvar=2.5
waypoint|lat={w_lat}|lon={w_lon}|ident=TOURW|low=1|airways=1|pub=1
mark|lat={m_lat}|lon={m_lon}|name=TOURMARK
"""


def install_chart_set(chartgen, home, extra=""):
    """Writes the chart set, with the extra lines of elements, into the program's chart folder; False when
    chartgen fails."""
    d = 0.12
    text = CHART_LIST.format(a_lat=HOME_LAT + d, a_lon=HOME_LON, n_lat=HOME_LAT - d, n_lon=HOME_LON + 1.4 * d,
                             v_lat=HOME_LAT, v_lon=HOME_LON - 1.6 * d, w_lat=HOME_LAT - d, w_lon=HOME_LON - 1.4 * d,
                             m_lat=HOME_LAT + d, m_lon=HOME_LON + 1.6 * d)
    folder = os.path.join(home, "com.TarvekAero.Altivue", "Altivue", "ChartData")
    os.makedirs(folder, exist_ok=True)
    listing = os.path.join(home, "tour-charts.txt")
    open(listing, "w", encoding="utf-8").write(text + extra)
    return subprocess.run([chartgen, listing, folder], capture_output=True).returncode == 0


SIMULATOR_PORT = 6789
# Data types a simulator record serves: position, attitude, heading, speeds, altitude, turn rate, pressure.
SIMULATOR_TYPES = [t for t in range(18) if (0x2BFF >> t) & 1]
SIMULATOR_SENSOR = """
[S{index}]
FactoryIndex = 3
FactoryName = FlightGear Flight Simulator
"""


def add_simulator_sensor(config_path):
    """Adds the flight simulator sensor and routes the types it serves to it."""
    text = open(config_path, encoding="utf-8").read()
    count = int(text.split("SensorCount = ", 1)[1].split("\n", 1)[0])
    text = text.replace("SensorCount = %d" % count, "SensorCount = %d" % (count + 1), 1)
    for t in SIMULATOR_TYPES:
        # The first line of the file is a routing line too.
        line = "D%d = %d" % (t, count)
        text, found = re.subn(r"^D%d = .*$" % t, line, text, count=1, flags=re.M)
        if not found:
            text = line + "\n" + text
    open(config_path, "w", encoding="utf-8").write(text + SIMULATOR_SENSOR.format(index=count))


def simulator_record(roll_degrees=0.0, nan=False, place=(HOME_LAT, HOME_LON)):
    """One 168-byte big-endian simulator record: level at 3000 ft over the place (latitude, longitude; the chart
    set's centre), standing there (a ground speed would have the position flagged as frozen)."""
    t = time.gmtime()
    roll = math.nan if nan else math.radians(roll_degrees)
    return struct.pack(">16d6i2d", 0.0, 0.0, roll, 0.0, 0.0, 0.0, 0.0, 0.0, 9.81, 0.0, 0.0, 914.4, place[0],
                       place[1], 0.0, 15.0, t.tm_hour, t.tm_min, t.tm_sec, t.tm_mday, t.tm_mon, t.tm_year, 1013.25,
                       95.0)


class Feeder:
    """Sends simulator records to the program over loopback at 20 per second, in the mode set last:
    "good", "nan" or "off", of an aircraft standing at `place`."""

    def __init__(self, place=(HOME_LAT, HOME_LON)):
        self.mode = "off"
        self.place = place
        self.sent = 0
        self.running = True
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def loop(self):
        # Bounded: at most 20 minutes of records.
        while self.running and self.sent < 24000:
            if self.mode != "off":
                self.sock.sendto(simulator_record(nan=self.mode == "nan", place=self.place), ("127.0.0.1", SIMULATOR_PORT))
                self.sent += 1
            time.sleep(0.05)

    def close(self):
        self.running = False
        self.thread.join()
        self.sock.close()


def port_free(port):
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        probe.bind(("0.0.0.0", port))
        return True
    except OSError:
        return False
    finally:
        probe.close()


def flagged(s, rect):
    """The failure flag: red pixels along both diagonals of the square centred in the rectangle (the red cross)."""
    x1, y1, x2, y2 = rect
    cx, cy, r = (x1 + x2) // 2, (y1 + y2) // 2, min(x2 - x1, y2 - y1) // 2
    hits = 0
    for f in (0.25, 0.45, 0.65):
        for sx, sy in ((-1, -1), (1, 1), (-1, 1), (1, -1)):
            x, y = cx + int(sx * f * r), cy + int(sy * f * r)
            hits += any(s.px(min(max(x + dx, 0), W - 1), min(max(y, 0), H - 1)) == (255, 0, 0) for dx in range(-4, 5))
    return hits >= 11


def wait_flag(screen, rect, want, timeout):
    """Seconds until the flag over rect is (want=True) or is no longer (want=False) shown; None on time-out."""
    start = time.time()
    while time.time() - start < timeout:
        s = screen.shot()
        if flagged(s, rect) == want:
            return time.time() - start, s
        time.sleep(0.1)
    return None, screen.shot()


def level_picture(s, rect):
    """Sky above and ground below on both sides of the centre: a level attitude, not a steep bank."""
    x1, y1, x2, y2 = rect
    cx, cy, r = (x1 + x2) // 2, (y1 + y2) // 2, min(x2 - x1, y2 - y1) // 2
    for dy in (-r // 4, r // 4):
        a, b = s.px(cx - r // 3, cy + dy), s.px(cx + r // 3, cy + dy)
        if max(abs(a[i] - b[i]) for i in range(3)) > 40:
            return False
    top, bottom = s.px(cx - r // 3, cy - r // 4), s.px(cx - r // 3, cy + r // 4)
    return max(abs(top[i] - bottom[i]) for i in range(3)) > 40




@functools.lru_cache(maxsize=None)
def luminance(p):
    def channel(c):
        c /= 255.0
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in p)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def label_plates(s, rect):
    """Bounding boxes of the map's label plates inside rect, found by their light rim: 8-connected groups of mid-
    grey pixels at least 16 by 12 pixels large. The rim is drawn at 208; smoothing darkens its edge."""
    x1, y1, x2, y2 = rect

    def rim(x, y):
        r, g, b = s.px(x, y)
        return 95 <= r <= 215 and abs(r - g) < 12 and abs(g - b) < 12

    seen, boxes = set(), []
    for y in range(y1, y2):
        for x in range(x1, x2):
            if (x, y) in seen or not rim(x, y):
                continue
            box, todo = [x, y, x + 1, y + 1], [(x, y)]
            seen.add((x, y))
            while todo:
                px, py = todo.pop()
                box = [min(box[0], px), min(box[1], py), max(box[2], px + 1), max(box[3], py + 1)]
                for nx in (px - 1, px, px + 1):
                    for ny in (py - 1, py, py + 1):
                        if x1 <= nx < x2 and y1 <= ny < y2 and (nx, ny) not in seen and rim(nx, ny):
                            seen.add((nx, ny))
                            todo.append((nx, ny))
            if box[2] - box[0] >= 16 and box[3] - box[1] >= 12:
                boxes.append(box)
    # Letters of a white text can look like a rim: only the outermost boxes are plates.
    return [b for b in boxes if not any(o is not b and o[0] <= b[0] and o[1] <= b[1] and o[2] >= b[2] and
                                        o[3] >= b[3] for o in boxes)]


def label_contrast(s, box):
    """The plate's colour (the commonest inside the rim), the text's colour (of the pixels standing off the plate,
    the one of highest contrast that at least three pixels show), their contrast and the count of text pixels
    that reach 4.5:1; None when the plate holds no text."""
    counts = {}
    # Inside the rim and its smoothed edge.
    inset = max(4, (box[3] - box[1]) // 6)
    for y in range(box[1] + inset, box[3] - inset):
        for x in range(box[0] + inset, box[2] - inset):
            p = s.px(x, y)
            counts[p] = counts.get(p, 0) + 1
    if not counts:
        return None
    plate = max(counts, key=counts.get)
    text = {p: n for p, n in counts.items() if max(abs(p[i] - plate[i]) for i in range(3)) > 60}
    if sum(text.values()) < 8:
        return None
    colour = max((p for p, n in text.items() if n >= 3), key=lambda p: contrast(p, plate), default=None)
    if colour is None:
        return None
    readable = sum(n for p, n in text.items() if contrast(p, plate) >= 4.5)
    return plate, colour, contrast(plate, colour), readable



def label_reads(ratio, readable):
    return ratio >= 4.5 and readable >= 8


def labels_read(area, least):
    """A wait's condition: at least `least` labels in area, each of them readable. A capture taken while the map
    draws its tiles may cut a label at a tile's edge; the check is on the map once drawn."""
    def done(s):
        found = [label_contrast(s, box) for box in label_plates(s, area)]
        found = [f for f in found if f]
        return len(found) >= least and all(label_reads(ratio, readable) for _, _, ratio, readable in found)
    return done


def map_labels(s, area, name):
    """Checks every label plate in area; returns the label colours, each as its hue (the colour over its largest
    channel, in tenths)."""
    hues = []
    for box in label_plates(s, area):
        found = label_contrast(s, box)
        if not found:
            continue
        plate, colour, ratio, readable = found
        hues.append(tuple(round(10 * c / max(max(colour), 1)) for c in colour))
        check(label_reads(ratio, readable), "%s: the label at %s reads on its plate (%s on %s, %.1f:1, %d "
              "pixels)" % (name, box, colour, plate, ratio, readable), s)
    return hues


MAP_PLUS, MAP_MINUS, MAP_CENTER, MAP_OPTIONS = (947, 315), (947, 495), (947, 405), (947, 585)
MAP_BUTTONS = (874, 183, 1021, 718)


def wait_view(screen, done, name=None, timeout=TIMEOUT):
    """Captures until `done` holds for a capture or `timeout` seconds pass; returns the last capture."""
    end = time.time() + timeout
    while True:
        now = screen.shot()
        if done(now) or time.time() > end:
            if name and screen.shots:
                now.save_png(os.path.join(screen.shots, name + ".png"))
            return now
        time.sleep(0.2)


def map_differing(a, b, view):
    """How much of the map's view differs between two captures, leaving out a timed-message box on either (a
    message fading out is no change of the map)."""
    return a.differing(b, view, skip=[box for box in (a.message_box(), b.message_box()) if box])


def map_controls(screen, chart, zoomed_ready=None):
    """A tap shows the map's buttons; + and - change the scale and back, Center brings a dragged map back, Options
    opens its window and Escape closes it. The buttons hide 5 s after the last touch: each tap is made once a
    capture shows them. Returns the capture after +, taken once zoomed_ready holds for it (a slow machine may
    keep one picture over several captures while the tiles are still being drawn), or at the time-out."""
    view = (chart[0] + 150, chart[1] + 80, MAP_BUTTONS[0] - 10, chart[3] - 40)
    wake = ((chart[0] + chart[2]) // 2, chart[3] - 120)
    # A tap while the buttons show would move the map: first they hide.
    before = screen.wait(lambda s: not map_buttons_shown(s), "2D map: the buttons hide after the last touch")
    if before is None:
        return screen.shot()
    screen.click(*wake)
    shown = screen.wait(map_buttons_shown, "2D map: a tap shows the buttons", name="map-controls")
    if shown is None:
        return before
    check(shown.differing(before, MAP_BUTTONS) > 0.3, "2D map: a tap shows the buttons", shown)
    check(shown.spread(MAP_BUTTONS) > 0.3, "2D map: the buttons are drawn, not one flat colour", shown)
    # The map to come back to: a still one (a message box fading out over it changes every frame).
    shown = screen.still(shown)
    zoomed = map_tap(screen, wake, MAP_PLUS, view, lambda s: map_differing(s, shown, view) > 0.003,
                     "2D map: + changes the map", "map-plus")
    if zoomed is None:
        return screen.shot()
    if zoomed_ready and not zoomed_ready(zoomed):
        zoomed = screen.wait(zoomed_ready) or screen.shot()
    map_tap(screen, wake, MAP_MINUS, view, lambda s: map_differing(s, shown, view) < 0.003,
            "2D map: + then - gives the map back")
    back = screen.still()
    x, y = (view[0] + view[2]) // 2, (view[1] + view[3]) // 2
    subprocess.run(["xdotool", "mousemove", "--window", screen.window, str(x), str(y), "mousedown", "1",
                    "mousemove", "--window", screen.window, str(x - 60), str(y + 60), "mousemove", "--window",
                    screen.window, str(x - 150), str(y + 150), "mouseup", "1"], check=False)
    screen.wait(lambda s: map_differing(s, back, view) > 0.003, "2D map: dragging moves the map", name="map-dragged")
    map_tap(screen, wake, MAP_CENTER, view, lambda s: map_differing(s, back, view) < 0.003,
            "2D map: Center brings the map back")
    ready = screen.still()
    if map_tap(screen, wake, MAP_OPTIONS, view, lambda s: map_differing(s, ready, view) > 0.1,
               "2D map: Options opens its window", "map-options"):
        screen.key("Escape")
        screen.wait(lambda s: map_differing(s, ready, view) < 0.01, "2D map: its Options window closes with Escape")
    return zoomed


INK = 1.25


def strongest(contrasts):
    """The contrast of the fifth strongest pixel (the cores of the strokes, not one stray pixel), and how many
    pixels stand off at all (1.25:1 or more)."""
    contrasts = sorted(contrasts, reverse=True)
    return (contrasts[4] if len(contrasts) > 4 else 1.0), sum(1 for c in contrasts if c >= INK)


def caption_reading(s, rect):
    """A button's caption against its body. The face shades from top to bottom: each row of its middle half is
    held against that row's median colour by luminance, the body, where the glyphs take the lesser part."""
    x1, y1, x2, y2 = rect
    margin = (x2 - x1) // 10
    contrasts = []
    for y in range(y1 + (y2 - y1) // 4, y2 - (y2 - y1) // 4):
        row = [s.px(x, y) for x in range(x1 + margin, x2 - margin)]
        body = sorted(row, key=luminance)[len(row) // 2]
        contrasts += [contrast(p, body) for p in row]
    return strongest(contrasts)


def text_lines(s, rect):
    """The pane's colour (the commonest) and the reading of each text line on it: bands of rows holding ink."""
    x1, y1, x2, y2 = rect
    counts = s.colours(rect, 2)
    pane = max(counts, key=counts.get)
    lines, line = [], []
    for y in range(y1, y2):
        row = [c for c in (contrast(s.px(x, y), pane) for x in range(x1, x2)) if c >= INK]
        line += row
        if (not row or y == y2 - 1) and line:
            lines.append(strongest(line)[0])
            line = []
    return pane, lines


PROCEDURES = (51, 744)
PROC_NEAREST, PROC_FIRST_ROW, PROC_DIRECT = (511, 72), (170, 232), (621, 72)


def direct_to_nearest(screen, panels, pages, current):
    """A Direct-To through the bar's procedure dialog (Nrst, the nearest element, the Direct button); then the
    details page shows that element: its caption, Maps and Help buttons read on their bodies, its text lines on
    their pane, and the element chooser behind the caption opens and closes with Cancel and with Escape."""
    page, rect = find_panel(panels, "Details")
    if not check(rect is not None, "the details page is placed"):
        return current
    page_shot = s = screen.still()
    for step, at in (("the procedure dialog opens", PROCEDURES), ("Nrst lists the nearest elements", PROC_NEAREST)):
        screen.click(*at)
        now = screen.settle(s)
        if not check(now.differing(s, (0, 0, W, H), step=9) >= 0.02, "Direct-To: " + step, now):
            recover_to_page(screen, page_shot)
            return current
        s = now
    screen.shot("procedure-nearest")
    # The list comes with its first row chosen: the tap may change nothing.
    screen.click(*PROC_FIRST_ROW)
    screen.still()
    screen.click(*PROC_DIRECT)
    if not screen.wait(is_main_display, "Direct-To: the procedure dialog closes on Direct"):
        return current
    current = go_to_page(screen, current, page, pages)
    s = screen.wait(lambda now: not details_faults(now, rect)[0], name="details-after-direct") or screen.shot()
    faults, caption = details_faults(s, rect)
    for fault in faults:
        check(False, fault, s)
    # The chooser, centred on the screen, with Cancel and Ok in its lowest row.
    left, upper = W // 2 - int(0.3 * W + 20) // 2, H // 2 - int(0.5 * H + 40) // 2
    row = (upper + int(0.4375 * H + 30), upper + int(0.5 * H + 30))
    cancel = (left + 10, row[0], left + int(0.15 * W + 5), row[1])
    ok = (left + int(0.15 * W + 15), row[0], left + int(0.3 * W + 10), row[1])
    tour_dialog(screen, "Details chooser", [((caption[0] + caption[2]) // 2, (caption[1] + caption[3]) // 2)],
                [cancel, ok], ((cancel[0] + cancel[2]) // 2, (cancel[1] + cancel[3]) // 2), s)
    return current


def find_panel(panels, factory, page=None):
    for name, f, p, rect in panels:
        if f == factory and (page is None or p == page):
            return p, rect
    return None, None


def menu_drawn(s):
    """The menu bar is drawn (not the bare "Please wait..." screen shown while a page loads)."""
    return s.spread((0, MENU_TOP, W, H)) > 0.1


def next_page(screen, before, what):
    """Taps the next-page button and returns the new page once it is drawn and still."""
    screen.click(*NEXT_PAGE)
    now = screen.settle(before)
    if not menu_drawn(now):
        now = screen.still(screen.wait(menu_drawn) or now)
    check(now.differing(before, (0, 0, W, MENU_TOP), step=9) >= 0.02, what, now)
    return now


def go_to_page(screen, current, target, pages):
    s = screen.still()
    for _ in range((target - current) % pages):
        s = next_page(screen, s, "the next page comes on a tap")
    return target


def fly(screen, panels, pages, feeder):
    """Live data from the simulator: good, stopping, NaN; then the 2D map's labels and controls."""
    page, attitude = find_panel(panels, "AttitudeIndicator", 3)
    current = go_to_page(screen, 0, page, pages)
    feeder.mode = "good"
    took, s = wait_flag(screen, attitude, False, TIMEOUT)
    screen.shot("flight-good")
    if check(took is not None, "good simulator data: the attitude indicator's flag goes", s):
        check(level_picture(s, attitude), "good simulator data: the attitude indicator shows level flight", s)
    feeder.mode = "off"
    took, s = wait_flag(screen, attitude, True, TIMEOUT)
    s.save_png(os.path.join(screen.shots, "flight-stopped.png")) if screen.shots else None
    check(took is not None, "data stopping: the attitude indicator is flagged", s)
    feeder.mode = "good"
    took, s = wait_flag(screen, attitude, False, TIMEOUT)
    check(took is not None, "data again: the flag goes", s)
    feeder.mode = "nan"
    took, s = wait_flag(screen, attitude, True, TIMEOUT)
    s.save_png(os.path.join(screen.shots, "flight-nan.png")) if screen.shots else None
    check(took is not None, "NaN roll: the attitude indicator is flagged", s)
    check(level_picture(s, attitude), "NaN roll: the attitude indicator keeps its last picture, no steep bank", s)
    feeder.mode = "good"
    wait_flag(screen, attitude, False, TIMEOUT)
    page, view3d = find_panel(panels, "3D-Map", 2)
    current = go_to_page(screen, current, page, pages)
    before = screen.still()
    screen.click((view3d[0] + view3d[2]) // 2, (view3d[1] + view3d[3]) // 2)
    screen.wait(lambda s: s.differing(before, view3d) > 0.02, "3D view: a tap shows its buttons",
                name="3d-view-controls")
    page, chart = find_panel(panels, "2D-Map", 1)
    current = go_to_page(screen, current, page, pages)
    # Without the row of value panels above and the map's buttons at the right.
    area = (chart[0] + 4, chart[1] + 75, MAP_BUTTONS[0] - 4, chart[3] - 4)
    s = screen.wait(labels_read(area, 4), name="map-labels") or screen.shot()
    hues = map_labels(s, area, "2D map")
    check(len(hues) >= 4, "2D map: the labels of the airport, the navaids and the waypoint are drawn (%s)" % hues, s)
    # One step closer the user mark carries its name too: five labels in four colours (airport and waypoint
    # white, NDB pink, VOR blue, mark violet).
    closer = map_controls(screen, chart, labels_read(area, 5))
    hues = map_labels(closer, area, "2D map, closer")
    check(len(hues) >= 5 and len(set(hues)) >= 4, "2D map, closer: every kind of label is drawn (%s)" % hues, closer)
    return direct_to_nearest(screen, panels, pages, current)


def start(program, home, logs):
    env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
    # Each start's standard error is kept beside the data folder, for a start that fails.
    err_path = os.path.join(os.path.dirname(home.rstrip("/")), "stderr-%d.txt" % time.time_ns())
    with open(err_path, "wb") as err:
        process = subprocess.Popen([program, "--home", home, "--logs", logs, "--always-active", "--size",
                                    "%dx%d" % (W, H)], stdout=subprocess.DEVNULL, stderr=err, env=env)
    process.err_path = err_path
    window = None
    # A loaded machine may take minutes to start a sanitizer build.
    end = time.time() + 240
    while time.time() < end and process.poll() is None and not window:
        found = subprocess.run(["xdotool", "search", "--name", "^Altivue$"], capture_output=True, text=True).stdout.split()
        window = found[0] if found else None
        time.sleep(0.2)
    return process, window


def no_window(process):
    """Why a start gave no window: the exit code and the end of the program's standard error."""
    if process.poll() is None:
        return " (no window after 240 s, still running)"
    try:
        with open(process.err_path, errors="replace") as err:
            tail = err.read()[-1500:].strip()
    except OSError:
        tail = ""
    return " (exited with code %s; standard error: %s)" % (process.returncode, tail or "empty")


def work_folders(prefix):
    """A fresh folder holding the program's data folder and log folder: (work, home, logs)."""
    work = tempfile.mkdtemp(prefix=prefix)
    home, logs = os.path.join(work, "home"), os.path.join(work, "logs")
    os.makedirs(home)
    os.makedirs(logs)
    return work, home, logs


def first_start_config(program, home, logs, shots):
    """Runs the program once through its first-start windows and stops it: the configuration it wrote, or None
    when its window never opened."""
    process, window = start(program, home, logs)
    try:
        if not check(window is not None, "the program's window opens" + ("" if window else no_window(process))):
            return None
        pass_first_start(Screen(window, shots))
    finally:
        stop(process)
    return os.path.join(home, "com.TarvekAero.Altivue", "data", "config.ini")


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def run(program, config, shots, chartgen):
    work, home, logs = work_folders("altivue-tour-")
    app = Program(program, home, logs, shots)
    try:
        if not app.launch():
            return
        config_path = os.path.join(home, "com.TarvekAero.Altivue", "data", "config.ini")
        port_ok = True
        if config == "every-panel":
            app.stop()
            make_every_panel_config(config_path)
            add_simulator_sensor(config_path)
            port_ok = check(port_free(SIMULATOR_PORT), "the simulator port %d is free" % SIMULATOR_PORT)
            check(bool(chartgen) and install_chart_set(chartgen, home), "the chart set is written by chartgen")
            if not app.launch("the program's window opens again"):
                return
        panels = read_panels(config_path)
        pages = max(p[2] for p in panels) + 1
        placed = set(p[1] for p in panels)
        check(placed == set(panel_kinds()) if config == "every-panel" else len(placed) >= 1,
              "%s: every panel type is placed" % config)
        page_shots = []
        s = app.screen.still()
        for page in range(pages):
            if page:
                s = next_page(app.screen, s, "page %d comes on a tap" % page)
            page_shots.append(s)
        app.current = pages - 1
        # The empty page: the most common colour of the page of round instruments, the skin's background.
        counts = page_shots[3].colours((0, 0, W, MENU_TOP), 4)
        background = Shot(bytes(max(counts, key=counts.get)) * (W * H))
        # Only the default configuration's sensor posts a lasting message.
        messages = config == "default"
        for page in range(pages):
            if page_faults(page_shots[page], page, panels, background, messages):
                # A page still loading: wait for it to show what it must.
                app.current = go_to_page(app.screen, app.current, page, pages)
                page_shots[page] = app.screen.wait(lambda now: not page_faults(now, page, panels, background, messages),
                                                   timeout=TIMEOUT) or app.screen.shot()
            if shots:
                page_shots[page].save_png(os.path.join(shots, "%s-page-%d.png" % (config, page)))
            check_page(page_shots[page], page, panels, background, messages)
        page, attitude = find_panel(panels, "AttitudeIndicator", 3)
        check(attitude is not None and flagged(page_shots[page], attitude), "no data: the attitude indicator is flagged",
              page_shots[page])
        app.current = go_to_page(app.screen, app.current, 0, pages)
        if config == "default":
            for name, page, opening, buttons, close in DIALOGS:
                page = app.current if page is None else page
                if app.current != page:
                    app.current = go_to_page(app.screen, app.current, page, pages)
                ref = app.screen.wait(lambda now: page_back(now, page_shots[page]))
                if not check(ref is not None, "%s: page %d shows as before, to open it on" % (name, page),
                             app.screen.shot()) and not app.recover(page, page_shots[page], pages):
                    return
                tour_dialog(app.screen, name, opening, buttons, close, ref or page_shots[page],
                            lambda: app.recover(page, page_shots[page], pages))
        if config == "every-panel" and port_ok:
            feeder = Feeder()
            try:
                fly(app.screen, panels, pages, feeder)
            finally:
                feeder.close()
    finally:
        app.stop()
        shutil.rmtree(work, ignore_errors=True)


def changed_blocks(s, ref, size=32, share=0.2):
    """Squares of `size` pixels, away from the message box of either capture, in which more than `share` of the
    sampled pixels differ from ref."""
    boxes = [b for b in (s.message_box(), ref.message_box()) if b]
    blocks = []
    for y in range(0, H - size + 1, size):
        for x in range(0, W, size):
            rect = (x, y, x + size, y + size)
            if not any(overlaps(b, rect) for b in boxes) and s.differing(ref, rect, step=4) > share:
                blocks.append(rect)
    return blocks


# A screen counts as back when at most this many squares differ (a changing reading, a lamp); the smallest
# dialog covers a hundred.
PAGE_BACK_BLOCKS = 4


def page_back(s, ref):
    """Whether s shows what ref showed: the page, or the dialog or menu a step left open."""
    return len(changed_blocks(s, ref)) <= PAGE_BACK_BLOCKS


def content_edges(s, ref, rect=(0, 0, W, MENU_TOP), step=3):
    """Edges inside what differs from ref: pairs of neighbouring pixels, both unlike ref, at 2:1 or more
    contrast (text, frames, controls; a flat box has none)."""
    x1, y1, x2, y2 = rect
    edges = 0
    for y in range(y1, y2, step):
        base = 3 * y * W
        row, old = s.data[base:base + 3 * W], ref.data[base:base + 3 * W]
        last = None
        for x in range(x1, x2):
            i = 3 * x
            p = row[i], row[i + 1], row[i + 2]
            if max(abs(p[0] - old[i]), abs(p[1] - old[i + 1]), abs(p[2] - old[i + 2])) <= 24:
                last = None
                continue
            if last is not None and last != p and contrast(last, p) >= 2:
                edges += 1
            last = p
    return edges


def dialog_faults(s, behind, name):
    """What a newly opened window must show over the screen it was opened on: a visible part of it, holding
    text and controls, not one flat colour."""
    faults = []
    shown = s.differing(behind, (0, 0, W, MENU_TOP))
    if shown <= 0.05:
        faults.append("%s: the dialog is visible (%.3f of the page differs)" % (name, shown))
    edges = content_edges(s, behind)
    if edges < 60:
        faults.append("%s: the dialog shows text and controls, not a flat box (%d edges)" % (name, edges))
    return faults


def close_menus(screen, page_shot, opened):
    """Closes with Escape what a step left open, one Escape at a time: each only on a capture that shows one of
    `opened` (the captures of the menus and windows the step opened, in order), each awaited until a capture shows
    the page or one opened before it. True once the page is back; False when the screen shows none of them."""
    refs = [page_shot] + list(opened)

    def level(now):
        return next((i for i, ref in enumerate(refs) if page_back(now, ref)), None)

    def below(now, above):
        shown = level(now)
        return shown is not None and shown < above

    now = screen.wait(lambda c: level(c) is not None)
    while now is not None:
        shown = level(now)
        if shown == 0:
            return True
        screen.key("Escape")
        now = screen.wait(lambda c, above=shown: below(c, above))
    return False


def exit_question(s):
    """The exit question's No button (its centre) when the capture shows the question, else None."""
    fill = [s.px(x, y) for x, y in EXIT_FILL]
    r, g, b = fill[0]
    return EXIT_NO if matches(s, EXIT_BUTTONS) and len(set(fill)) == 1 and b > r + 15 and b > g + 15 else None


def recover_to_page(screen, page_shot, tries=4):
    """After a failed step, back to the page without a restart where that can be done. Each round judges a
    capture taken once the screen is still: the page ends it; the exit question (an Escape that reached the bare
    page) is answered No with its own button; anything else is taken for something left open and gets one
    Escape. True once the page is back."""
    for _ in range(tries):
        s = screen.still()
        if page_back(s, page_shot):
            return True
        no = exit_question(s)
        if no:
            screen.click(*no)
        else:
            screen.key("Escape")
        screen.wait(lambda now: now.differing(s, (0, 0, W, H), step=9) >= 0.02)
    return page_back(screen.still(), page_shot)


def open_steps(screen, name, opening):
    """Clicks through `opening`, each click awaited as a change of the screen; the captures before each click
    and the last one, or None when a click changed nothing."""
    states = [screen.still()]
    for i, (x, y) in enumerate(opening):
        screen.click(x, y)
        s = screen.settle(states[-1])
        if s.differing(states[-1], (0, 0, W, H), step=9) < 0.02:
            check(False, "%s: click %d of its opening at %s changes the screen" % (name, i + 1, (x, y)), s)
            return None
        states.append(s)
    return states


class Program:
    """The program under test and its window; restarted when a failed step leaves it in an unknown state."""

    def __init__(self, path, home, logs, shots):
        self.path, self.home, self.logs, self.shots = path, home, logs, shots
        self.process = self.screen = None
        self.current = 0

    def launch(self, what="the program's window opens"):
        self.process, window = start(self.path, self.home, self.logs)
        if not check(window is not None, what + ("" if window else no_window(self.process))):
            stop(self.process)
            return False
        self.screen = Screen(window, self.shots)
        pass_first_start(self.screen)
        self.current = 0
        return True

    def stop(self):
        if self.process:
            stop(self.process)

    def recover(self, page, page_shot, pages):
        """Back to `page` as page_shot shows it: Escape or the exit question's No first, a restart when that does
        not bring the page."""
        if self.process.poll() is None and recover_to_page(self.screen, page_shot):
            return True
        print("recovering: restarting the program", flush=True)
        self.stop()
        if not self.launch("the program's window opens again after a failed step"):
            return False
        self.current = go_to_page(self.screen, 0, page, pages)
        return check(self.screen.wait(lambda s: page_back(s, page_shot)) is not None,
                     "after a restart page %d shows as before" % page, self.screen.shot())


def page_faults(s, page, panels, background, messages):
    """What is wrong with a capture of `page`: the bar, the timed messages, and each panel against what its kind
    must show and against a same-sized neighbour."""
    faults = []
    box = s.message_box()
    if messages and box is None:
        faults.append("page %d: the timed messages are shown" % page)
    if not is_main_display(s):
        faults.append("page %d: the menu's bar is shown" % page)
    if box and box[3] > MENU_TOP:
        faults.append("page %d: the message box stays above the menu's bar" % page)
    on_page = [p for p in panels if p[2] == page]
    for name, factory, _, rect in on_page:
        area = inset(rect, box)
        if not area or area[2] - area[0] < 4 or area[3] - area[1] < 4:
            continue
        faults += ["page %d: %s (%s) in %s: %s" % (page, name, factory, rect, f)
                   for f in panel_faults(s, factory, rect, area, background)]
        for other, ofactory, _, orect in on_page:
            if other == name or (orect[2] - orect[0], orect[3] - orect[1]) != (rect[2] - rect[0], rect[3] - rect[1]):
                continue
            if abs(orect[0] - rect[0]) + abs(orect[1] - rect[1]) > 2 * max(rect[2] - rect[0], rect[3] - rect[1]):
                continue
            dx, dy = orect[0] - rect[0], orect[1] - rect[1]
            n = same = 0
            for y in range(area[1], area[3], 3):
                for x in range(area[0], area[2], 3):
                    if 0 <= x + dx < W and 0 <= y + dy < H:
                        n += 1
                        same += s.px(x, y) == s.px(x + dx, y + dy)
            if n and same / n >= 0.995:
                faults.append("page %d: %s differs from its neighbour %s" % (page, name, other))
    return faults


def map_buttons_shown(s):
    """The map's column of buttons is drawn: its rectangle is far from one colour."""
    return s.spread(MAP_BUTTONS) > 0.3


def map_tap(screen, wake, button, view, done, what, name=None):
    """Taps one of the map's buttons right after a capture shows them woken by a tap on the bare map, then waits
    for `done`. Buttons already shown may hide at any moment (5 s after the last touch, which a slow capture can
    outlast): they are first left to hide. A tap that changed nothing by the time the buttons hid again was lost
    to their hiding: tapped again, three times at most."""
    for _ in range(3):
        if screen.wait(lambda now: not map_buttons_shown(now), "2D map: the buttons hide after the last touch") is None:
            return None
        # After the last change has settled: a tile rebuild still running would look like a taken tap.
        screen.still()
        screen.click(*wake)
        s = screen.wait(map_buttons_shown, "2D map: a tap shows the buttons")
        if s is None:
            return None
        screen.click(*button)
        now = screen.wait(lambda now: now.differing(s, view) > 0.003 or not map_buttons_shown(now))
        if now is not None and now.differing(s, view) > 0.003:
            found = screen.wait(done, what)
            if found is None:
                return None
            # Until the view stops changing (its tiles rebuilt).
            found = screen.still(found)
            if name and screen.shots:
                found.save_png(os.path.join(screen.shots, name + ".png"))
            return found
    check(False, what + " (the tap was not taken three times)", screen.shot())
    return None


def details_faults(s, rect):
    """The details page after a Direct-To: its caption, Maps and Help buttons read on their bodies, its text
    lines on their pane. Returns the faults and the caption button's rectangle."""
    x, y = rect[0], rect[1]
    a, b = min(rect[2], W) - x, min(rect[3], H) - y
    top, bottom = y + 5, y + int(H / 16 + 5)
    buttons = [("caption", (x + 5, top, x + int(a - 0.2 * W - 20), bottom)),
               ("Maps", (x + int(a - 0.2 * W - 15), top, x + int(a - 0.1 * W - 10), bottom)),
               ("Help", (x + int(a - 0.1 * W - 5), top, x + a - 5, bottom))]
    faults = []
    for name, box in buttons:
        ratio, ink = caption_reading(s, box)
        if not (ink >= 20 and ratio >= 4.5):
            faults.append("details page after Direct-To: the %s button reads on its body (%.1f:1, %d pixels)" %
                          (name, ratio, ink))
    # The text area's lower part, inside the pane's rim and shading.
    area = (x + 14, y + b // 2 + int(H / 16) + 24, x + a - 14, y + b - 19)
    pane, lines = text_lines(s, area)
    if len(lines) < 3:
        faults.append("details page after Direct-To: the element's text is shown (%d lines)" % len(lines))
    for i, ratio in enumerate(lines):
        if ratio < 4.5:
            faults.append("details page after Direct-To: text line %d reads on its pane %s (%.1f:1)" % (i + 1, pane,
                                                                                                      ratio))
    return faults, buttons[0][1]


# Panel kinds by what they must show: round instruments a scale of marks around a face with something at its
# centre (needle, aircraft, card or horizon); value panels a caption and a value.
DIALS = ("AttitudeIndicator", "Altimeter", "Compass", "VerticalSpeedIndicator", "TurnCoordinator",
         "Ground/AirSpeedIndicator", "G-Meter")
VALUE_PANELS = ("OneSegmentPanel",)


def dial_marks(s, rect, box=None):
    """The most marks found on a ring around the rectangle's centre (radii 60 to 95 % of the inscribed circle):
    light-dark alternations at 1.5:1 or more, sampled every half degree outside the message box."""
    x1, y1, x2, y2 = rect
    cx, cy, r = (x1 + x2) / 2, (y1 + y2) / 2, min(x2 - x1, y2 - y1) / 2
    best = 0
    for f in (0.6, 0.65, 0.7, 0.75, 0.8, 0.85, 0.9, 0.95):
        ring = []
        for a in range(720):
            x = min(max(int(cx + f * r * math.cos(a / 360 * math.pi)), 0), W - 1)
            y = min(max(int(cy + f * r * math.sin(a / 360 * math.pi)), 0), H - 1)
            if not (box and box[0] <= x < box[2] and box[1] <= y < box[3]):
                ring.append(luminance(s.px(x, y)))
        marks, light = 0, None
        for i, lum in enumerate(ring):
            prev = ring[i - 1]
            if (max(lum, prev) + 0.05) / (min(lum, prev) + 0.05) >= 1.5:
                now = lum > prev
                marks += now and light is False
                light = now
        best = max(best, marks)
    return best


def centre_ink(s, rect):
    """Share of the pixels within 40 % of the dial's radius that stand off their commonest colour at 2:1 or
    more (a needle, the aircraft symbol, the horizon)."""
    x1, y1, x2, y2 = rect
    cx, cy, r = (x1 + x2) // 2, (y1 + y2) // 2, int(0.4 * min(x2 - x1, y2 - y1) / 2)
    pixels = [s.px(x, y) for y in range(cy - r, cy + r, 2) for x in range(cx - r, cx + r, 2)
              if (x - cx) ** 2 + (y - cy) ** 2 <= r * r]
    counts = {}
    for p in pixels:
        counts[p] = counts.get(p, 0) + 1
    face = max(counts, key=counts.get)
    return sum(n for p, n in counts.items() if contrast(p, face) >= 2) / len(pixels)


def panel_faults(s, factory, rect, area, background):
    """What a panel's capture lacks: anything besides the background, more than one flat colour, and what its
    kind must show (a dial's scale and centre, a value panel's caption and value)."""
    faults = []
    changed = background.differing(s, area)
    if changed <= 0.05:
        faults.append("shows something (%.3f differs from the background)" % changed)
    spread = s.spread(area)
    if spread <= 0.002:
        faults.append("is not one flat colour (%.3f)" % spread)
    if factory in DIALS:
        marks = dial_marks(s, rect, s.message_box())
        if marks < 8:
            faults.append("shows a dial's scale (%d marks)" % marks)
        ink = centre_ink(s, rect)
        if ink < 0.05:
            faults.append("shows a needle or picture at the dial's centre (%.3f)" % ink)
    elif factory == "2D-Map" and area == rect:
        x, y = (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2
        red = sum(1 for p in s.colours((x - 40, y - 40, x + 40, y + 40), 2).items() for _ in range(p[1])
                  if colour_class(p[0]) == "red")
        if red < 20:
            faults.append("shows the own aircraft at the map's centre (%d red pixels)" % red)
    elif factory in VALUE_PANELS:
        # Inside the panel's rim, whose sides would join the lines into one.
        x1, y1, x2, y2 = area
        inner = (x1 + (x2 - x1) // 10, y1 + (y2 - y1) // 16, x2 - (x2 - x1) // 10, y2 - (y2 - y1) // 16)
        lines = [ratio for ratio in text_lines(s, inner)[1] if ratio >= 3]
        if len(lines) < 2:
            faults.append("shows a caption and a value (%d readable text lines)" % len(lines))
    return faults


def own_network():
    """Runs this script again in a network namespace of its own (root, or an unprivileged user namespace), so
    that no other program's datagrams reach the simulator port and the port is free; None when no namespace can
    be made, else the run's exit code."""
    if os.environ.get("ALTIVUE_TOUR_NETNS") or not shutil.which("unshare") or not shutil.which("ip"):
        return None
    for flags in (["-n"], ["-r", "-n"]):
        if subprocess.run(["unshare", *flags, "ip", "link", "set", "lo", "up"], capture_output=True).returncode == 0:
            print("running in a network namespace of its own (unshare %s)" % " ".join(flags), flush=True)
            return subprocess.run(["unshare", *flags, "sh", "-c", 'ip link set lo up && exec "$@"', "tour",
                                   sys.executable, *sys.argv], env=dict(os.environ, ALTIVUE_TOUR_NETNS="1")).returncode
    return None


def option(args, name, default=None):
    return args[args.index(name) + 1] if name in args else default


def can_run(args):
    """Whether a tour can run here; says why not when it cannot (the caller exits 77, skipped)."""
    if args and os.environ.get("DISPLAY") and shutil.which("xdotool") and ctypes.util.find_library("X11"):
        return True
    print("skipped: needs the program, DISPLAY, xdotool and libX11")
    return False


def shots_folder(args, tour_name):
    """The folder that keeps every capture (--shots or ALTIVUE_SHOT_DIR), made; None when not asked for. A failed
    check's capture goes there, else to screen-tour-failures/TOUR_NAME in the working folder."""
    global failure_dir
    shots = option(args, "--shots", os.environ.get("ALTIVUE_SHOT_DIR"))
    if shots:
        os.makedirs(shots, exist_ok=True)
    failure_dir = shots or os.path.join(os.getcwd(), "screen-tour-failures", tour_name)
    return shots


def outcome():
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


def main_of(tour_name, run):
    """A tour's main: run(program, shots) with the program given first on the command line; 77 (skipped) where
    no tour can run, else 0 or 1 by the checks."""
    args = sys.argv[1:]
    if not can_run(args):
        return 77
    run(os.path.abspath(args[0]), shots_folder(args, tour_name))
    return outcome()


def main_in_own_network(tour_name, run):
    """The main of a tour that feeds the simulator's port: run(program, shots, chartgen) as main_of runs it, in a
    network namespace of its own where one can be made."""
    args = sys.argv[1:]
    if not can_run(args):
        return 77
    code = own_network()
    if code is not None:
        return code
    run(os.path.abspath(args[0]), shots_folder(args, tour_name), option(args, "--chartgen"))
    return outcome()


def main():
    args = sys.argv[1:]
    if not can_run(args):
        return 77
    config = option(args, "--config", "default")
    if config == "every-panel":
        code = own_network()
        if code is not None:
            return code
    program = os.path.abspath(args[0])
    shots = shots_folder(args, config)
    run(program, config, shots, option(args, "--chartgen"))
    return outcome()


if __name__ == "__main__":
    sys.exit(main())
