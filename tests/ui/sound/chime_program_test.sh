#!/usr/bin/env bash
# The chime as a user hears it from the program unpacked from the Windows
# archive, whose folder is named 拼图助手 in GBK bytes (not UTF-8): a
# desktop of its own (Xvfb, openbox), a PulseAudio server of its own with a
# null sink whose monitor is recorded, the demo server with every piece out,
# the program with 15 threads, no delay and the sound on. Every one of the
# 28 new pieces chimes: the chime must be heard; the helper must hold none
# of the program's sockets or pipes; the temporary folder never holds more
# than one copy of the sound file (none is made), and none after the exit.
#   chime_program_test.sh PELKORA PELKORA_CHIME CHIME.mp3 PELKORA_EVENTD
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../../scripts/lib.sh"

if [ $# -ne 4 ]; then
  echo "usage: $0 PELKORA PELKORA_CHIME CHIME.mp3 PELKORA_EVENTD" >&2
  exit 2
fi
program=$1
helper=$2
chime=$3
eventd=$4
pieces=28
need_tools Xvfb xauth mcookie openbox xdotool pulseaudio pactl parec sox

make_work_dir chime-program
private_xdg_dirs
export DBUS_SESSION_BUS_ADDRESS=disabled:
unset QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_SCALE_FACTOR
export TMPDIR=$work/tmp
mkdir "$TMPDIR"
folder=$work/$'\xc6\xb4\xcd\xbc\xd6\xfa\xca\xd6' # 拼图助手 in GBK
mkdir "$folder"
cp "$program" "$helper" "$chime" "$folder/"
# shellcheck disable=SC2119  # no tray
start_desktop

spawn pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --disable-shm=yes \
  --log-target=stderr -L "module-null-sink sink_name=chime_test" \
  -L "module-native-protocol-unix socket=$work/pulse auth-anonymous=1" > "$work/pulse.log" 2>&1
export PULSE_SERVER=unix:$work/pulse
wait_for "the sound server" 30 pactl info
spawn parec -d chime_test.monitor --raw --format=s16le --rate=44100 --channels=1 \
  --latency-msec=20 --file-format=raw "$work/chime.raw"
wait_for "the recording" 10 test -s "$work/chime.raw"

start_demo_server "$eventd"

spawn env QT_QPA_PLATFORM=xcb "$folder/${program##*/}" --event-base "http://127.0.0.1:$port" \
  > "$work/pelkora.log" 2>&1
pelkora_pid=$!
wait_window "the window of pelkora" 60 '^Pelkora - '

# The copies of the sound file in the temporary folder, at most one at any
# time: counted whenever the test waits.
most_copies=0
count_copies() {
  local file count=0
  while IFS= read -r -d '' file; do
    ! cmp -s "$file" "$chime" || count=$((count + 1))
  done < <(find "$TMPDIR" -type f -print0)
  [ $count -le $most_copies ] || most_copies=$count
  [ $most_copies -le 1 ] || fail "$most_copies copies of the sound file in the temporary folder"
}
# $1: what, $2: seconds, then the command (a quiet one: its failure
# messages must show); copies counted meanwhile.
wait_counting() {
  local what=$1 end=$((SECONDS + $2))
  shift 2
  until count_copies && "$@"; do
    [ $SECONDS -lt $end ] || fail "$what: not within the time"
    sleep 0.1
  done
}

# The record file beside the program holds every piece, one a line.
record=$folder/地址记录.txt

# The inodes of the sockets and pipes that process $1 holds.
held_inodes() {
  find "/proc/$1/fd" -mindepth 1 -maxdepth 1 -printf '%l\n' 2> /dev/null |
    sed -n 's/^\(socket\|pipe\):\[\([0-9]*\)\]$/\2/p' | sort -u
}
# A chime's helper holds none of the program's sockets and pipes.
chime_checked=0
check_chime() {
  local chime_pid shared
  chime_pid=$(pgrep -P "$pelkora_pid" -x pelkora-chime | head -n 1) || return 1
  shared=$(comm -12 <(held_inodes "$pelkora_pid") <(held_inodes "$chime_pid"))
  [ -d "/proc/$chime_pid/fd" ] || return 1 # ended meanwhile: not looked at
  [ -z "$shared" ] || fail "the chime's helper holds the program's sockets or pipes: $shared"
  chime_checked=1
}

# 线程数 to 15, 延时 to 0 s; 声音提示 ticked; then 开始刷图.
type_number "$window" threads 15
type_number "$window" delay 0
click_control "$window" sound
clicked_at=$(stat -c %s "$work/chime.raw")
click_control "$window" start
wait_counting "a chime's helper, playing" 60 check_chime
wait_counting "the record file with all $pieces addresses" 120 record_complete "$record" "$port"
say "all $pieces addresses in the record file beside the program"
wait_counting "the chime in the recording" 30 chime_heard "$work/chime.raw"
start=$(sound_start "$work/chime.raw")
say "the chime is heard: RMS $(sound_level "$work/chime.raw"); first sound $(((start - clicked_at) * 1000 / 88200)) ms after the click on 开始刷图"
[ $chime_checked = 1 ] && say "a chime's helper held none of the program's sockets and pipes"

! ended "$pelkora_pid" || fail "pelkora ended during the run"
# Every piece in, a box says so (titled "Pelkora"); Enter answers it, once
# it has the focus. Then 退出 ends the program.
main=$window
wait_window "the box that says every piece is in" 60 '^Pelkora$'
box_answered() {
  local box
  box=$(xdotool search --onlyvisible --name '^Pelkora$' 2> /dev/null | head -n 1) || return 0
  [ -n "$box" ] || return 0
  xdotool windowactivate --sync "$box" key Return 2> /dev/null || true
  sleep 0.3
  return 1
}
wait_counting "the box to be answered" 30 box_answered
click_control "$main" quit
wait_counting "pelkora to end after a click on 退出" 30 ended "$pelkora_pid"
status=0
reap "$pelkora_pid" || status=$?
[ $status -eq 0 ] || fail "pelkora ended with status $status"
during=$most_copies
most_copies=0
count_copies
[ $most_copies -eq 0 ] || fail "a copy of the sound file is left in the temporary folder"
say "passed: at most $during copies of the sound file at any time, none after the exit"
