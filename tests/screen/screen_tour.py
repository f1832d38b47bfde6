#!/usr/bin/env python3
"""The whole program on screen, driven only through the X server's input (xdotool, XTest) and checked on
window captures (ImageMagick's import): first-start dialogs, every page, the main menu's entries and the
dialogs they open, each closed with its own button and with Escape.

The every-panel run also installs a small chart set (written by chartgen) and adds a flight simulator sensor fed
from here over loopback: good records, records that stop, records carrying NaN; the instruments' failure flags and
the 2D map's labels and controls are checked on its captures.

Usage: screen_tour.py PROGRAM [--config default|every-panel] [--chartgen CHARTGEN] [--shots DIR]
Needs DISPLAY, xdotool and import; exits 77 (skipped) without them.
"""

import functools
import os
import math
import shutil
import socket
import struct
import subprocess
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


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAIL: " + text, flush=True)
    return condition


class Shot:
    def __init__(self, data):
        self.data = data

    def px(self, x, y):
        i = 3 * (y * W + x)
        return self.data[i], self.data[i + 1], self.data[i + 2]

    def differing(self, other, rect, tolerance=24, step=5):
        x1, y1, x2, y2 = rect
        n = changed = 0
        for y in range(y1, y2, step):
            for x in range(x1, x2, step):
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
        data = subprocess.run(["import", "-window", self.window, "-depth", "8", "rgb:-"], capture_output=True,
                              check=False).stdout
        if len(data) < W * H * 3:
            data = data + bytes(W * H * 3 - len(data))
        s = Shot(data[:W * H * 3])
        if name and self.shots:
            s.save_png(os.path.join(self.shots, name + ".png"))
        return s

    def click(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--window", self.window, str(x), str(y), "click", "1"], check=False)

    def key(self, name):
        subprocess.run(["xdotool", "key", "--window", self.window, name], check=False)

    def settle(self, before, timeout=25, least=0.02):
        """Waits until the window differs from `before` by at least `least`, then a little longer."""
        end = time.time() + timeout
        while time.time() < end:
            time.sleep(0.5)
            now = self.shot()
            if now.differing(before, (0, 0, W, H), step=9) >= least:
                time.sleep(1.5)
                return self.shot()
        return self.shot()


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
# (rectangles), and the button that closes it. Homepage is left out: it opens a web browser.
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
    ("Download/Manage Charts", None, [MENU, (858, 373)], [(116, 712, 396, 757), (628, 712, 908, 757)], (255, 734)),
    ("Position Simulator", None, [MENU, (858, 479)], [], None),
    ("Edit ChartElements", None, [MENU, (858, 532)], [], None),
    ("Forwarding", None, [MENU, (858, 585)], [], None),
    ("Manual", None, [MENU, (858, 638)], [], None),
    ("Sensor list", 3, [LAMP], [(418, 471, 606, 517)], (511, 494)),
    ("Checklist New", 5, [(128, 590)], [(147, 711, 291, 757), (439, 711, 584, 757), (732, 711, 876, 757)],
     (219, 734)),
]

def is_main_display(s):
    # The menu's bar: its first and last buttons are light.
    return all(sum(s.px(x, 744)) > 600 for x in (30, 990))


def matches(s, probes):
    return all(colour_class(s.px(x, y)) == kind for (x, y), kind in probes)


