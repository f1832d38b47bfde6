#!/usr/bin/env python3
"""One sensor failing and fields out of range, on screen, driven only through the X server's input.

The simulator part feeds records over loopback whose time of day and date are garbled, whose heading is given
unwrapped (725, -350 degrees) or absurd (1e30), and whose climb, altitude, load factor or pitch no light aircraft
reaches: the time and date panels show the dashes of a stopped stream, an unwrapped heading reads as its wrapped
value, and every refused record flags the instruments with a red lamp.

The device part fakes the device's own sensors in a mount and network namespace of its own: a tmpfs over
/sys/bus holds an industrial I/O device whose value files this script rewrites with noisy readings, and a gpsd
reads NMEA from a pseudo-terminal. The gyroscope's files are emptied while the accelerometer goes on: the
attitude indicator and the turn coordinator must be flagged, and the lamp leave green, within the time the
motion sensors' silence limit states (plus frames).

Usage: sensor_fault_tour.py PROGRAM [--part simulator|device|both] [--shots DIR]
Needs DISPLAY, xdotool and import; the device part also gpsd and a namespace (root or an unprivileged user
namespace). Exits 77 (skipped) when nothing can run.
"""

import math
import os
import pty
import random
import shutil
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import readout  # noqa: E402
import screen_tour as tour  # noqa: E402

W, H = tour.W, tour.H
FT = 0.3048
G = 9.81
# The motion sensors' silence limit (seconds, gyroscope) and what a loaded machine's frames and captures add.
GYRO_SILENCE_S = 0.5
FLAG_WITHIN_S = 5.0
# The span over which a position's movement is compared with its ground speed (seconds).
MOTION_WINDOW_S = 5.0

LAMP_COLOURS = {"green": lambda p: p[1] > 150 and p[0] < 100 and p[2] < 100,
                "yellow": lambda p: p[0] > 150 and p[1] > 150 and p[2] < 100,
                "red": lambda p: p[0] > 150 and p[1] < 100 and p[2] < 100}


def lamp_colour(s, rect):
    """The lamp's colour: the level colour most of its pixels show."""
    counts = {name: 0 for name in LAMP_COLOURS}
    for p, n in s.colours(rect, 2).items():
        for name, test in LAMP_COLOURS.items():
            counts[name] += n if test(p) else 0
    best = max(counts, key=counts.get)
    return best if counts[best] >= 10 else None


def same_panel(a, b, rect):
    """Whether two captures show the panel alike (its value drawn the same)."""
    x1, y1, x2, y2 = rect
    return a.differing(b, (x1 + 2, y1 + 2, x2 - 2, y2 - 2), tolerance=40, step=1) < 0.002


# ---- The simulator part ----

def record(heading=5.0, pitch=0.0, climb=0.0, altitude=914.4, vertical_g=1.0, time_of_day=None, date=None,
           position=None, knots=0.0):
    """One simulator record of level flight, with the fields given (degrees, m/s, m, g, knots): over the tour's home
    standing still, or at `position` (latitude, longitude) flying `knots` along the heading."""
    t = time.gmtime()
    hour, minute, second = time_of_day or (t.tm_hour, t.tm_min, t.tm_sec)
    day, month, year = date or (t.tm_mday, t.tm_mon, t.tm_year)
    lat, lon = position or (tour.HOME_LAT, tour.HOME_LON)
    return tour.struct.pack(">16d6i2d", math.radians(pitch), math.radians(heading), 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
                            vertical_g * G, heading, knots, altitude, lat, lon, climb, 15.0,
                            hour, minute, second, day, month, year, 1013.25, 95.0)


