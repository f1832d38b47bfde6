#!/usr/bin/env python3
"""Flies a scripted test flight in FlightGear and keeps its motion lines.

FlightGear sends the lines of imu-truth.xml by UDP to this script, which answers each with the lines of
controls-in.xml (UDP, loopback): a bank, vertical speed and throttle controller following one of the flight
plans below. It writes every line it received to the raw log.

  fly.py PLAN RAW_LOG [--udp PORT] [--controls PORT]

Start FlightGear first (record.sh does both).
"""

import math
import random
import socket
import sys

# Indexes of the columns of imu-truth.xml.
T, P, Q, R, AX, AY, AZ, LAT, LON, ALT, GS, TRACK, ROLL, PITCH, HEADING, VARIATION, DIP, AIRSPEED, RPM = range(19)

# A flight plan: segments of (seconds, bank deg (right positive), vertical speed ft/min, throttle, wobble deg).
# The wobble adds the pilot's small corrections: a random walk of that many degrees on the bank and pitch.
PLANS = {
    # Moderate turns with a climb and a descent (tuning).
    "moderate": [
        (30, 0, 0, 0.75, 0), (40, -20, 0, 0.8, 0), (15, 0, 0, 0.75, 0), (45, 30, 0, 0.85, 0), (15, 0, 0, 0.75, 0),
        (40, 0, 500, 1.0, 0), (15, 0, 0, 0.75, 0), (35, -25, -400, 0.6, 0), (20, 0, 0, 0.75, 0),
        (30, 35, 0, 0.9, 0), (15, 0, 0, 0.75, 0),
    ],
    # Steep turns both ways, turns while climbing and descending.
    "steep": [
        (25, 0, 0, 0.8, 0), (35, 45, 0, 1.0, 0), (10, 0, 0, 0.8, 0), (35, -50, 0, 1.0, 0), (15, 0, 0, 0.8, 0),
        (35, 25, 500, 1.0, 0), (10, 0, 0, 0.8, 0), (35, -30, -500, 0.55, 0), (15, 0, 0, 0.8, 0),
        (25, 40, 0, 1.0, 0), (10, 0, 0, 0.8, 0), (25, -40, 0, 1.0, 0), (20, 0, 0, 0.8, 0),
    ],
    # Rough air: a pilot correcting all the time, turns of 20 to 45 degrees, altitude changes.
    "rough": [
        (30, 0, 0, 0.8, 3), (40, 30, 0, 0.9, 3), (15, 0, 0, 0.8, 4), (30, -45, 0, 1.0, 3), (25, 0, 400, 1.0, 5),
        (35, 20, 0, 0.8, 4), (20, 0, -500, 0.6, 4), (35, -35, 0, 0.9, 3), (20, 0, 0, 0.8, 5), (25, 45, 0, 1.0, 3),
        (20, 0, 0, 0.8, 3),
    ],
    # A racetrack in a strong wind: the crab angle changes sides on each leg.
    "racetrack": [
        (30, 0, 0, 0.75, 1), (25, 25, 0, 0.85, 1), (45, 0, 0, 0.75, 1), (25, 25, 0, 0.85, 1),
        (45, 0, 400, 1.0, 1), (25, -30, 0, 0.85, 1), (30, 0, -400, 0.6, 1), (40, -30, 0, 0.85, 1),
        (30, 0, 0, 0.75, 1),
    ],
    # Gusts across changing legs: turns of 15 to 40 degrees, each followed by a climb or a descent.
    "gusty": [
        (30, 0, 0, 0.8, 2), (30, -15, 0, 0.8, 2), (20, 0, 400, 1.0, 2), (35, 40, 0, 1.0, 2), (15, 0, 0, 0.8, 2),
        (30, -35, -300, 0.65, 2), (20, 0, 0, 0.8, 2), (40, 20, 300, 1.0, 2), (20, 0, 0, 0.8, 2),
        (30, -40, 0, 1.0, 2), (25, 0, 0, 0.8, 2),
    ],
    # A crosswind with a pilot correcting: turns of 20 to 40 degrees both ways, legs across and along the wind
    # (tuning).
    "crosswind": [
        (30, 0, 0, 0.8, 2), (35, 30, 0, 0.9, 2), (25, 0, 0, 0.8, 2), (30, -25, 300, 1.0, 2), (20, 0, 0, 0.8, 3),
        (40, 40, 0, 1.0, 2), (20, 0, -400, 0.6, 2), (35, -35, 0, 0.9, 2), (25, 0, 0, 0.8, 3), (25, 20, 0, 0.85, 2),
        (20, 0, 0, 0.8, 2),
    ],
}


