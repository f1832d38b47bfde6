#!/usr/bin/env python3
"""Turns the raw lines of imu-truth.xml into a motion recording (gzip'd CSV, the columns of
fusion/lab/MotionReplay.h), one row every 20 ms of simulated time:

  convert.py RAW_LOG OUT.csv.gz [--skip SECONDS]

- the rates (rad/s, body axes x forward, y right, z down) of the attitude interpolated between the lines, by
  central differences; the specific force (m/s^2) as the flight model gives it, interpolated linearly;
- a fix (gps_t, lat, lon, alt m, gs m/s, track deg true) on the first row of each whole second;
- the magnetic field: the Earth's field direction there (the simulator's variation and dip, taken once at the
  start, printed) scaled to 50 microtesla, turned into body axes by the true attitude;
- truth roll, pitch, heading (deg).
FlightGear sends a line per frame, at steps of the flight model (1/120 s) that vary with the frame rate; each
row is interpolated between the two lines around its time (the attitude along the shortest turn, the track
across its wrap). Gaps over 50 ms between lines and the mean difference of the rates from the flight model's
sampled ones are reported.
"""

import gzip
import math
import sys

FT = 0.3048
KT = 0.514444
FIELD = 50.0
EARTH_RADIUS = 6371000.0
MODEL_HZ = 120.0


def body_field(variation, dip, roll, pitch, heading):
    """The field's direction scaled to FIELD, from north-east-down axes into body axes."""
    v, d = math.radians(variation), math.radians(dip)
    n = (math.cos(d) * math.cos(v), math.cos(d) * math.sin(v), math.sin(d))
    phi, theta, psi = math.radians(roll), math.radians(pitch), math.radians(heading)
    cf, sf, ct, st, cp, sp = math.cos(phi), math.sin(phi), math.cos(theta), math.sin(theta), math.cos(psi), math.sin(psi)
    # Rows of the rotation from north-east-down to body axes (yaw, then pitch, then roll).
    rows = (
        (ct * cp, ct * sp, -st),
        (sf * st * cp - cf * sp, sf * st * sp + cf * cp, sf * ct),
        (cf * st * cp + sf * sp, cf * st * sp - sf * cp, cf * ct),
    )
    return [FIELD * sum(r[i] * n[i] for i in range(3)) for r in rows]


def q_from_euler(roll, pitch, heading):
    r, p, h = (math.radians(x) / 2 for x in (roll, pitch, heading))
    cr, sr, cp, sp, ch, sh = math.cos(r), math.sin(r), math.cos(p), math.sin(p), math.cos(h), math.sin(h)
    return (ch * cp * cr + sh * sp * sr, ch * cp * sr - sh * sp * cr, ch * sp * cr + sh * cp * sr,
            sh * cp * cr - ch * sp * sr)


def euler_of(q):
    w, x, y, z = q
    roll = math.degrees(math.atan2(2 * (w * x + y * z), 1 - 2 * (x * x + y * y)))
    pitch = math.degrees(math.asin(max(-1.0, min(1.0, 2 * (w * y - z * x)))))
    heading = math.degrees(math.atan2(2 * (w * z + x * y), 1 - 2 * (y * y + z * z)))
    return roll, pitch, heading


def q_mul(a, b):
    w1, x1, y1, z1 = a
    w2, x2, y2, z2 = b
    return (w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2, w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2,
            w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2, w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2)


def q_conj(q):
    return (q[0], -q[1], -q[2], -q[3])


def q_log(q, dt):
    """The constant body rate that turns by q in dt."""
    if q[0] < 0:
        q = tuple(-x for x in q)
    v = math.sqrt(q[1] ** 2 + q[2] ** 2 + q[3] ** 2)
    angle = 2 * math.atan2(v, q[0])
    if v < 1e-15 or dt <= 0:
        return (0.0, 0.0, 0.0)
    return tuple(x / v * angle / dt for x in q[1:])


def q_slerp(a, b, w):
    d = sum(x * y for x, y in zip(a, b))
    if d < 0:
        b, d = tuple(-x for x in b), -d
    if d > 0.9995:
        q = tuple(x + (y - x) * w for x, y in zip(a, b))
    else:
        theta = math.acos(d)
        sa, sb = math.sin((1 - w) * theta) / math.sin(theta), math.sin(w * theta) / math.sin(theta)
        q = tuple(sa * x + sb * y for x, y in zip(a, b))
    length = math.sqrt(sum(x * x for x in q))
    return tuple(x / length for x in q)