class RecordFeeder(tour.Feeder):
    """Sends `fields` (None: nothing) as a record 20 times a second."""

    def __init__(self):
        self.fields = None
        super().__init__()

    def loop(self):
        lat, lon = tour.HOME_LAT, tour.HOME_LON
        held = None
        last = time.monotonic()
        # Bounded: at most 20 minutes of records.
        while self.running and self.sent < 24000:
            fields = self.fields
            now = time.monotonic()
            elapsed, last = now - last, now
            if fields is not None:
                if "knots" in fields:
                    # Flying east in real time, however late a loaded machine runs this thread. A frozen record
                    # keeps the last position sent while the aircraft flies on: once it thaws, the position jumps.
                    lon += fields["knots"] * 1852.0 / 3600.0 * elapsed / (111320.0 * math.cos(math.radians(lat)))
                    if not fields.get("frozen") or held is None:
                        held = (lat, lon)
                    fields = dict(fields, heading=90.0, position=held)
                    fields.pop("frozen", None)
                self.sock.sendto(record(**fields), ("127.0.0.1", tour.SIMULATOR_PORT))
                self.sent += 1
            time.sleep(0.05)


def route_to_simulator(config_path):
    """Adds the flight simulator sensor, routes the types it serves to it and every other type to the null sensor,
    so that the lamp tells of the simulator's data alone."""
    lines = open(config_path, encoding="utf-8").read().split("\n")
    count = int(next(l for l in lines if l.startswith("SensorCount = ")).split("=")[1])
    out = []
    for line in lines:
        key = line.split(" = ")[0]
        if key.startswith("D") and key[1:].isdigit() and " = " in line:
            line = "%s = %d" % (key, count if int(key[1:]) in tour.SIMULATOR_TYPES else 0)
        elif line.startswith("SensorCount = "):
            line = "SensorCount = %d" % (count + 1)
        out.append(line)
    text = "\n".join(out)
    open(config_path, "w", encoding="utf-8").write(text + tour.SIMULATOR_SENSOR.format(index=count))


def use_date_panel(config_path, page):
    """The page's ETE panel shows the date instead (no date panel in the default pages)."""
    text = open(config_path, encoding="utf-8").read()
    sections = text.split("\n[")
    for i, section in enumerate(sections):
        if "\nPage = %d\n" % page in section and "\nType = ETE\n" in section:
            sections[i] = section.replace("\nType = ETE\n", "\nType = DATE\n")
    open(config_path, "w", encoding="utf-8").write("\n[".join(sections))


def value_panel(panels, page, kind):
    """The rectangle of the page's value panel of `kind` (its Type in the configuration)."""
    for name, factory, p, rect in panels:
        if factory == "OneSegmentPanel" and p == page and kind in panel_types.get(name, ""):
            return rect
    return None


panel_types = {}


def read_types(config_path):
    section = None
    with open(config_path, encoding="utf-8") as ini:
        for line in ini:
            line = line.strip()
            if line.startswith("["):
                section = line[1:-1]
            elif line.startswith("Type =") and section:
                panel_types[section] = line.split("=", 1)[1].strip()


def settled_on(screen, feeder, fields, attitude, flagged, name):
    """Sends `fields` until the attitude indicator is (flagged=True) or is not flagged; then the screen once it
    holds still. None on time-out, a failure."""
    feeder.fields = fields
    took, s = tour.wait_flag(screen, attitude, flagged, tour.TIMEOUT)
    if not tour.check(took is not None, "%s: the attitude indicator is %sflagged" % (name, "" if flagged else "not "),
                      s):
        return None
    s = screen.still()
    if screen.shots:
        s.save_png(os.path.join(screen.shots, name + ".png"))
    return s