def pass_first_start(screen, timeout=240):
    end = time.time() + timeout
    seen = []
    while time.time() < end:
        s = screen.shot()
        if is_main_display(s) and not any(matches(s, p) for _, p, _ in FIRST_START):
            return seen
        for name, probes, button in FIRST_START:
            if matches(s, probes):
                screen.shot("first-start-" + name.replace(" ", "-"))
                check(s.spread((0, 0, W, H)) > 0.05, name + ": window shows more than one colour")
                screen.click(*button)
                seen.append(name)
                screen.settle(s)
                break
        else:
            time.sleep(1)
    check(False, "the display did not come after the first-start windows (seen: %s)" % seen)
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
    box = s.message_box()
    if messages:
        check(box is not None, "page %d: the timed messages are shown" % page)
    check(is_main_display(s), "page %d: the menu's bar is shown" % page)
    if box:
        check(box[3] <= MENU_TOP, "page %d: the message box stays above the menu's bar" % page)
    on_page = [p for p in panels if p[2] == page]
    for name, factory, _, rect in on_page:
        area = inset(rect, box)
        if not area or area[2] - area[0] < 4 or area[3] - area[1] < 4:
            continue
        changed = background.differing(s, area)
        check(changed > 0.05, "page %d: %s (%s) shows something in %s (%.3f)" % (page, name, factory, rect, changed))
        for other, ofactory, _, orect in on_page:
            if other == name or (orect[2] - orect[0], orect[3] - orect[1]) != (rect[2] - rect[0], rect[3] - rect[1]):
                continue
            if abs(orect[0] - rect[0]) + abs(orect[1] - rect[1]) > 2 * max(rect[2] - rect[0], rect[3] - rect[1]):
                continue
            shifted = Shot(s.data)
            dx, dy = orect[0] - rect[0], orect[1] - rect[1]
            n = same = 0
            for y in range(area[1], area[3], 3):
                for x in range(area[0], area[2], 3):
                    if 0 <= x + dx < W and 0 <= y + dy < H:
                        n += 1
                        same += s.px(x, y) == shifted.px(x + dx, y + dy)
            check(n == 0 or same / n < 0.995, "page %d: %s differs from its neighbour %s" % (page, name, other))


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


def tour_dialog(screen, name, opening, buttons, close, page_shot):
    for way in ("button", "Escape") if close else ("Escape",):
        s = screen.shot()
        for x, y in opening:
            screen.click(x, y)
            s = screen.settle(s)
        tag = name.replace("/", "-").replace(" ", "-")
        s = screen.shot("dialog-" + tag + "-" + way)
        # The smallest dialogs (the aircraft choice, the sensor list) cover a sixth of the page, partly in the
        # page's own colour.
        check(s.differing(page_shot, (0, 0, W, MENU_TOP)) > 0.05, "%s: the dialog is visible" % name)
        check(s.spread((0, 0, W, H)) > 0.05, "%s: the dialog is not one flat colour" % name)
        buttons_uncovered(s, name, buttons)
        # Closing: the dialog's own button, then Escape again for a menu or a window below left open.
        if way == "button":
            screen.click(*close)
        else:
            screen.key("Escape")
        s2 = screen.settle(s)
        for _ in range(3):
            if s2.differing(page_shot, (0, 0, W, MENU_TOP)) < 0.15:
                break
            screen.key("Escape")
            s2 = screen.settle(s2, timeout=6)
        check(s2.differing(page_shot, (0, 0, W, MENU_TOP)) < 0.15,
              "%s: closed with %s, the page is back (%.3f differs)" % (name, way, s2.differing(page_shot, (0, 0, W, MENU_TOP))))

EXTRA_PANELS = """
[P{a}]
FactoryIndex = 10
FactoryName = Slip/Skid Indicator
Page = 7
ViewPortSX = 0
ViewPortSY = 0.2
ViewPortTX = 0.5
ViewPortTY = 0.5
[P{b}]
FactoryIndex = 14
FactoryName = GliderPanel
Page = 7
ViewPortSX = 0.5
ViewPortSY = 0
ViewPortTX = 1
ViewPortTY = 0.94
"""


def make_every_panel_config(config_path):
    """The default configuration with the panel types it lacks on a page of their own."""
    text = open(config_path, encoding="utf-8").read()
    count = int(text.split("PanelCount = ", 1)[1].split("\n", 1)[0])
    text = text.replace("PanelCount = %d" % count, "PanelCount = %d" % (count + 2), 1)
    # The 2D maps show every layer that carries labels, the user marks too.
    text = text.replace("\nmarks = 0\n", "\nmarks = 1\n")
    open(config_path, "w", encoding="utf-8").write(text + EXTRA_PANELS.format(a=count, b=count + 1))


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


