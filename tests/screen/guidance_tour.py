#!/usr/bin/env python3
"""Guidance and pictures as a pilot flies them, driven only through the X server's input: the simulator feeds a
descent of 1,150 ft/min over the tour's chart set; the half-width 3D view's climb rate keeps its minus sign; a
Direct-To through the procedure dialog leaves the 3D view's track-bar caption readable and the 2D map drawn as
before the dialog (not mirrored); the intercept "Radial 090, To" and a holding, entered through the dialog and
flown, keep their distance and ETE readouts live; a holding planned after a Direct-To flown past its airport is
flown from the aircraft, not from the Direct-To's end; a traffic circuit flown as drawn from its downwind leads
along downwind, base and final to the threshold; when the position stream stops the guidance is no longer shown
as good.

Usage: guidance_tour.py PROGRAM --chartgen CHARTGEN [--shots DIR]
Needs DISPLAY, xdotool and import; exits 77 (skipped) without them.
"""

import math
import os
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import readout  # noqa: E402
import screen_tour as tour  # noqa: E402

W, H = tour.W, tour.H
DESCENT = -1150 * 0.3048 / 60  # m/s


def flight_record(climb):
    """A simulator record of the tour's flight over the chart set, climbing at `climb` m/s, standing over its home
    (a ground speed would have the position flagged as frozen)."""
    t = time.gmtime()
    return struct.pack(">16d6i2d", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 9.81, 0.0, 0.0, 914.4, tour.HOME_LAT,
                       tour.HOME_LON, climb, 15.0, t.tm_hour, t.tm_min, t.tm_sec, t.tm_mday, t.tm_mon, t.tm_year,
                       1013.25, 95.0)


WEST_KNOTS = 120.0
METRES_PER_DEGREE = 111320.0


def moving_record(lat, lon):
    """A level record flying west (track 270) at WEST_KNOTS."""
    t = time.gmtime()
    return struct.pack(">16d6i2d", 0.0, math.radians(270.0), 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 9.81, 270.0, WEST_KNOTS,
                       914.4, lat, lon, 0.0, 15.0, t.tm_hour, t.tm_min, t.tm_sec, t.tm_mday, t.tm_mon, t.tm_year,
                       1013.25, WEST_KNOTS)


def path_record(lat, lon, track, knots):
    """A level record at the position, flying the track at the speed."""
    t = time.gmtime()
    return struct.pack(">16d6i2d", 0.0, math.radians(track), 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 9.81, track, knots,
                       914.4, lat, lon, 0.0, 15.0, t.tm_hour, t.tm_min, t.tm_sec, t.tm_mday, t.tm_mon, t.tm_year,
                       1013.25, knots)


class FlightFeeder(tour.Feeder):
    """Records at 20 per second: "level", "descent", "west" (moving from the home position towards the VOR west of
    it), "path" (the position the path function gives for the seconds since the path was set, standing at its
    start until it is released) or "off"."""

    def fly_path(self, path, released=False):
        self.path, self.path_time, self.released = path, 0.0, released
        self.mode = "path"

    def loop(self):
        lat, lon = tour.HOME_LAT, tour.HOME_LON
        degrees_per_second = WEST_KNOTS * 1852.0 / 3600.0 / (METRES_PER_DEGREE * math.cos(math.radians(lat)))
        last = time.monotonic()
        # Bounded: at most 20 minutes of records.
        while self.running and self.sent < 24000:
            # The aircraft flies in real time, however late a loaded machine runs this thread.
            now = time.monotonic()
            elapsed, last = now - last, now
            if self.mode == "west":
                lon -= degrees_per_second * elapsed
                self.sock.sendto(moving_record(lat, lon), ("127.0.0.1", tour.SIMULATOR_PORT))
                self.sent += 1
            elif self.mode == "path":
                if self.released:
                    self.path_time += elapsed
                plat, plon, track, knots = self.path(self.path_time)
                self.sock.sendto(path_record(plat, plon, track, knots if self.released else 0.0),
                                 ("127.0.0.1", tour.SIMULATOR_PORT))
                self.sent += 1
            elif self.mode != "off":
                climb = DESCENT if self.mode == "descent" else 0.0
                self.sock.sendto(flight_record(climb), ("127.0.0.1", tour.SIMULATOR_PORT))
                self.sent += 1
            time.sleep(0.05)