def flight_model_times(raw):
    """The times of the lines in the flight model's own steps.

    FlightGear's elapsed-sec is not taken when the flight model's state is: it wanders by tens of milliseconds
    from it. The flight model advances in steps of 1/120 s; the steps between two lines are the distance flown
    between their positions over their mean ground speed, rounded."""
    times = [raw[0][0]]
    for a, b in zip(raw, raw[1:]):
        latitude = math.radians((a[7] + b[7]) / 2)
        north = math.radians(b[7] - a[7]) * EARTH_RADIUS
        east = math.radians(angle_diff(b[8], a[8])) * EARTH_RADIUS * math.cos(latitude)
        speed = (a[10] + b[10]) / 2 * KT
        steps = max(1, round(math.hypot(north, east) / speed * MODEL_HZ))
        times.append(times[-1] + steps / MODEL_HZ)
    return times


def angle_diff(a, b):
    return (a - b + 180.0) % 360.0 - 180.0


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    skip = 0.0
    if "--skip" in sys.argv:
        skip = float(sys.argv[sys.argv.index("--skip") + 1])
    lines = [l.strip().split(",") for l in open(sys.argv[1]) if l.strip()]
    raw = [[float(x) for x in l[:17]] for l in lines if len(l) >= 17]
    if not raw:
        sys.exit("no rows")
    t0 = raw[0][0]
    raw = [r for r in raw if r[0] - t0 >= skip]
    variation, dip = raw[0][15], raw[0][16]
    elapsed = raw[-1][0] - raw[0][0]
    for r, t in zip(raw, flight_model_times(raw)):
        r[0] = t
    print(f"flight model time {raw[-1][0] - raw[0][0]:.2f} s, elapsed-sec {elapsed:.2f} s")
    print(f"variation {variation:.2f} deg, dip {dip:.2f} deg")
    # The truth on the 20 ms grid: the lines' attitudes interpolated along the shortest turn between them.
    quats = [q_from_euler(r[12], r[13], r[14]) for r in raw]
    start = raw[0][0]
    grid = []  # (time, interpolated line values, attitude)
    j = 0
    while True:
        ts = start + len(grid) * 0.02
        while j + 1 < len(raw) and raw[j + 1][0] < ts:
            j += 1
        if j + 1 >= len(raw):
            break
        a, b = raw[j], raw[j + 1]
        w = (ts - a[0]) / (b[0] - a[0]) if b[0] > a[0] else 0.0
        r = [x + (y - x) * w for x, y in zip(a, b)]
        r[11] = a[11] + angle_diff(b[11], a[11]) * w  # track
        grid.append((ts, r, q_slerp(quats[j], quats[j + 1], w)))
    gaps = sum(1 for a, b in zip(raw, raw[1:]) if b[0] - a[0] > 0.05)
    # The flight model's sampled rates do not integrate to its attitude between lines (see README.md): the rates
    # are those of the interpolated attitude, by central differences, so that the gyro and the truth agree.
    differences = []
    out = gzip.open(sys.argv[2], "wt", compresslevel=9)
    out.write("t,p,q,r,fx,fy,fz,mx,my,mz,gps_t,lat,lon,alt,gs,track,roll,pitch,heading\n")
    for i in range(1, len(grid) - 1):
        ts, r, q = grid[i]
        rate = q_log(q_mul(q_conj(grid[i - 1][2]), grid[i + 1][2]), grid[i + 1][0] - grid[i - 1][0])
        differences.append(math.sqrt(sum((x - y) ** 2 for x, y in zip(rate, r[1:4]))))
        roll, pitch, heading = euler_of(q)
        t = (i - 1) * 0.02 + 5.0
        m = body_field(variation, dip, roll, pitch, heading)
        fix = ",,,,,"
        if (i - 1) % 50 == 0:
            fix = f"{t:.4f},{r[7]:.8f},{r[8]:.8f},{r[9] * FT:.2f},{r[10] * KT:.3f},{r[11] % 360.0:.3f}"
        out.write(f"{t:.4f},{rate[0]:.7f},{rate[1]:.7f},{rate[2]:.7f},{r[4] * FT:.5f},{r[5] * FT:.5f},"
                  f"{r[6] * FT:.5f},{m[0]:.4f},{m[1]:.4f},{m[2]:.4f},{fix},{roll:.4f},{pitch:.4f},"
                  f"{heading % 360.0:.4f}\n")
    kept = len(grid) - 2
    mean_difference = sum(differences) / len(differences)
    out.close()
    print(f"{kept} rows, {(kept - 1) * 0.02:.1f} s, {len(raw)} lines, {gaps} gaps over 50 ms, "
          f"mean difference from the sampled rates {math.degrees(mean_difference):.3f} deg/s")


if __name__ == "__main__":
    main()