def simulator_part(program, shots):
    work, home, logs = tour.work_folders("altivue-faults-")
    app = feeder = None
    try:
        config_path = tour.first_start_config(program, home, logs, shots)
        if not config_path:
            return
        route_to_simulator(config_path)
        page = 3
        use_date_panel(config_path, page)
        if not tour.check(tour.port_free(tour.SIMULATOR_PORT), "the simulator port is free"):
            return
        app = tour.Program(program, home, logs, shots)
        if not app.launch("the program's window opens again"):
            return
        screen = app.screen
        panels = tour.read_panels(config_path)
        read_types(config_path)
        pages = max(p[2] for p in panels) + 1
        _, attitude = tour.find_panel(panels, "AttitudeIndicator", page)
        _, lamp = tour.find_panel(panels, "WarningLamp", page)
        heading, utc, date = (value_panel(panels, page, k) for k in ("HEADING", "UTC", "DATE"))
        if not tour.check(None not in (attitude, lamp, heading, utc, date), "page %d holds the panels judged" % page):
            return
        tour.go_to_page(screen, 0, page, pages)
        feeder = RecordFeeder()

        # Dashes: what the panels show once the stream has stopped.
        if not settled_on(screen, feeder, {}, attitude, False, "fields-good"):
            return
        stopped = settled_on(screen, feeder, None, attitude, True, "fields-stopped")
        if not stopped:
            return

        # Garbled time and date: the record is taken, the time and date are not.
        good = settled_on(screen, feeder, {}, attitude, False, "fields-good-again")
        for name, fields, panel in (("time 99:-1:75", {"time_of_day": (99, -1, 75)}, utc),
                                    ("date 13/00/-2147483648", {"date": (0, 13, -2147483648)}, date)):
            feeder.fields = fields
            s = screen.wait(lambda now: same_panel(now, stopped, panel), name="fields-" + name.split()[0])
            tour.check(s is not None, "%s: its panel shows the dashes of a stopped stream" % name, screen.shot())
            tour.check(not tour.flagged(screen.shot(), attitude), "%s: the rest of the record is taken" % name)
            feeder.fields = {}
            screen.wait(lambda now: not same_panel(now, stopped, panel), "%s: good records bring it back" % name)
        del good

        # Headings: an unwrapped one reads as its wrapped value; an absurd one is refused. Each record carries a
        # time of day of its own, so that the UTC panel reading it tells that the record's heading has been shown.
        # The panel is read, not only seen to differ: a passing difference (a frame captured half drawn) came before
        # the new record.
        marks = iter([(1, 11, 11), (2, 22, 22), (3, 33, 33), (4, 50, 50)])  # a 4 before a digit reads as one glyph

        def shows(now, mark):
            text = readout.read_value(now, utc)
            return bool(text) and text.startswith("%02d:%02d" % mark[:2]) and not tour.flagged(now, attitude)

        def show(fields, name):
            mark = next(marks)
            feeder.fields = dict(fields, time_of_day=mark)
            if screen.wait(lambda now: shows(now, mark), "%s: a record with it is shown" % name) is None:
                return None
            s = screen.still()
            return s if shows(s, mark) else None

        for given, wrapped in ((725.0, 5.0), (-350.0, 10.0)):
            name = "heading %g" % given
            reference = show({"heading": wrapped}, name + " (as %g)" % wrapped)
            s = reference and show({"heading": given}, name)
            if not tour.check(s is not None, "%s: the records' own times are shown" % name) or s is None:
                continue
            if shots:
                s.save_png(os.path.join(shots, "fields-heading-%d.png" % given))
            if not tour.check(same_panel(s, reference, heading), "%s: the panel reads %g as for a heading of %g" %
                              (name, wrapped, wrapped), s) and tour.failure_dir:
                reference.save_png(os.path.join(tour.failure_dir, "heading-%d-reference.png" % given))
        refused = [("heading 1e30", {"heading": 1e30}),
                   ("climb 58,900 ft per min", {"climb": 58900 * FT / 60}),
                   ("altitude 98,422 ft", {"altitude": 98422 * FT}),
                   ("load factor 19 g", {"vertical_g": 19.0}),
                   ("pitch 200 degrees", {"pitch": 200.0})]
        for name, fields in refused:
            tag = "fields-refused-" + name.split()[0]
            if not settled_on(screen, feeder, {}, attitude, False, tag + "-before"):
                continue
            s = settled_on(screen, feeder, fields, attitude, True, tag)
            if s is None:
                continue
            colour = lamp_colour(s, lamp)
            tour.check(colour == "red", "%s: the lamp is red (%s)" % (name, colour), s)
            tour.check(same_panel(s, stopped, heading) or name != "heading 1e30",
                       "%s: the heading panel shows dashes" % name, s)
        frozen_position(screen, feeder, lamp, shots)
    finally:
        if feeder:
            feeder.close()
        if app:
            app.stop()
        shutil.rmtree(work, ignore_errors=True)