# The procedure dialog at 1024 x 768: the current-position box and the search box above the element list, the
# offers list's rows, and the pages' last button (Next, Finish) at the same place on every page.
PROC_CURRENT_POSITION, PROC_SEARCH = (100, 125), (174, 178)
PROC_OFFER_ROWS = [(512, 178 + 48 * i) for i in range(3)]
PROC_NEXT = (804, 734)
INTERCEPT_RADIAL, INTERCEPT_RADIAL_EDIT = (60, 252), (597, 204)


def dialog_steps(screen, name, steps):
    """Runs (click, typed text) steps through the procedure dialog, each awaited as a change of the screen (but a
    typed step, or a tap on a row that may be chosen already, typed "", may change nothing); True once the dialog
    has closed onto the display."""
    s = page = screen.still()
    for i, (at, typed) in enumerate(steps):
        # A typed number changes too few pixels to judge; the pages that follow show it was taken.
        optional = typed is not None
        typed = typed or None
        screen.click(*at)
        if typed is not None:
            screen.key("ctrl+a")
            subprocess.run(["xdotool", "type", typed], check=False)
            # Return takes the on-screen keyboard away (it covers the pages' buttons).
            screen.key("Return")
        # A list row's highlight differs from the list by less than settle's tolerance.
        before = s
        now = screen.still(screen.wait(lambda c: c.differing(before, (0, 0, W, H), tolerance=6, step=3) > 0.0005,
                                       timeout=20) or screen.shot())
        if screen.shots:
            now.save_png(os.path.join(screen.shots, "%s-%d.png" % ("".join(c if c.isalnum() else "-" for c in name), i)))
        if i < len(steps) - 1 and not optional and not tour.check(now.differing(s, (0, 0, W, H), tolerance=6, step=3) > 0.0005,
                                                 "%s: step %d at %s changes the dialog" % (name, i + 1, at), now):
            tour.recover_to_page(screen, page)
            return False
        s = now
    return screen.wait(tour.is_main_display, "%s: the procedure dialog closes onto the display" % name) is not None


def segment_types(config_path):
    """The Type of each value panel's section."""
    types, section = {}, None
    for line in open(config_path, encoding="utf-8", errors="replace"):
        line = line.strip()
        if line.startswith("["):
            section = line[1:-1]
        elif line.startswith("Type =") and section:
            types[section] = line.split("=", 1)[1].strip()
    return types


def live_readouts(screen, cells, name):
    """The distance and ETE readouts while the aircraft flies: each changes within the time bound (guidance stuck
    at its end, "0 NM, n/A, 00:00:00", never does)."""
    first = screen.shot()
    for kind, rect in cells:
        box = (rect[0] + 2, rect[1] + 2, rect[2] - 2, rect[3] - 2)
        screen.wait(lambda now: now.differing(first, box, step=1) > 0.01,
                    "%s: the %s readout follows the flight" % (name, kind), name="%s-%s" % (name, kind))


def fly_procedures(screen, panels, pages, current, feeder, config_path):
    """The intercept "Radial 090, To" at the VOR west of the aircraft, then a holding at the aircraft's position,
    each entered through the procedure dialog with real input and flown: the guidance readouts stay live."""
    types = segment_types(config_path)
    cells = [(types.get(n), r) for n, f, p, r in panels
             if f == "OneSegmentPanel" and p == 1 and types.get(n) in ("DISTANCE", "ETE")]
    if not tour.check(len(cells) == 2, "page 1 shows distance and ETE (%s)" % cells):
        return current
    feeder.mode = "level"
    current = tour.go_to_page(screen, current, 1, pages)
    radial = [(tour.PROCEDURES, None), (PROC_SEARCH, "TVR"), (tour.PROC_FIRST_ROW, ""), (PROC_OFFER_ROWS[1], None),
              (PROC_NEXT, None), (INTERCEPT_RADIAL, None), (INTERCEPT_RADIAL_EDIT, "90"), (PROC_NEXT, None),
              (PROC_NEXT, None)]
    if dialog_steps(screen, "Radial 090, To", radial):
        feeder.mode = "west"
        screen.shot("guidance-radial-entered")
        live_readouts(screen, cells, "guidance-radial")
    holding = [(tour.PROCEDURES, None), (PROC_CURRENT_POSITION, None), (PROC_OFFER_ROWS[0], ""), (PROC_NEXT, None),
               (PROC_NEXT, None), (PROC_NEXT, None)]
    if dialog_steps(screen, "Holding at the position", holding):
        screen.shot("guidance-holding-entered")
        live_readouts(screen, cells, "guidance-holding")
    feeder.mode = "level"
    return current