def install_chart_set(chartgen, home):
    """Writes the chart set into the program's chart folder; False when chartgen fails."""
    d = 0.12
    text = CHART_LIST.format(a_lat=HOME_LAT + d, a_lon=HOME_LON, n_lat=HOME_LAT - d, n_lon=HOME_LON + 1.4 * d,
                             v_lat=HOME_LAT, v_lon=HOME_LON - 1.6 * d, w_lat=HOME_LAT - d, w_lon=HOME_LON - 1.4 * d,
                             m_lat=HOME_LAT + d, m_lon=HOME_LON + 1.6 * d)
    folder = os.path.join(home, "com.TarvekAero.Altivue", "Altivue", "ChartData")
    os.makedirs(folder, exist_ok=True)
    listing = os.path.join(home, "tour-charts.txt")
    open(listing, "w", encoding="utf-8").write(text)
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
        key = "\nD%d = " % t
        at = text.find(key)
        if at >= 0:
            end = text.find("\n", at + 1)
            text = text[:at] + key + str(count) + text[end:]
        else:
            text = key.lstrip("\n") + str(count) + "\n" + text
    open(config_path, "w", encoding="utf-8").write(text + SIMULATOR_SENSOR.format(index=count))


def simulator_record(roll_degrees=0.0, nan=False):
    """One 168-byte big-endian simulator record: level flight at 3000 ft over the chart set's centre."""
    t = time.gmtime()
    roll = math.nan if nan else math.radians(roll_degrees)
    return struct.pack(">16d6i2d", 0.0, 0.0, roll, 0.0, 0.0, 0.0, 0.0, 0.0, -9.81, 0.0, 90.0, 914.4, HOME_LAT,
                       HOME_LON, 0.0, 15.0, t.tm_hour, t.tm_min, t.tm_sec, t.tm_mday, t.tm_mon, t.tm_year, 1013.25,
                       95.0)


class Feeder:
    """Sends simulator records to the program over loopback at 20 per second, in the mode set last:
    "good", "nan" or "off"."""

    def __init__(self):
        self.mode = "off"
        self.sent = 0
        self.running = True
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def loop(self):
        # Bounded: at most 20 minutes of records.
        while self.running and self.sent < 24000:
            if self.mode != "off":
                self.sock.sendto(simulator_record(nan=self.mode == "nan"), ("127.0.0.1", SIMULATOR_PORT))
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