def frozen_position(screen, feeder, lamp, shots):
    """A position that stands still while the ground speed says 150 kt leaves the lamp green within the motion
    check's window (plus frames); once it moves with the speed again (after a jump) the lamp is green again."""
    moving = {"knots": 150.0}
    feeder.fields = moving
    s = screen.wait(lambda now: lamp_colour(now, lamp) == "green", "moving at 150 kt: the lamp is green",
                    name="position-moving")
    if s is None:
        return
    feeder.fields = dict(moving, frozen=True)
    start = time.time()
    s = screen.wait(lambda now: lamp_colour(now, lamp) in ("yellow", "red"),
                    "position frozen at 150 kt: the lamp leaves green", name="position-frozen")
    took = time.time() - start
    print("position frozen at 150 kt: the lamp left green after %.1f s" % took, flush=True)
    if s is None:
        return
    tour.check(took <= MOTION_WINDOW_S + FLAG_WITHIN_S, "position frozen: the lamp leaves green within %.1f s (%.1f)" %
               (MOTION_WINDOW_S + FLAG_WITHIN_S, took), s)
    time.sleep(MOTION_WINDOW_S)
    s = screen.shot("position-still-frozen")
    tour.check(lamp_colour(s, lamp) != "green", "position frozen for longer: the lamp stays off green", s)
    feeder.fields = moving
    s = screen.wait(lambda now: lamp_colour(now, lamp) == "green", "moving again after the jump: the lamp is green",
                    name="position-moving-again")


# ---- The device part ----

IIO = "/sys/bus/iio/devices/iio:device0"
# Fixed-width values, so that a rewrite in place never leaves a reader a shorter file.
VALUE = "%+014.6f\n"


class FakeMotion:
    """The device's motion sensors as IIO value files (scale 1: m/s^2 upwards at rest, rad/s, gauss), rewritten
    every 4 ms with noise; a stopped sensor's files are left empty, which the reader takes as no reading."""

    AXES = "xyz"
    # A tablet standing upright facing the pilot (y up, z aft), level and headed north under a field that dips 63
    # degrees.
    LEVEL = {"accel": (0.0, G, 0.0), "anglvel": (0.0, 0.0, 0.0), "magn": (0.0, -0.4, -0.2)}
    NOISE = {"accel": 0.05, "anglvel": 0.002, "magn": 0.002}

    def __init__(self):
        os.makedirs(IIO, exist_ok=True)
        self.stopped = set()
        self.files = {}
        for kind in self.LEVEL:
            with open(os.path.join(IIO, "in_%s_scale" % kind), "w") as f:
                f.write("1.0\n")
            for axis in self.AXES:
                path = os.path.join(IIO, "in_%s_%s_raw" % (kind, axis))
                with open(path, "w") as f:
                    f.write(VALUE % 0.0)
                self.files[kind, axis] = os.open(path, os.O_RDWR)
        self.running = True
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def loop(self):
        rng = random.Random(54)
        end = time.time() + 1200  # bounded: 20 minutes
        while self.running and time.time() < end:
            for kind, level in self.LEVEL.items():
                for i, axis in enumerate(self.AXES):
                    fd = self.files[kind, axis]
                    if kind in self.stopped:
                        os.ftruncate(fd, 0)
                    else:
                        os.pwrite(fd, (VALUE % (level[i] + rng.gauss(0.0, self.NOISE[kind]))).encode(), 0)
            time.sleep(0.004)

    def close(self):
        self.running = False
        self.thread.join()
        for fd in self.files.values():
            os.close(fd)


def nmea(body):
    checksum = 0
    for c in body:
        checksum ^= ord(c)
    return "$%s*%02X\r\n" % (body, checksum)