EARTH_RADIUS = 6371000.0  # metres: a sphere is close enough over a few kilometres
NM = 1852.0


def destination(lat, lon, bearing, metres):
    """The point the distance away on the bearing, on the sphere."""
    p1, l1, b, d = math.radians(lat), math.radians(lon), math.radians(bearing), metres / EARTH_RADIUS
    p2 = math.asin(math.sin(p1) * math.cos(d) + math.cos(p1) * math.sin(d) * math.cos(b))
    l2 = l1 + math.atan2(math.sin(b) * math.sin(d) * math.cos(p1), math.cos(d) - math.sin(p1) * math.sin(p2))
    return math.degrees(p2), math.degrees(l2)


# Airports and a VOR south of San Francisco, where pilots met the two faults below: Half Moon Bay, the Woodside
# VOR and San Carlos, whose runway 12/30 (2,600 ft, true course 120 here) has a circuit 795 ft above the field.
KHAF, OSI, KSQL = (37.5134, -122.5012), (37.3925, -122.2813), (37.5119, -122.2495)
KSQL_COURSE, KSQL_LENGTH_FT, KSQL_PATTERN_FT = 120.0, 2600, 795
KSQL_THRESHOLDS = [destination(KSQL[0], KSQL[1], c, KSQL_LENGTH_FT * 0.3048 / 2) for c in (300.0, 120.0)]
BAY_CHARTS = """airport|lat={0[0]}|lon={0[1]}|ident=KHAF|name=Half Moon Bay|ele=66|rwy=12/30:5000:150
vor|lat={1[0]}|lon={1[1]}|mhz=113|khz=900|ident=OSI|name=WOODSIDE|low=1|airways=1|magvar=13.5
airport|lat={2[0]}|lon={2[1]}|ident=KSQL|name=San Carlos|ele=5|tpalt={3}|rwy=12/30:{4}:75:thr0={5[1]}/{5[0]}:thr1={6[1]}/{6[0]}
""".format(KHAF, OSI, KSQL, KSQL_PATTERN_FT, KSQL_LENGTH_FT, KSQL_THRESHOLDS[0], KSQL_THRESHOLDS[1])

PLANNED_KNOTS = 120.0  # the general page's ground speed
CIRCUIT_TURN = 3.0  # degrees per second: every circuit turn
CIRCUIT_FINAL = 1.0 * NM  # the circuit's final, from its FAF to the threshold
HOLDING_COURSE = (640, 331)  # the holding page's course box at 1024 x 768
ENTRY_PATTERN, ENTRY_LEFT = (60, 241), (400, 241)  # the approach entry page's Traffic Pattern and Left Traffic


def straight(start, track, knots):
    """A path flown straight on from the start."""
    def at(t):
        lat, lon = destination(start[0], start[1], track, knots * NM / 3600.0 * t)
        return lat, lon, track, knots
    return at


