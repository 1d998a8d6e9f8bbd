#!/usr/bin/env bash
# The chime's helper as it plays for a user: a PulseAudio server of the
# test's own with a null sink, whose monitor is recorded (parec) and its
# level measured (sox). The default chime must be heard and the helper end
# with status 0; with no sound server, a server without a sink, or a file
# that is no MP3, it must end with status 1, never by a signal.
#   chime_sound_test.sh PELKORA_CHIME CHIME.mp3
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../../scripts/lib.sh"

if [ $# -ne 2 ]; then
  echo "usage: $0 PELKORA_CHIME CHIME.mp3" >&2
  exit 2
fi
helper=$1
chime=$2
need_tools pulseaudio pactl parec sox

make_work_dir chime
private_xdg_dirs
export DBUS_SESSION_BUS_ADDRESS=disabled:
rate=44100

# A PulseAudio server on the socket $1, with a null sink unless $2 is
# "without-sink"; it is ready once pactl reaches it.
start_server() {
  local socket=$1 modules=()
  [ "${2:-}" = without-sink ] || modules+=(-L "module-null-sink sink_name=chime_test")
  spawn pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --disable-shm=yes \
    --log-target=stderr "${modules[@]}" \
    -L "module-native-protocol-unix socket=$socket auth-anonymous=1" > "$work/pulse-${socket##*/}.log" 2>&1
  wait_for "the sound server on $socket" 30 env PULSE_SERVER="unix:$socket" pactl info
}

# Runs the helper on $2 with the server $1; fails unless it ends with status $3.
chime_ends_with() {
  local status=0
  PULSE_SERVER=$1 "$helper" "$2" >> "$work/chime.log" 2>&1 || status=$?
  [ $status -lt 128 ] || fail "the helper was ended by signal $((status - 128)) playing $2 ($1)"
  [ $status -eq "$3" ] || fail "the helper ended with status $status, not $3, playing $2 ($1)"
}

start_server "$work/with-sink"
start_server "$work/without-sink" without-sink
printf 'not an mp3 at all' > "$work/broken.mp3"

# Heard: the monitor's level while the chime plays, recorded from before it
# starts until it has ended.
spawn env PULSE_SERVER="unix:$work/with-sink" parec -d chime_test.monitor --raw \
  --format=s16le --rate=$rate --channels=1 --latency-msec=20 --file-format=raw "$work/chime.raw"
recorder=$!
wait_for "the recording" 10 test -s "$work/chime.raw"
before=$(stat -c %s "$work/chime.raw")
chime_ends_with "unix:$work/with-sink" "$chime" 0
kill "$recorder"
reap "$recorder" || true
rms=$(sound_level "$work/chime.raw")
# The chime (peaks at 0.7 of full scale) is far above 0.02; silence is 0.
awk -v rms="$rms" 'BEGIN { exit !(rms >= 0.02) }' || fail "the chime was not heard: RMS $rms"
# How long from the helper's start to the first sound (a figure, not a check).
say "heard: RMS $rms; first sound $((($(sound_start "$work/chime.raw") - before) * 1000 / (2 * rate))) ms after the start"

chime_ends_with "unix:$work/no-server" "$chime" 1
chime_ends_with "unix:$work/without-sink" "$chime" 1
chime_ends_with "unix:$work/with-sink" "$work/broken.mp3" 1
say "passed"