def fix_sentences(t, lat=tour.HOME_LAT, lon=tour.HOME_LON, knots=0.0, track=0.0, used=9):
    """A receiver's RMC, GGA, GSA and GSV of the second t (seconds since the epoch): at the tour's home standing, or
    where given; `used` satellites in its solution."""
    g = time.gmtime(t)
    hms, dmy = time.strftime("%H%M%S.00", g), time.strftime("%d%m%y", g)
    lat = "%02d%07.4f,N" % (int(lat), (lat % 1) * 60)
    lon = "%03d%07.4f,E" % (int(lon), (lon % 1) * 60)
    prns = ["%02d" % i for i in range(1, used + 1)] + [""] * (12 - used)
    sky = ["%02d,%02d,%03d,40" % (i, 20 + 5 * i, 30 * i) for i in range(1, used + 1)]
    pages = [sky[i:i + 4] for i in range(0, len(sky), 4)]
    return (nmea("GPRMC,%s,A,%s,%s,%.1f,%.1f,%s,,,A" % (hms, lat, lon, knots, track, dmy)) +
            nmea("GPGGA,%s,%s,%s,1,%02d,0.9,420.0,M,48.0,M,," % (hms, lat, lon, used)) +
            nmea("GPGSA,A,3,%s,1.6,0.9,1.3" % ",".join(prns)) +
            "".join(nmea("GPGSV,%d,%d,%02d,%s" % (len(pages), i + 1, used, ",".join(page)))
                    for i, page in enumerate(pages)))