def circuit_path(knots):
    """The left-hand circuit of runway 30 as the guidance draws it, flown from abeam the threshold on the
    downwind: the downwind leg 2 turn radii left of the runway to abeam the FAF, a half circle onto the final at
    the FAF, the final over the threshold and on along the runway. Returns the path, the distance flown to the
    threshold and the length of the whole circuit, round through upwind, crosswind and downwind to abeam the
    threshold again, where a circuit joined there ends (metres)."""
    landing = (KSQL_COURSE + 180.0) % 360.0
    v = knots * NM / 3600.0
    r = v / math.radians(CIRCUIT_TURN)
    threshold = KSQL_THRESHOLDS[1]
    left = (landing - 90.0) % 360.0
    runway = KSQL_LENGTH_FT * 0.3048

    def local(x, y):
        """Metres along the landing course from the threshold (x) and to its left (y)."""
        lat, lon = destination(threshold[0], threshold[1], landing, x)
        return destination(lat, lon, left, y)

    downwind, half = CIRCUIT_FINAL, math.pi * r

    def at(t):
        d = v * t
        if d < downwind:
            lat, lon = local(-d, 2 * r)
            return lat, lon, KSQL_COURSE, knots
        if d < downwind + half:
            a = (d - downwind) / r  # turned left so far, radians
            lat, lon = local(-CIRCUIT_FINAL - r * math.sin(a), r + r * math.cos(a))
            return lat, lon, (KSQL_COURSE - math.degrees(a)) % 360.0, knots
        lat, lon = local(-CIRCUIT_FINAL + d - downwind - half, 0.0)
        return lat, lon, landing, knots
    # The upwind leg is as long as the final, its two turns make the second half circle.
    return at, downwind + half + CIRCUIT_FINAL, 4 * CIRCUIT_FINAL + 2 * runway + 2 * half


def read_cell(screen, rect):
    """The value a page's value panel shows."""
    return readout.read_value(screen.shot(), rect)


def await_reading(screen, rect, done, what, timeout=tour.TIMEOUT):
    """Reads the panel until done(text) holds; the last text read (a failure named `what` when it never held)."""
    end, text = time.time() + timeout, None
    while time.time() < end:
        text = read_cell(screen, rect)
        if done(text):
            return text
        time.sleep(0.3)
    tour.check(False, "%s (not within %d s; read %r)" % (what, timeout, text), screen.shot())
    return text


def dashed(text):
    return text is not None and text != "" and readout.number(text) is None


def holding_after_a_finished_direct(screen, feeder, dist):
    """Direct-To KHAF flown past the airport until its guidance shows dashes; then Holding OSI 300, right turns,
    2 NM, planned 2.9 NM south-east of OSI: the distance is that of the holding flown from the aircraft (a few
    miles), not of one built from the Direct-To's end, and falls as the aircraft flies to OSI."""
    feeder.fly_path(straight(destination(KHAF[0], KHAF[1], 90.0, 0.8 * NM), 270.0, PLANNED_KNOTS))
    direct = [(tour.PROCEDURES, None), (PROC_SEARCH, "KHAF"), (tour.PROC_FIRST_ROW, ""), (tour.PROC_DIRECT, None)]
    if not dialog_steps(screen, "Direct-To KHAF", direct):
        return
    await_reading(screen, dist, lambda t: readout.number(t) is not None, "Direct-To KHAF: page 1 shows the distance")
    screen.shot("guidance-khaf-direct")
    feeder.released = True
    await_reading(screen, dist, dashed, "Direct-To KHAF flown past the airport: the distance reads dashes")
    screen.shot("guidance-khaf-passed")

    start = destination(OSI[0], OSI[1], 135.0, 2.9 * NM)
    feeder.fly_path(straight(start, 315.0, PLANNED_KNOTS))
    holding = [(tour.PROCEDURES, None), (PROC_SEARCH, "OSI"), (tour.PROC_FIRST_ROW, ""), (PROC_OFFER_ROWS[0], None),
               (PROC_NEXT, None), (HOLDING_COURSE, "300"), (PROC_NEXT, None), (PROC_NEXT, None)]
    if not dialog_steps(screen, "Holding OSI 300", holding):
        return
    text = await_reading(screen, dist, lambda t: readout.number(t) is not None,
                         "Holding OSI after the finished Direct-To: page 1 shows the distance")
    first = readout.number(text)
    screen.shot("guidance-osi-holding")
    # From 2.9 NM out: to the fix, round the 2 NM racetrack once and the turns between, at most about 12 NM; one
    # built from KHAF, 13 NM away, reads 40 and more.
    if not tour.check(first is not None and 2 <= first <= 13, "Holding OSI planned 2.9 NM from OSI after a "
                      "finished Direct-To: page 1's distance is the holding's from the aircraft (read %r)" % text):
        return
    feeder.released = True
    await_reading(screen, dist, lambda t: readout.number(t) is not None and readout.number(t) <= first - 1,
                  "Holding OSI: the distance falls as the aircraft flies to OSI (from %r)" % text, timeout=120)
    screen.shot("guidance-osi-closer")


