#!/usr/bin/env python3
"""The 2D map dragged over dense chart data with the pointer, as a pilot drags it: a chart set written by chartgen
with 10,000 point elements in the start view and 90,000 around it, an aircraft standing in the middle of them (the
flight simulator over loopback), page 1 (the 2D map). Through the X server:
- one slow stroke of 240 pixels, released: the map moves half as far as the pointer (the aircraft's place on the
  map before and after);
- the page before and back again, as a pilot leafs back to the map (the pool of tile textures is shared with the
  maps of other pages), and at once strokes of the pointer held down and moved 24 pixels every 30 ms: two to the
  left, four to the right, two back to the left. Captures taken while the strokes go on and until the map is drawn
  again are cut into squares of 32 pixels: no capture may show more squares of bare background than the still map
  by more than a fiftieth (where tiles have not come yet the elements show as grey dots, which count as drawn);
- after as many strokes back as forth, the map is where it started.
Printed: the map's move against the pointer's while dragged (the slope over the first stroke), the intervals
between changing captures while dragging (the frame intervals, at the captures' pace), the most bare and dotted
squares and how long after the release dots still showed.

Usage: drag_tour.py PROGRAM --chartgen CHARTGEN [--shots DIR]
Needs DISPLAY, xdotool and libX11; exits 77 (skipped) without them.
"""

import ctypes
import os
import shutil
import subprocess
import sys
import threading
import time

import screen_tour as tour
from screen_tour import H, MAP_BUTTONS, W, check

IN_VIEW, TOTAL = 10000, 100000
PREVIOUS_PAGE = (637, 744)
# The map's start view (Map2D's start place), which chartgen --points fills: the aircraft stands there.
PLACE = (48.52, 9.1)
# The map of page 1 without the row of value panels over its top and the button column that a press shows.
AREA = (4, 80, MAP_BUTTONS[0] - 8, int(0.94 * H) - 4)
BACKGROUND = 20  # each channel of the map's background (0x141414)
# Each channel of the dots drawn for elements whose tiles have not come yet (0xB4B4B4).
DOT = bytes([180])
# Rows of the aircraft symbol's fuselage in the middle of the map. (Its track line above is left out where names
# lie on it, which over dense data is nearly all of it.)
NOSE_ROWS = (330, 395)
CELL = 32
# Bare squares a capture may show beyond what the still map shows.
BARE_MARGIN = 0.02
# A stroke: from x to x + STROKES' direction * STEP * STEPS at the height Y, a step every PAUSE seconds.
STEP, STEPS, PAUSE, Y = 24, 34, 0.03, 460
# The chart set fills one view around the start view each way: two strokes (0.8 of a view) to the left and back
# stay over it, then as far to the right and back.
STROKES = [(840, -1)] * 2 + [(24, 1)] * 4 + [(840, -1)] * 2
# The map moves this share of the pointer's way when dragged.
DRAG_RATIO = 0.5


def shares(s, area=AREA):
    """The shares of the area's squares that show nothing but the background (bare; every other row read) and
    nothing but the background and the grey dots that stand for elements not drawn yet (coarse)."""
    x1, y1, x2, y2 = area
    squares = bare = coarse = 0
    background = bytes([BACKGROUND]) * (3 * CELL)
    for top in range(y1, y2 - CELL + 1, CELL):
        for left in range(x1, x2 - CELL + 1, CELL):
            squares += 1
            rows = [s.data[3 * (y * W + left):3 * (y * W + left + CELL)] for y in range(top, top + CELL, 2)]
            if all(row == background for row in rows):
                bare += 1
            elif all(row.replace(DOT, bytes([BACKGROUND])) == background for row in rows):
                coarse += 1
    return bare / max(squares, 1), coarse / max(squares, 1)


def bare_share(s):
    return shares(s)[0]


def drawing(s):
    """The map's "Drawing..." notice shows (its frame's white top and bottom rows): tiles are still being drawn."""
    return all(s.px(x, y) == (255, 255, 255) for x in range(460, 561, 20) for y in (159, 160, 200))


