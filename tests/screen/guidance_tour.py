#!/usr/bin/env python3
"""Guidance and pictures as a pilot flies them, driven only through the X server's input: the simulator feeds a
descent of 1,150 ft/min over the tour's chart set; the half-width 3D view's climb rate keeps its minus sign; a
Direct-To through the procedure dialog leaves the 3D view's track-bar caption readable and the 2D map drawn as
before the dialog (not mirrored); when the position stream stops the guidance is no longer shown as good.

Usage: guidance_tour.py PROGRAM --chartgen CHARTGEN [--shots DIR]
Needs DISPLAY, xdotool and import; exits 77 (skipped) without them.
"""

import os
import shutil
import struct
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen_tour as tour  # noqa: E402

W, H = tour.W, tour.H
DESCENT = -1150 * 0.3048 / 60  # m/s


def flight_record(climb):
    """A simulator record of the tour's flight over the chart set, climbing at `climb` m/s."""
    t = time.gmtime()
    return struct.pack(">16d6i2d", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, -9.81, 0.0, 90.0, 914.4, tour.HOME_LAT,
                       tour.HOME_LON, climb, 15.0, t.tm_hour, t.tm_min, t.tm_sec, t.tm_mday, t.tm_mon, t.tm_year,
                       1013.25, 95.0)


class FlightFeeder(tour.Feeder):
    """Records at 20 per second: "level", "descent" or "off"."""

    def loop(self):
        # Bounded: at most 20 minutes of records.
        while self.running and self.sent < 24000:
            if self.mode != "off":
                climb = DESCENT if self.mode == "descent" else 0.0
                self.sock.sendto(flight_record(climb), ("127.0.0.1", tour.SIMULATOR_PORT))
                self.sent += 1
            time.sleep(0.05)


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


def bars(rect):
    """The tapes of a 3D view in the rectangle: (vertical-speed tape, track bar) as the default bar settings
    place them."""
    x1, y1, x2, y2 = rect
    w, cy = x2 - x1, (y1 + y2) // 2
    bar_w = w / 7.0
    bar_h = bar_w / 0.3
    vs = (int(x1 + w - bar_w), int(cy - 0.9 * bar_h / 2), int(x1 + w - 0.1 * bar_w), int(cy + 0.9 * bar_h / 2))
    bottom = int(cy + bar_h / 2)
    track = (int(x1 + 2.25 * bar_w), bottom - 30, int(x1 + w - 2.25 * bar_w), bottom)
    return vs, track


def minus_sign(s, level, vs):
    """White ink in the value's row just left of the vertical-speed tape that the level flight's picture lacks:
    the sign drawn out of the narrow tape."""
    cy = (vs[1] + vs[3]) // 2
    return sum(white(s.px(x, y)) and s.px(x, y) != level.px(x, y) for y in range(cy - 10, cy + 10)
               for x in range(vs[0] - 14, vs[0]))


def run(program, shots, chartgen):
    work = tempfile.mkdtemp(prefix="altivue-guidance-")
    home, logs = os.path.join(work, "home"), os.path.join(work, "logs")
    os.makedirs(home)
    os.makedirs(logs)
    process = None
    feeder = None
    try:
        process, window = tour.start(program, home, logs)
        if not tour.check(window is not None, "the program's window opens"):
            return
        tour.pass_first_start(tour.Screen(window, shots))
        tour.stop(process)
        config_path = os.path.join(home, "com.TarvekAero.Altivue", "data", "config.ini")
        tour.make_every_panel_config(config_path)
        tour.add_simulator_sensor(config_path)
        show_bars(config_path, 4)
        if not tour.check(tour.port_free(tour.SIMULATOR_PORT), "the simulator port is free"):
            return
        tour.check(bool(chartgen) and tour.install_chart_set(chartgen, home), "the chart set is written by chartgen")
        process, window = tour.start(program, home, logs)
        if not tour.check(window is not None, "the program's window opens again"):
            return
        screen = tour.Screen(window, shots)
        tour.pass_first_start(screen)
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
        if process:
            tour.stop(process)
        shutil.rmtree(work, ignore_errors=True)


def main():
    args = sys.argv[1:]
    if not tour.can_run(args):
        return 77
    code = tour.own_network()
    if code is not None:
        return code
    run(os.path.abspath(args[0]), tour.shots_folder(args), tour.option(args, "--chartgen"))
    return tour.outcome()


if __name__ == "__main__":
    sys.exit(main())