def circuit_flown_as_drawn(screen, feeder, dist, bearing):
    """KSQL runway 30, left-hand circuit, planned north-west of the field, then the aircraft put on the drawn
    circuit's downwind abeam the threshold and flown exactly as drawn: the guidance takes it up there, leads along
    downwind, base and final (the bearing the course of the leg flown, in that order) and its distance is what is
    left of the circuit, falling all the way over the threshold; one that led to the entry loop it planned read
    14 NM and a bearing of 297 on the downwind."""
    path, to_threshold, lap = circuit_path(PLANNED_KNOTS)
    # Planned 2 NM north-west of the field, where the route's entry begins.
    feeder.fly_path(straight(destination(KSQL[0], KSQL[1], 315.0, 2.0 * NM), 120.0, PLANNED_KNOTS))
    approach = [(tour.PROCEDURES, None), (PROC_SEARCH, "KSQL"), (tour.PROC_FIRST_ROW, ""), (PROC_OFFER_ROWS[1], None),
                (PROC_NEXT, None), (ENTRY_PATTERN, None), (ENTRY_LEFT, ""), (PROC_NEXT, None), (PROC_NEXT, None),
                (PROC_NEXT, None)]
    if not dialog_steps(screen, "Approach KSQL 30, left-hand circuit", approach):
        return
    await_reading(screen, dist, lambda t: readout.number(t) is not None, "KSQL circuit: page 1 shows the distance")
    screen.shot("guidance-ksql-planned")
    # Then put on the drawn circuit's downwind, abeam the threshold: the guidance takes the aircraft up there.
    feeder.fly_path(path)
    await_reading(screen, dist, lambda t: readout.number(t) is not None and abs(readout.number(t) - lap / NM) <= 1.0,
                  "KSQL circuit: on its downwind the distance is the circuit's, %.1f NM" % (lap / NM), timeout=90)
    screen.shot("guidance-ksql-downwind")
    feeder.released = True
    metres_per_second = PLANNED_KNOTS * NM / 3600.0
    began, last, legs, fault = time.monotonic(), None, [], None
    # A capture taken while the cell is redrawn reads nothing: such reads are counted, not judged one by one.
    reads = unread = 0
    # Read until 0.3 NM past the threshold (bounded in time however the machine runs).
    while feeder.path_time * metres_per_second < to_threshold + 0.3 * NM and time.monotonic() - began < 300:
        flown = feeder.path_time * metres_per_second
        now = screen.shot()
        text = readout.read_value(now, dist)
        course = readout.number(readout.read_value(now, bearing))
        value = readout.number(text)
        left = (lap - flown) / NM
        reads += 1
        if value is None:
            unread += 1
        elif abs(value - left) > 1.0:
            fault = fault or ("the distance %r after %.0f m flown, not what is left of the circuit (%.1f NM)"
                              % (text, flown, left), now)
        elif last is not None and value > last:
            fault = fault or ("the distance rises from %d to %d after %.0f m flown" % (last, value, flown), now)
        last = value if value is not None else last
        quadrant = None if course is None else round(course / 90.0) % 4
        if quadrant is not None and (not legs or legs[-1] != quadrant):
            legs.append(quadrant)
        time.sleep(0.3)
    screen.shot("guidance-ksql-threshold")
    tour.check(fault is None, "KSQL circuit flown as drawn from the downwind: %s" % (fault or ("",))[0],
               fault[1] if fault else None)
    tour.check(reads > 0 and unread * 5 <= reads, "KSQL circuit: the distance read in %d of %d captures" %
               (reads - unread, reads))
    # Downwind 120, base 30, final 300: quadrants 1, 0, 3.
    tour.check(legs[:3] == [1, 0, 3], "KSQL circuit: the bearing leads along downwind, base and final (%s)" %
               [90 * q for q in legs])