def settled(screen, what):
    """The map once its tiles are drawn, its buttons hidden and the window still."""
    done = screen.wait(lambda s: not drawing(s) and not buttons_shown(s) and shares(s)[0] < BARE_MARGIN and
                       shares(s)[1] == 0, what, timeout=240)
    return screen.still(done) if done else None


def nose_x(s):
    """Where the map shows the aircraft: the middle of the white columns of its symbol's fuselage (the aircraft
    stands still, heading north); None when no column is white for most of it. Labels change with each new tile
    grid; the aircraft's place on the map does not."""
    counts = {x: sum(1 for y in range(NOSE_ROWS[0], NOSE_ROWS[1], 2) if s.px(x, y) == (255, 255, 255))
              for x in range(AREA[0], AREA[2])}
    most = max(counts.values())
    if most < 0.4 * (NOSE_ROWS[1] - NOSE_ROWS[0]) / 2:
        return None
    columns = [x for x, n in counts.items() if n >= 0.8 * most]
    return (min(columns) + max(columns)) / 2


def buttons_shown(s):
    """The map's yellow Center button shows (the map's own pixels can be of any colour)."""
    corners = [s.px(x, y) for x, y in ((890, 385), (1000, 385), (890, 425), (1000, 425))]
    return all(r > 200 and g > 200 and b < 80 for r, g, b in corners)


def pointer_x(window):
    """The pointer's x in the window (XQueryPointer, on the captures' connection)."""
    c = tour._capture
    ulong, i = ctypes.c_ulong, ctypes.c_int
    root, child, rx, ry, wx, wy, mask = ulong(), ulong(), i(), i(), i(), i(), ctypes.c_uint()
    with c.lock:
        c.x.XQueryPointer(ctypes.c_void_p(c.display), ulong(int(window)), *map(ctypes.byref,
                                                                              (root, child, rx, ry, wx, wy, mask)))
    return wx.value


class Recorder(threading.Thread):
    """Captures the window as fast as it can until `stop` is set: for each capture its time, the pointer's x, its
    shares of bare and coarse squares and whether it differs from the one before; keeps the captures of the first
    stroke (for the map's shift), the one with the most bare squares, the one with the most coarse squares and
    one every half second."""

    def __init__(self, window, first_stroke_ends):
        super().__init__(daemon=True)
        self.window, self.first_stroke_ends = window, first_stroke_ends
        self.records, self.first, self.every = [], [], []
        self.worst = [None, None]  # (time, share, capture) of the most bare, of the most coarse
        self.stop = threading.Event()
        tour.capture(window)  # the connection, opened before the clock starts
        self.start_time = time.monotonic()

    def run(self):
        last = None
        while not self.stop.is_set():
            x = pointer_x(self.window)
            s = tour.Shot(tour.capture(self.window))
            t = time.monotonic() - self.start_time
            found = shares(s)
            self.records.append((t, x, found, s.data != last))
            last = s.data
            for i in range(2):
                if self.worst[i] is None or found[i] > self.worst[i][1]:
                    self.worst[i] = (t, found[i], s)
            if t < self.first_stroke_ends and (not self.first or t - self.first[-1][0] >= 0.04):
                self.first.append((t, x, s))
            if not self.every or t - self.every[-1][0] >= 0.5:
                self.every.append((t, s))


def stroke_command(window):
    """One xdotool run for all the strokes: press, a step every PAUSE seconds, release; then the next."""
    command = ["xdotool"]
    for x, direction in STROKES:
        command += ["mousemove", "--window", window, str(x), str(Y), "mousedown", "1"]
        for _ in range(STEPS):
            x += direction * STEP
            command += ["mousemove", "--window", window, str(x), str(Y), "sleep", str(PAUSE)]
        command += ["mouseup", "1"]
    return command


def percentiles(values):
    ordered = sorted(values)
    if not ordered:
        return "none"
    pick = lambda q: ordered[min(len(ordered) - 1, int(q * len(ordered)))]
    return "p50 %.0f ms, p95 %.0f ms, max %.0f ms (%d)" % (1000 * pick(0.5), 1000 * pick(0.95), 1000 * ordered[-1],
                                                          len(ordered))