def clamp(x, low, high):
    return max(low, min(high, x))


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in PLANS:
        sys.exit(__doc__)
    plan, raw_path = PLANS[sys.argv[1]], sys.argv[2]
    udp_port, controls_port = 5510, 5511
    args = sys.argv[3:]
    for i, a in enumerate(args):
        if a == "--udp":
            udp_port = int(args[i + 1])
        elif a == "--controls":
            controls_port = int(args[i + 1])
    random.seed(sys.argv[1])

    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("127.0.0.1", udp_port))
    udp.settimeout(900)
    controls = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)

    log = open(raw_path, "w")
    start = None
    last_t = None
    bank_cmd = 0.0
    pitch_trim = 2.0
    glide_trim = -3.0
    alt_cmd = None
    vs = 0.0
    last_alt = None
    wobble_roll = wobble_pitch = 0.0
    total = sum(s[0] for s in plan)
    while True:
        data, _ = udp.recvfrom(4096)
        line = data.decode().strip()
        v = [float(x) for x in line.split(",")]
        if len(v) != 19:
            continue
        if start is None:
            start = v[T]
            alt_cmd = v[ALT]
        elapsed = v[T] - start
        dt = 0.02 if last_t is None else max(1e-3, v[T] - last_t)
        if last_t is not None and v[T] <= last_t:
            continue
        last_t = v[T]
        log.write(line + "\n")
        if elapsed > total:
            break

        # The segment now.
        acc = 0.0
        seg = plan[-1]
        for s in plan:
            if elapsed < acc + s[0]:
                seg = s
                break
            acc += s[0]
        seconds, bank, vs_cmd, throttle, wobble = seg

        # Vertical speed from the altitude, smoothed over about a second.
        if last_alt is not None:
            vs += (((v[ALT] - last_alt) / dt * 60.0) - vs) * min(1.0, dt / 1.0)
        last_alt = v[ALT]
        alt_cmd += vs_cmd / 60.0 * dt
        if vs_cmd == 0 and abs(alt_cmd - v[ALT]) > 300:
            alt_cmd = v[ALT]

        # The pilot's corrections: a slow random walk pulled back to zero.
        if wobble:
            wobble_roll += (random.gauss(0, 1) * wobble * math.sqrt(dt) * 1.5 - wobble_roll * dt / 3.0)
            wobble_pitch += (random.gauss(0, 1) * wobble * 0.3 * math.sqrt(dt) * 1.5 - wobble_pitch * dt / 3.0)
        else:
            wobble_roll *= 0.98
            wobble_pitch *= 0.98

        # Bank command at most 6 deg/s; slow, the bank is limited and the nose lowered.
        slow = clamp(75.0 - v[AIRSPEED], 0.0, 20.0)
        limit = max(15.0, 55.0 - 3.0 * slow)
        bank_cmd += clamp(clamp(bank, -limit, limit) - bank_cmd, -6 * dt, 6 * dt)
        roll_error = bank_cmd + wobble_roll - v[ROLL]
        aileron = clamp(0.02 * roll_error - 0.3 * v[P], -0.6, 0.6)

        # Pitch for the vertical speed and altitude, with a slowly learnt trim and more in a bank.
        vs_error = vs_cmd - vs + 1.5 * (alt_cmd - v[ALT])
        lift = 4.0 * (1.0 / max(0.5, math.cos(math.radians(v[ROLL]))) - 1.0)
        pitch_cmd = clamp(pitch_trim + lift + 0.004 * vs_error + wobble_pitch - 0.5 * slow, -8, 12)
        pitch_trim = clamp(pitch_trim + 0.0008 * vs_error * dt, -5, 8)
        elevator = clamp(-(0.05 * (pitch_cmd - v[PITCH]) - 0.3 * v[Q]), -0.7, 0.7)

        # The ball held in the middle.
        rudder = clamp(-0.08 * v[AY], -1, 1)

        # The engine is started in the first seconds (the aircraft starts in the air with the engine off).
        starter = 1 if elapsed < 8.0 else 0
        power = f"{throttle:.3f}," * 3 + "1,1,1,3," + f"{starter}," * 3
        controls.sendto(f"{aileron:.4f},{elevator:.4f},{rudder:.4f},0,{power[:-1]}\n".encode(),
                        ("127.0.0.1", controls_port))
    log.close()


if __name__ == "__main__":
    main()