def fly_faults(screen, panels, pages, current, feeder, config_path):
    """The holding after a finished Direct-To and the circuit flown as drawn, read on page 1."""
    types = segment_types(config_path)
    cells = {types.get(n): r for n, f, p, r in panels if f == "OneSegmentPanel" and p == 1}
    if not tour.check("DISTANCE" in cells and "BEARING" in cells, "page 1 shows distance and bearing"):
        return current
    current = tour.go_to_page(screen, current, 1, pages)
    holding_after_a_finished_direct(screen, feeder, cells["DISTANCE"])
    circuit_flown_as_drawn(screen, feeder, cells["DISTANCE"], cells["BEARING"])
    return current


def show_bars(config_path, page):
    """Switches every bar on for the 3D view of the page (the pilot's choice in its options)."""
    text = open(config_path, encoding="utf-8").read()
    sections = text.split("\n[")
    for i, section in enumerate(sections):
        if "FactoryName = 3D-Map\n" in section and "\nPage = %d\n" % page in section:
            for bar in ("renderAltBar", "renderSpeedBar", "renderTrackBar", "renderVSpeedBar"):
                section = section.replace("%s = 0\n" % bar, "%s = 1\n" % bar)
            sections[i] = section
    open(config_path, "w", encoding="utf-8").write("\n[".join(sections))


def white(p):
    return min(p) > 200


TEXT_H = 20  # the value font's height on the 1024 x 768 screen


def bars(rect):
    """The tapes of a 3D view in the rectangle: (vertical-speed tape, track bar) as the default bar settings
    place them. On a low view the tapes are shortened to leave room for the turn-rate box and the destination
    line under the track bar, and a text line above them."""
    x1, y1, x2, y2 = rect
    w, cy = x2 - x1, y1 + (y2 - y1) / 2
    bar_w = w / 7.0
    bar_h = bar_w / 0.3
    track_h = int(1.5 * TEXT_H)
    inset = int(0.08 * min(int(w - 4.5 * bar_w), track_h))
    below = -inset + 2 * (track_h - 2 * inset) // 3 + 2 * TEXT_H + TEXT_H // 4
    highest, lowest = max(cy - bar_h / 2, y1 + TEXT_H), min(cy + bar_h / 2, y2 - below)
    if 2 * track_h <= lowest - highest < bar_h:
        bar_h, cy = lowest - highest, (highest + lowest) / 2
    vs = (int(x1 + w - bar_w), int(cy - 0.9 * bar_h / 2), int(x1 + w - 0.1 * bar_w), int(cy + 0.9 * bar_h / 2))
    bottom = int(cy + bar_h / 2)
    track = (int(x1 + 2.25 * bar_w), bottom - track_h, int(x1 + w - 2.25 * bar_w), bottom)
    return vs, track


def plate(p):
    """The grey of the destination line's plate."""
    return max(p) - min(p) < 10 and 116 <= p[0] <= 140


def minus_sign(s, level, vs):
    """White ink in the value's row just left of the vertical-speed tape that the level flight's picture lacks:
    the sign drawn out of the narrow tape."""
    cy = (vs[1] + vs[3]) // 2
    return sum(white(s.px(x, y)) and s.px(x, y) != level.px(x, y) for y in range(cy - 10, cy + 10)
               for x in range(vs[0] - 14, vs[0]))


