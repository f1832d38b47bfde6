#!/bin/bash
# Records one scripted test flight with FlightGear under Xvfb (see README.md beside this file).
#   record.sh NAME PLAN OUT_DIR INSTANCE [fgfs options...]
# INSTANCE (0-9) picks the loopback ports, so that several flights can be recorded at once.
set -euo pipefail
name=$1 plan=$2 out=$3 instance=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
fg_root=${FG_ROOT:-/usr/share/games/flightgear}
udp=$((5510 + 2 * instance)) controls=$((5511 + 2 * instance))

# FlightGear reads protocols from its own data folder only: a private overlay of it holds ours.
overlay=$(mktemp -d)
trap 'rm -rf "$overlay"' EXIT
for entry in "$fg_root"/*; do ln -s "$entry" "$overlay/"; done
rm "$overlay/Protocol"
mkdir "$overlay/Protocol"
for entry in "$fg_root"/Protocol/*; do ln -s "$entry" "$overlay/Protocol/"; done
cp "$here/imu-truth.xml" "$here/controls-in.xml" "$overlay/Protocol/"

mkdir -p "$out"
# FlightGear's home keeps its navigation cache between flights.
home=${FG_RECORD_HOME:-/tmp/fg-record-home}
mkdir -p "$home"
# The controller listens before FlightGear starts sending.
python3 "$here/fly.py" "$plan" "$out/$name.raw" --udp $udp --controls $controls &
fly=$!
sleep 1
HOME=$home DBUS_FATAL_WARNINGS=0 xvfb-run -a -s "-screen 0 1024x768x24" fgfs --fg-root="$overlay" \
    --fdm=jsb --in-air --state=auto --timeofday=noon \
    --disable-sound --disable-ai-traffic --disable-ai-models --disable-real-weather-fetch --disable-terrasync \
    --disable-clouds --disable-clouds3d --fog-fastest --visibility=2000 --geometry=320x240 \
    --disable-random-objects --disable-random-vegetation --disable-random-buildings --disable-splash-screen \
    --prop:/sim/rendering/shaders/quality-level=0 --prop:/sim/rendering/draw-mask/terrain=false \
    --prop:/sim/rendering/draw-mask/models=false --prop:/sim/rendering/draw-mask/aircraft=false \
    --prop:/sim/rendering/draw-mask/clouds=false --prop:/sim/startup/save-on-exit=false \
    --prop:/sim/speed-up=0.33 \
    --generic=socket,out,100,127.0.0.1,$udp,udp,imu-truth \
    --generic=socket,in,100,127.0.0.1,$controls,udp,controls-in \
    "$@" > "$out/$name.fgfs.log" 2>&1 &
fg=$!
wait $fly || true
pkill -TERM -P $fg 2>/dev/null || true
kill $fg 2>/dev/null || true
wait $fg 2>/dev/null || true
