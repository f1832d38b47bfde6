#!/usr/bin/env python3
"""Guidance and pictures as a pilot flies them, driven only through the X server's input: the simulator feeds a
descent of 1,150 ft/min over the tour's chart set; the half-width 3D view's climb rate keeps its minus sign; a
Direct-To through the procedure dialog leaves the 3D view's track-bar caption readable and the 2D map drawn as
before the dialog (not mirrored); the intercept "Radial 090, To" and a holding, entered through the dialog and
flown, keep their distance and ETE readouts live; when the position stream stops the guidance is no longer shown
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


class FlightFeeder(tour.Feeder):
    """Records at 20 per second: "level", "descent", "west" (moving from the home position towards the VOR west of
    it) or "off"."""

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
        tour.check(bool(chartgen) and tour.install_chart_set(chartgen, home), "the chart set is written by chartgen")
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
        drawn = screen.wait(lambda now: len(tour.map_labels(now, labels, "2D map", False)) >= 4,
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
    args = sys.argv[1:]
    if not tour.can_run(args):
        return 77
    code = tour.own_network()
    if code is not None:
        return code
    run(os.path.abspath(args[0]), tour.shots_folder(args, "guidance"), tour.option(args, "--chartgen"))
    return tour.outcome()


if __name__ == "__main__":
    sys.exit(main())