def run(program, shots, chartgen):
    work, home, logs = tour.work_folders("altivue-guidance-")
    app = feeder = None
    try:
        config_path = tour.first_start_config(program, home, logs, shots)
        if not config_path:
            return
        tour.make_every_panel_config(config_path)
        tour.add_simulator_sensor(config_path)
        show_bars(config_path, 4)
        if not tour.check(tour.port_free(tour.SIMULATOR_PORT), "the simulator port is free"):
            return
        tour.check(bool(chartgen) and tour.install_chart_set(chartgen, home, BAY_CHARTS), "the chart set is written by chartgen")
        app = tour.Program(program, home, logs, shots)
        if not app.launch("the program's window opens again"):
            return
        screen = app.screen
        panels = tour.read_panels(config_path)
        pages = max(p[2] for p in panels) + 1
        feeder = FlightFeeder()
        feeder.mode = "level"

        # The half-width 3D view: the descent's value keeps its sign.
        page, half = tour.find_panel(panels, "3D-Map", 4)
        current = tour.go_to_page(screen, 0, page, pages)
        vs, _ = bars(half)
        level = screen.still()
        feeder.mode = "descent"
        descent = screen.wait(lambda now: minus_sign(now, level, vs) > 3, name="guidance-3d-half-descent")
        ink = minus_sign(descent or screen.shot(), level, vs)
        tour.check(ink > 3, "half-width 3D view: the descent's climb rate shows its minus sign (%d pixels)" % ink)

        # The 2D map and the full 3D view before the procedure dialog.
        page, chart = tour.find_panel(panels, "2D-Map", 1)
        current = tour.go_to_page(screen, current, page, pages)
        # Below the row of value panels, which show the guidance after the Direct-To; the labels read as the map
        # drawn (a slow machine shows "Drawing..." while its tiles are made).
        area = (chart[0] + 4, chart[1] + 75, chart[2] - 4, min(chart[3], tour.MENU_TOP) - 4)
        labels = (chart[0] + 4, chart[1] + 75, tour.MAP_BUTTONS[0] - 4, chart[3] - 4)
        drawn = screen.wait(tour.labels_read(labels, 4),
                            "2D map before the procedure dialog: its labels are drawn", name="guidance-map-before")
        map_before = screen.still(drawn)
        page, full = tour.find_panel(panels, "3D-Map", 2)
        current = tour.go_to_page(screen, current, page, pages)
        before3d = screen.still()

        current = tour.direct_to_nearest(screen, panels, pages, current)

        # The bearing over the track bar keeps the bar's caption readable.
        current = tour.go_to_page(screen, current, page, pages)
        _, track = bars(full)
        cx = (track[0] + track[2]) // 2
        caption = (cx - 70, track[1] - 18, cx + 70, track[1])
        after3d = screen.wait(lambda now: now.differing(before3d, caption, step=2) < 0.02,
                              name="guidance-3d-after-direct") or screen.shot()
        tour.check(after3d.differing(before3d, caption, step=2) < 0.02,
                   "3D view after a Direct-To: the track bar's caption is not covered (%.3f of it changed)" %
                   after3d.differing(before3d, caption, step=2), after3d)
        page, chart = tour.find_panel(panels, "2D-Map", 1)
        current = tour.go_to_page(screen, current, page, pages)
        # The same map, not a mirrored one, once its tiles are drawn again.
        map_after = screen.wait(lambda now: now.differing(map_before, area) < 0.02,
                                name="guidance-map-after-direct") or screen.shot()
        changed = map_after.differing(map_before, area)
        tour.check(changed < 0.02, "2D map after the procedure dialog: drawn as before it (%.3f changed)" % changed,
                   map_after)

        # The half-width 3D view shows the destination line whole, under its track bar and inside the view.
        page, half = tour.find_panel(panels, "3D-Map", 4)
        current = tour.go_to_page(screen, current, page, pages)
        _, track = bars(half)
        under = (half[0], track[3], half[2], half[3])

        def plate_pixels(now):
            return sum(plate(now.px(x, y)) for y in range(under[1], under[3]) for x in range(under[0], under[2], 2))

        # "LSTA 13NM 0.11h" or so: a plate of at least 100 x 20 pixels, every second column counted.
        line = screen.wait(lambda now: plate_pixels(now) > 600, name="guidance-3d-half-direct") or screen.shot()
        tour.check(plate_pixels(line) > 600, "half-width 3D view after a Direct-To: the destination line shows under "
                   "the track bar (%d plate pixels)" % plate_pixels(line), line)

        current = fly_procedures(screen, panels, pages, current, feeder, config_path)
        current = fly_faults(screen, panels, pages, current, feeder, config_path)

        # The stream stops: the guidance is stale.
        feeder.mode = "level"
        live = screen.still()
        feeder.mode = "off"
        screen.wait(lambda now: len(tour.changed_blocks(now, live)) >= 2,
                    "the stopped position stream changes the page (flags and dashes)", name="guidance-map-stale")
        page, full = tour.find_panel(panels, "3D-Map", 2)
        current = tour.go_to_page(screen, current, page, pages)
    finally:
        if feeder:
            feeder.close()
        if app:
            app.stop()
        shutil.rmtree(work, ignore_errors=True)


def main():
    return tour.main_in_own_network("guidance", run)


if __name__ == "__main__":
    sys.exit(main())