# Stale data shows as such once its newest record is older than 2.5 s; the capture and the frame add a little.
STALE_BOUND = 2.5
FLAG_SLACK = 2.0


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
    grey pixels at least 16 by 12 pixels large."""
    x1, y1, x2, y2 = rect

    def rim(x, y):
        r, g, b = s.px(x, y)
        return 95 <= r <= 200 and abs(r - g) < 12 and abs(g - b) < 12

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
        check(ratio >= 4.5 and readable >= 8, "%s: the label at %s reads on its plate (%s on %s, %.1f:1, %d pixels)" %
              (name, box, colour, plate, ratio, readable))
    return hues


MAP_PLUS, MAP_MINUS, MAP_CENTER, MAP_OPTIONS = (947, 315), (947, 495), (947, 405), (947, 585)
MAP_BUTTONS = (874, 183, 1021, 718)


def wait_view(screen, done, name=None, timeout=15):
    """Captures until `done` holds for a capture or `timeout` seconds pass; returns the last capture."""
    end = time.time() + timeout
    while True:
        time.sleep(1)
        now = screen.shot()
        if done(now) or time.time() > end:
            if name and screen.shots:
                now.save_png(os.path.join(screen.shots, name + ".png"))
            return now


def map_controls(screen, chart):
    """A tap shows the map's buttons; + and - change the scale and back, Center brings a dragged map back, Options
    opens its window. The buttons hide 5 s after the last touch: each step waits a fixed second or two."""
    view = (chart[0] + 150, chart[1] + 80, MAP_BUTTONS[0] - 10, chart[3] - 40)
    before = screen.shot()
    screen.click((chart[0] + chart[2]) // 2, chart[3] - 120)
    time.sleep(1.5)
    shown = screen.shot("map-controls")
    check(shown.differing(before, MAP_BUTTONS) > 0.3, "2D map: a tap shows the buttons")
    check(shown.spread(MAP_BUTTONS) > 0.3, "2D map: the buttons are drawn, not one flat colour")
    screen.click(*MAP_PLUS)
    time.sleep(1.5)
    zoomed = screen.shot("map-plus")
    check(zoomed.differing(shown, view) > 0.003, "2D map: + changes the map")
    screen.click(*MAP_MINUS)
    time.sleep(1.5)
    back = screen.shot()
    check(back.differing(shown, view) < 0.003, "2D map: + then - gives the map back (%.4f)" % back.differing(shown, view))
    x, y = (view[0] + view[2]) // 2, (view[1] + view[3]) // 2
    subprocess.run(["xdotool", "mousemove", "--window", screen.window, str(x), str(y), "mousedown", "1",
                    "mousemove", "--window", screen.window, str(x - 60), str(y + 60), "mousemove", "--window",
                    screen.window, str(x - 150), str(y + 150), "mouseup", "1"], check=False)
    touched = time.time()
    time.sleep(1.5)
    dragged = screen.shot("map-dragged")
    check(dragged.differing(back, view) > 0.003, "2D map: dragging moves the map")
    screen.click(*MAP_CENTER)
    time.sleep(1.5)
    centred = screen.shot()
    check(centred.differing(back, view) < 0.003, "2D map: Center brings the map back (%.4f)" % centred.differing(back, view))
    ready = centred
    if time.time() - touched > 3:
        # Slow captures may outlast the buttons (5 s after the drag): once they are gone, a tap shows them again.
        # A tap while they show would move the map.
        gone = wait_view(screen, lambda s: s.differing(centred, MAP_BUTTONS) > 0.3, timeout=8)
        if gone.differing(centred, MAP_BUTTONS) > 0.3:
            screen.click((chart[0] + chart[2]) // 2, chart[3] - 120)
            time.sleep(1.5)
            ready = screen.shot()
    screen.click(*MAP_OPTIONS)
    options = wait_view(screen, lambda s: s.differing(ready, view) > 0.1, "map-options")
    check(options.differing(ready, view) > 0.1, "2D map: Options opens its window")
    screen.key("Escape")
    closed = wait_view(screen, lambda s: s.differing(ready, view) < 0.01)
    check(closed.differing(ready, view) < 0.01, "2D map: its Options window closes with Escape")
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
    s = screen.shot()
    screen.click(*PROCEDURES)
    s = screen.settle(s)
    screen.shot("procedure-dialog")
    screen.click(*PROC_NEAREST)
    time.sleep(1.5)
    screen.click(*PROC_FIRST_ROW)
    time.sleep(1.5)
    screen.shot("procedure-nearest")
    screen.click(*PROC_DIRECT)
    time.sleep(2)
    check(is_main_display(screen.shot()), "Direct-To: the procedure dialog closes on Direct")
    current = go_to_page(screen, current, page, pages)
    time.sleep(2)
    s = screen.shot("details-after-direct")
    x, y = rect[0], rect[1]
    a, b = min(rect[2], W) - x, min(rect[3], H) - y
    top, bottom = y + 5, y + int(H / 16 + 5)
    buttons = [("caption", (x + 5, top, x + int(a - 0.2 * W - 20), bottom)),
               ("Maps", (x + int(a - 0.2 * W - 15), top, x + int(a - 0.1 * W - 10), bottom)),
               ("Help", (x + int(a - 0.1 * W - 5), top, x + a - 5, bottom))]
    for name, box in buttons:
        ratio, ink = caption_reading(s, box)
        check(ink >= 20 and ratio >= 4.5, "details page after Direct-To: the %s button reads on its body (%.1f:1, %d "
              "pixels)" % (name, ratio, ink))
    # The text area's lower part, inside the pane's rim and shading.
    area = (x + 14, y + b // 2 + int(H / 16) + 24, x + a - 14, y + b - 19)
    pane, lines = text_lines(s, area)
    check(len(lines) >= 3, "details page after Direct-To: the element's text is shown (%d lines)" % len(lines))
    for i, ratio in enumerate(lines):
        check(ratio >= 4.5, "details page after Direct-To: text line %d reads on its pane %s (%.1f:1)" % (i + 1, pane,
                                                                                                        ratio))
    # The chooser, centred on the screen, with Cancel and Ok in its lowest row.
    left, upper = W // 2 - int(0.3 * W + 20) // 2, H // 2 - int(0.5 * H + 40) // 2
    row = (upper + int(0.4375 * H + 30), upper + int(0.5 * H + 30))
    cancel = (left + 10, row[0], left + int(0.15 * W + 5), row[1])
    ok = (left + int(0.15 * W + 15), row[0], left + int(0.3 * W + 10), row[1])
    caption = buttons[0][1]
    tour_dialog(screen, "Details chooser", [((caption[0] + caption[2]) // 2, (caption[1] + caption[3]) // 2)],
                [cancel, ok], ((cancel[0] + cancel[2]) // 2, (cancel[1] + cancel[3]) // 2), s)
    return current


def find_panel(panels, factory, page=None):
    for name, f, p, rect in panels:
        if f == factory and (page is None or p == page):
            return p, rect
    return None, None


def go_to_page(screen, current, target, pages):
    s = screen.shot()
    for _ in range((target - current) % pages):
        screen.click(*NEXT_PAGE)
        s = screen.settle(s)
    return target


def fly(screen, panels, pages, feeder):
    """Live data from the simulator: good, stopping, NaN; then the 2D map's labels and controls."""
    page, attitude = find_panel(panels, "AttitudeIndicator", 3)
    current = go_to_page(screen, 0, page, pages)
    feeder.mode = "good"
    took, s = wait_flag(screen, attitude, False, 20)
    screen.shot("flight-good")
    if check(took is not None, "good simulator data: the attitude indicator's flag goes"):
        check(level_picture(s, attitude), "good simulator data: the attitude indicator shows level flight")
    feeder.mode = "off"
    took, s = wait_flag(screen, attitude, True, STALE_BOUND + FLAG_SLACK + 3)
    s.save_png(os.path.join(screen.shots, "flight-stopped.png")) if screen.shots else None
    check(took is not None and took <= STALE_BOUND + FLAG_SLACK,
          "data stopping: the attitude indicator is flagged within %.1f s (took %s)" % (STALE_BOUND + FLAG_SLACK, took))
    feeder.mode = "good"
    took, s = wait_flag(screen, attitude, False, 20)
    check(took is not None, "data again: the flag goes")
    feeder.mode = "nan"
    took, s = wait_flag(screen, attitude, True, STALE_BOUND + FLAG_SLACK + 3)
    s.save_png(os.path.join(screen.shots, "flight-nan.png")) if screen.shots else None
    check(took is not None, "NaN roll: the attitude indicator is flagged")
    check(level_picture(s, attitude), "NaN roll: the attitude indicator keeps its last picture, no steep bank")
    feeder.mode = "good"
    wait_flag(screen, attitude, False, 20)
    page, view3d = find_panel(panels, "3D-Map", 2)
    current = go_to_page(screen, current, page, pages)
    time.sleep(2)
    before = screen.shot("3d-view")
    screen.click((view3d[0] + view3d[2]) // 2, (view3d[1] + view3d[3]) // 2)
    time.sleep(1.5)
    buttons = screen.shot("3d-view-controls")
    check(buttons.differing(before, view3d) > 0.02, "3D view: a tap shows its buttons")
    page, chart = find_panel(panels, "2D-Map", 1)
    current = go_to_page(screen, current, page, pages)
    time.sleep(3)
    s = screen.shot("map-labels")
    # Without the row of value panels above and the map's buttons at the right.
    area = (chart[0] + 4, chart[1] + 75, MAP_BUTTONS[0] - 4, chart[3] - 4)
    hues = map_labels(s, area, "2D map")
    check(len(hues) >= 4, "2D map: the labels of the airport, the navaids and the waypoint are drawn (%s)" % hues)
    # One step closer the user mark carries its name too: five labels in four colours (airport and waypoint
    # white, NDB pink, VOR blue, mark violet).
    hues = map_labels(map_controls(screen, chart), area, "2D map, closer")
    check(len(hues) >= 5 and len(set(hues)) >= 4, "2D map, closer: every kind of label is drawn (%s)" % hues)
    return direct_to_nearest(screen, panels, pages, current)


def start(program, home, logs):
    env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
    process = subprocess.Popen([program, "--home", home, "--logs", logs, "--always-active", "--size", "%dx%d" % (W, H)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    window = None
    end = time.time() + 60
    while time.time() < end and process.poll() is None and not window:
        found = subprocess.run(["xdotool", "search", "--name", "^Altivue$"], capture_output=True, text=True).stdout.split()
        window = found[0] if found else None
        time.sleep(0.5)
    return process, window


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def run(program, config, shots, chartgen):
    work = tempfile.mkdtemp(prefix="altivue-tour-")
    home, logs = os.path.join(work, "home"), os.path.join(work, "logs")
    os.makedirs(home)
    os.makedirs(logs)
    try:
        process, window = start(program, home, logs)
        if not check(window is not None, "the program's window opens"):
            stop(process)
            return
        screen = Screen(window, shots)
        pass_first_start(screen)
        config_path = os.path.join(home, "com.TarvekAero.Altivue", "data", "config.ini")
        if config == "every-panel":
            stop(process)
            make_every_panel_config(config_path)
            add_simulator_sensor(config_path)
            port_ok = check(port_free(SIMULATOR_PORT), "the simulator port %d is free" % SIMULATOR_PORT)
            check(bool(chartgen) and install_chart_set(chartgen, home), "the chart set is written by chartgen")
            process, window = start(program, home, logs)
            if not check(window is not None, "the program's window opens again"):
                stop(process)
                return
            screen = Screen(window, shots)
            pass_first_start(screen)
        panels = read_panels(config_path)
        pages = max(p[2] for p in panels) + 1
        check(len(set(p[1] for p in panels)) >= (18 if config == "every-panel" else 1),
              "%s: every panel type is placed" % config)
        page_shots = []
        s = screen.shot()
        for page in range(pages):
            s = screen.shot("%s-page-%d" % (config, page))
            page_shots.append(s)
            screen.click(*NEXT_PAGE)
            s = screen.settle(s)
        # The empty page: the most common colour of the page of round instruments, the skin's background.
        counts = {}
        for y in range(0, MENU_TOP, 4):
            for x in range(0, W, 4):
                p = page_shots[3].px(x, y)
                counts[p] = counts.get(p, 0) + 1
        background = Shot(bytes(max(counts, key=counts.get)) * (W * H))
        for page, shot in enumerate(page_shots):
            # Only the default configuration's sensor posts a lasting message.
            check_page(shot, page, panels, background, config == "default")
        page, attitude = find_panel(panels, "AttitudeIndicator", 3)
        check(attitude is not None and flagged(page_shots[page], attitude), "no data: the attitude indicator is flagged")
        if config == "default":
            s = screen.shot()
            before = s
            screen.click(*MENU)
            screen.shot("menu")
            s = screen.settle(before)
            screen.key("Escape")
            screen.settle(s, timeout=5)
            current = 0
            for name, page, opening, buttons, close in DIALOGS:
                if page is not None:
                    current = go_to_page(screen, current, page, pages)
                tour_dialog(screen, name, opening, buttons, close, screen.shot())
        if config == "every-panel":
            if port_ok:
                feeder = Feeder()
                try:
                    fly(screen, panels, pages, feeder)
                finally:
                    feeder.close()
        stop(process)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    args = sys.argv[1:]
    if not args or not os.environ.get("DISPLAY") or not shutil.which("xdotool") or not shutil.which("import"):
        print("skipped: needs the program, DISPLAY, xdotool and import")
        return 77
    program = os.path.abspath(args[0])
    config = args[args.index("--config") + 1] if "--config" in args else "default"
    shots = args[args.index("--shots") + 1] if "--shots" in args else os.environ.get("ALTIVUE_SHOT_DIR")
    if shots:
        os.makedirs(shots, exist_ok=True)
    chartgen = args[args.index("--chartgen") + 1] if "--chartgen" in args else None
    run(program, config, shots, chartgen)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