class FakeReceiver:
    """gpsd reading NMEA from a pseudo-terminal that this script writes a fix to every second. Standing at the
    tour's home, or with circle=True searching for SEARCH_S seconds and then flying a circle at CIRCLE_KNOTS turning
    CIRCLE_RATE degrees a second; `used` satellites in its solution, which the script may change."""

    SEARCH_S = 5
    CIRCLE_KNOTS = 100.0
    CIRCLE_RATE = 3.0

    def __init__(self, work, circle=False):
        self.circle = circle
        self.used = 8 if circle else 9
        self.master, slave = pty.openpty()
        self.path = os.ttyname(slave)
        self.gpsd = subprocess.Popen(["gpsd", "-N", "-n", "-b", "-S", "2947", "-F", os.path.join(work, "gpsd.sock"),
                                      self.path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.running = True
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def loop(self):
        start = time.time()
        end = start + 1200  # bounded: 20 minutes
        speed = self.CIRCLE_KNOTS * 1852.0 / 3600.0
        radius = speed / math.radians(self.CIRCLE_RATE)
        while self.running and time.time() < end:
            now = time.time()
            k = int(now - start) - self.SEARCH_S
            if not self.circle:
                text = fix_sentences(now)
            elif k < 0:
                text = nmea("GPRMC,%s,V,,,,,,,%s,,,N" % (time.strftime("%H%M%S.00", time.gmtime(now)),
                                                         time.strftime("%d%m%y", time.gmtime(now))))
            else:
                a = math.radians(self.CIRCLE_RATE * k)
                north, east = radius * math.sin(a), radius - radius * math.cos(a)
                lat = tour.HOME_LAT + north / 111320.0
                lon = tour.HOME_LON + east / (111320.0 * math.cos(math.radians(tour.HOME_LAT)))
                text = fix_sentences(now, lat, lon, self.CIRCLE_KNOTS, (self.CIRCLE_RATE * k) % 360.0, self.used)
            os.write(self.master, text.encode())
            time.sleep(1.0 - time.time() % 1.0)

    def close(self):
        self.running = False
        self.thread.join()
        tour.stop(self.gpsd)


def gpsd_listening(timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        try:
            socket.create_connection(("127.0.0.1", 2947), 1).close()
            return True
        except OSError:
            time.sleep(0.2)
    return False


# The attitude source question: its "Use Internal Sensors for Attitude" button. With the device's sensors the
# gyro rate calibration is offered next: Cancel (red) beside Calibrate now (green).
INTERNAL_BUTTON = (506, 241)
CALIBRATION_OFFER = ("calibration offer", [((170, 470), "red"), ((600, 470), "green")], (170, 470))


def device_part(program, shots):
    work, home, logs = tour.work_folders("altivue-device-")
    motion = receiver = process = None
    try:
        motion = FakeMotion()
        receiver = FakeReceiver(work)
        if not tour.check(gpsd_listening(), "gpsd listens on the fake receiver"):
            return
        # The attitude from the device's sensors.
        for i, (name, probes, button) in enumerate(tour.FIRST_START):
            if name == "attitude source":
                tour.FIRST_START[i] = (name, probes, INTERNAL_BUTTON)
        tour.FIRST_START.append(CALIBRATION_OFFER)
        process, window = tour.start(program, home, logs)
        if not tour.check(window is not None, "the program's window opens" + ("" if window else tour.no_window(process))):
            return
        screen = tour.Screen(window, shots)
        seen = tour.pass_first_start(screen)
        tour.check("attitude source" in seen, "the attitude source question came (%s)" % seen)
        config_path = os.path.join(home, "com.TarvekAero.Altivue", "data", "config.ini")
        panels = tour.read_panels(config_path)
        pages = max(p[2] for p in panels) + 1
        page = 3
        _, attitude = tour.find_panel(panels, "AttitudeIndicator", page)
        _, turn = tour.find_panel(panels, "TurnCoordinator", page)
        _, lamp = tour.find_panel(panels, "WarningLamp", page)
        tour.go_to_page(screen, 0, page, pages)
        took, s = tour.wait_flag(screen, attitude, False, 120)
        if shots:
            s.save_png(os.path.join(shots, "device-live.png"))
        if not tour.check(took is not None, "device sensors: the attitude indicator's flag goes", s):
            return
        tour.wait_flag(screen, turn, False, 30)
        s = screen.still()
        if shots:
            s.save_png(os.path.join(shots, "device-live-still.png"))
        tour.check(not tour.flagged(s, turn), "device sensors: the turn coordinator is not flagged", s)

        motion.stopped.add("anglvel")
        start = time.time()
        flags = {}
        s = screen.shot()
        while time.time() - start < tour.TIMEOUT and len(flags) < 2:
            s = screen.shot()
            for name, rect in (("attitude indicator", attitude), ("turn coordinator", turn)):
                if name not in flags and tour.flagged(s, rect):
                    flags[name] = time.time() - start
        if shots:
            s.save_png(os.path.join(shots, "device-gyro-stopped.png"))
        for name in ("attitude indicator", "turn coordinator"):
            took = flags.get(name)
            tour.check(took is not None and took <= GYRO_SILENCE_S + FLAG_WITHIN_S,
                       "gyroscope stopped: the %s is flagged within %.1f s (%s)" % (name, GYRO_SILENCE_S +
                                                                                   FLAG_WITHIN_S, took), s)
            print("gyroscope stopped: %s flagged after %s s" % (name, took), flush=True)
        colour = lamp_colour(s, lamp)
        tour.check(colour in ("yellow", "red"), "gyroscope stopped: the lamp is not green (%s)" % colour, s)

        motion.stopped.discard("anglvel")
        took, s = tour.wait_flag(screen, turn, False, tour.TIMEOUT)
        if shots:
            s.save_png(os.path.join(shots, "device-gyro-again.png"))
        tour.check(took is not None, "gyroscope delivering again: the turn coordinator's flag goes", s)

        receiver.close()
        receiver = None
        # The fixes stop: the panels of the fix turn to dashes before gpsd starts again.
        time.sleep(FIX_LOST_S)
        dashes = screen.still()
        receiver = FakeReceiver(work, circle=True)
        fresh_receiver(screen, receiver, config_path, panels, page, dashes)
    finally:
        if process:
            tour.stop(process)
        if receiver:
            receiver.close()
        if motion:
            motion.close()
        shutil.rmtree(work, ignore_errors=True)


# Seconds within which the shown ground speed is the receiver's once it has fixes, and the satellite count
# follows the receiver's.
FIX_SHOWN_S = 5.0
# Seconds after which a position without fixes is shown no more (the fix-lost bound, plus frames).
FIX_LOST_S = 15.0


def fresh_receiver(screen, receiver, config_path, panels, page, dashes):
    """gpsd started afresh on a receiver in a turn at a steady ground speed: once its fixes come, the ground speed
    panel shows within FIX_SHOWN_S what it shows after a minute of fixes (or dashes meanwhile), never another
    value; the satellite count panel follows the receiver's count in use."""
    read_types(config_path)
    speed, satellites = (value_panel(panels, page, k) for k in ("GROUNDSPEED", "SATCOUNT"))
    if not tour.check(None not in (speed, satellites) and gpsd_listening(), "fresh gpsd: page %d holds the speed "
                      "and satellite panels, gpsd listens" % page):
        return
    if screen.shots:
        dashes.save_png(os.path.join(screen.shots, "fresh-gpsd-no-fixes.png"))
    start = time.time()
    shots = []
    while time.time() - start < receiver.SEARCH_S + 60:
        shots.append((time.time() - start, screen.shot()))
        time.sleep(0.2)
    steady = screen.still()
    if screen.shots:
        steady.save_png(os.path.join(screen.shots, "fresh-gpsd-steady.png"))
    first = next((t for t, s in shots if not same_panel(s, dashes, speed)), None)
    if not tour.check(first is not None, "fresh gpsd: the ground speed panel shows a value", steady):
        return
    shown = next((t for t, s in shots if t >= first and same_panel(s, steady, speed)), None)
    print("fresh gpsd: ground speed shown after %.1f s, the receiver's from %s s on" % (first, shown), flush=True)
    tour.check(shown is not None and shown - first <= FIX_SHOWN_S,
               "fresh gpsd: the receiver's ground speed within %.0f s of the first (%s)" % (FIX_SHOWN_S, shown), steady)
    others = [t for t, s in shots if shown is not None and t > shown and not same_panel(s, steady, speed) and
              not same_panel(s, dashes, speed)]
    bad = others and next(s for t, s in shots if t == others[0])
    tour.check(not others, "fresh gpsd: no other ground speed once it was the receiver's (%s)" % others[:3], bad)
    # The count in use changes: the panel follows.
    receiver.used = 6
    s = screen.wait(lambda now: not same_panel(now, steady, satellites),
                    "fresh gpsd: the satellite count follows the receiver's", timeout=FIX_SHOWN_S + 5,
                    name="fresh-gpsd-six-satellites")
    del s


def own_namespaces():
    """Runs this script again with a mount and network namespace of its own and a tmpfs over /sys/bus (root, or an
    unprivileged user namespace); None when none can be made, else the run's exit code."""
    if os.environ.get("ALTIVUE_FAULT_NS") or not shutil.which("unshare") or not shutil.which("ip"):
        return None
    for flags in (["-n", "-m"], ["-r", "-n", "-m"]):
        probe = subprocess.run(["unshare", *flags, "sh", "-c", "ip link set lo up && mount -t tmpfs none /sys/bus"],
                               capture_output=True)
        if probe.returncode == 0:
            print("running in namespaces of its own (unshare %s)" % " ".join(flags), flush=True)
            return subprocess.run(["unshare", *flags, "sh", "-c",
                                   'ip link set lo up && mount -t tmpfs none /sys/bus && exec "$@"', "faults",
                                   sys.executable, *sys.argv], env=dict(os.environ, ALTIVUE_FAULT_NS="1")).returncode
    return None


def main():
    args = sys.argv[1:]
    if not tour.can_run(args):
        return 77
    code = own_namespaces()
    if code is not None:
        return code
    program = os.path.abspath(args[0])
    shots = tour.shots_folder(args, "sensor-faults")
    part = tour.option(args, "--part", "both")
    if part in ("simulator", "both"):
        simulator_part(program, shots)
    if part in ("device", "both"):
        if os.environ.get("ALTIVUE_FAULT_NS") and shutil.which("gpsd"):
            device_part(program, shots)
        else:
            print("device part skipped: needs gpsd and namespaces of its own")
    return tour.outcome()


if __name__ == "__main__":
    sys.exit(main())