def slope_while_dragged(recorder, start_x, start_nose):
    """The slope of the aircraft's move on the map against the pointer's way over the first stroke, as the
    captures show it (the frame shown lags the pointer read just before its capture by a frame or two)."""
    # From the stroke's start, where the pointer jumps from where the stroke before left it, to the next jump.
    stroke = []
    for t, x, s in recorder.first:
        if stroke and x > stroke[-1][0] + 2 * STEP:
            break
        if stroke or abs(x - start_x) <= 2 * STEP:
            stroke.append((x, s))
    pairs = []
    for x, s in stroke[::max(1, len(stroke) // 12)]:
        nose = nose_x(s)
        if nose is not None and start_x - x >= 2 * STEP:
            pairs.append((start_x - x, start_nose - nose))
    if len(pairs) < 3:
        return None
    n = len(pairs)
    mx, my = sum(p[0] for p in pairs) / n, sum(p[1] for p in pairs) / n
    return sum((a - mx) * (b - my) for a, b in pairs) / max(sum((a - mx) ** 2 for a, _ in pairs), 1), pairs


def measured_stroke(screen, reference):
    """One slow stroke to the right, released: the map moves DRAG_RATIO of the pointer's way, as the release
    commits it. Returns the still capture after it."""
    x, steps = 300, 10
    command = ["xdotool", "mousemove", "--window", screen.window, str(x), str(Y), "mousedown", "1"]
    for i in range(1, steps + 1):
        command += ["mousemove", "--window", screen.window, str(x + i * STEP), str(Y), "sleep", "0.1"]
    subprocess.run(command + ["mouseup", "1"], check=False)
    after = settled(screen, "the map is drawn again after a stroke")
    if after is None:
        return None
    before, now = nose_x(reference), nose_x(after)
    if not check(before is not None and now is not None, "the aircraft symbol shows before and after a "
                 "stroke (at %s and %s)" % (before, now), after):
        return None
    ratio = (now - before) / (steps * STEP)
    print("drag: a stroke of %d pixels moved the map %.1f pixels (%.3f of it)" % (steps * STEP, now - before, ratio),
          flush=True)
    check(abs(ratio - DRAG_RATIO) <= 0.02, "dragged %d pixels and released, the map moves %.3f of the pointer's way "
          "(%.2f expected)" % (steps * STEP, ratio, DRAG_RATIO), after)
    return after


def page_again(screen, reference):
    """To the page before and back, as a pilot leafs back to the map: the map draws its tiles anew, and the
    strokes begin as soon as the page shows again."""
    screen.click(*PREVIOUS_PAGE)
    other = screen.wait(lambda s: s.differing(reference, AREA) > 0.3, "the page before comes on a tap")
    if other is None:
        return False
    screen.click(*tour.NEXT_PAGE)
    return screen.wait(lambda s: s.differing(other, AREA) > 0.3 and tour.menu_drawn(s),
                       "the map's page comes back on a tap", timeout=120) is not None


def report_frames(recorder, took):
    changes = [t for t, _, _, changed in recorder.records if changed and t <= took]
    pace = [b[0] - a[0] for a, b in zip(recorder.records, recorder.records[1:])]
    print("drag: %d strokes in %.1f s, %d captures (every %s); intervals between changed captures while dragging: "
          "%s" % (len(STROKES), took, len(recorder.records), percentiles(pace),
                  percentiles([b - a for a, b in zip(changes, changes[1:])])), flush=True)


def judge_cover(recorder, still_bare, took, shots):
    """No capture shows more bare squares than the still map and the margin; the coarse squares are reported."""
    (bare_t, bare, bare_shot), (coarse_t, coarse, coarse_shot) = recorder.worst
    over = [t for t, _, (share, _), _ in recorder.records if share > still_bare + BARE_MARGIN]
    dotted = [t for t, _, (_, share), _ in recorder.records if share > 0]
    print("drag: most bare squares %.3f at %.2f s (still map %.3f), %d captures over %.3f; most coarse squares "
          "%.3f at %.2f s, %d of %d captures with some, the last %.2f s after the release" %
          (bare, bare_t, still_bare, len(over), still_bare + BARE_MARGIN, coarse, coarse_t, len(dotted),
           len(recorder.records), (dotted[-1] - took) if dotted else 0), flush=True)
    if shots:
        bare_shot.save_png(os.path.join(shots, "drag-most-bare.png"))
        coarse_shot.save_png(os.path.join(shots, "drag-most-coarse.png"))
        for t, s in recorder.every:
            s.save_png(os.path.join(shots, "drag-%05.2f-s.png" % t))
    check(not over, "dragged, the map shows bare background in %d of %d captures (at most %.3f of it, at %.2f s)"
          % (len(over), len(recorder.records), bare, bare_t), bare_shot)


def drag(screen, shots):
    """The measured stroke, then the strokes recorded until the map is drawn again; then the checks."""
    reference = screen.still()
    still_bare = max(bare_share(reference), bare_share(screen.shot()))
    check(still_bare < BARE_MARGIN, "the still map shows its elements everywhere (%.3f of it bare)" % still_bare,
          reference)
    if shots:
        reference.save_png(os.path.join(shots, "drag-still.png"))
    reference = measured_stroke(screen, reference)
    if reference is None or not page_again(screen, reference):
        return
    recorder = Recorder(screen.window, 1.5 * STEPS * PAUSE)
    recorder.start()
    subprocess.run(stroke_command(screen.window), check=False)
    took = time.monotonic() - recorder.start_time
    back = settled(screen, "the map is drawn again after the drag")
    recorder.stop.set()
    recorder.join()
    report_frames(recorder, took)
    slope = slope_while_dragged(recorder, STROKES[0][0], nose_x(reference))
    print("drag: while dragged, the map's shift against the pointer's way: %s" %
          ("slope %.3f over %s" % slope if slope else "too few captures to tell"), flush=True)
    judge_cover(recorder, still_bare, took, shots)
    if back is None:
        return
    if shots:
        back.save_png(os.path.join(shots, "drag-back.png"))
    # As far back as forth: the map where it started.
    start, end = nose_x(reference), nose_x(back)
    check(end is not None and abs(end - start) <= 1, "as many strokes back as forth: the map is where it started "
          "(the aircraft at x %s, before at %s)" % (end, start), back)


def run(program, shots, chartgen):
    work, home, logs = tour.work_folders("altivue-drag-")
    try:
        config = tour.first_start_config(program, home, logs, shots)
        if not config:
            return
        tour.add_simulator_sensor(config)
        folder = os.path.join(home, "com.TarvekAero.Altivue", "Altivue", "ChartData")
        os.makedirs(folder, exist_ok=True)
        listing = os.path.join(work, "points.txt")
        written = bool(chartgen) and all(
            subprocess.run(command, capture_output=True).returncode == 0
            for command in ([chartgen, "--points", str(IN_VIEW), str(TOTAL), listing], [chartgen, listing, folder]))
        if not check(written, "chartgen writes the dense chart set") or \
                not check(tour.port_free(tour.SIMULATOR_PORT), "the simulator port is free"):
            return
        feeder = tour.Feeder(place=PLACE)
        feeder.mode = "good"
        process, window = tour.start(program, home, logs)
        try:
            if not check(window is not None, "the program's window opens" + ("" if window else
                                                                             tour.no_window(process))):
                return
            screen = tour.Screen(window, shots)
            tour.pass_first_start(screen)
            panels = tour.read_panels(config)
            tour.go_to_page(screen, 0, 1, max(p[2] for p in panels) + 1)
            # Filled: the tiles of the whole view drawn.
            if settled(screen, "page 1 shows the map drawn"):
                drag(screen, shots)
        finally:
            feeder.close()
            tour.stop(process)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    return tour.main_in_own_network("drag", run)


if __name__ == "__main__":
    sys.exit(main())
