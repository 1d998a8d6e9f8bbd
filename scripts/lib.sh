# shellcheck shell=bash
# Shell helpers of the scripts and the test drivers, written once. Sourced,
# not run:
#   . "$(dirname "$0")/lib.sh"                      (scripts/)
#   . "$(dirname "$0")/../../../scripts/lib.sh"     (tests/ui/xvfb/)
#
#   say TEXT / fail TEXT       a line on standard output / an error and exit 1,
#                              both named after the script
#   as_root COMMAND...         runs COMMAND as root, through sudo unless root
#   apt_update                 apt-get update, once a run
#   ensure_packages PACKAGE... installs the Debian packages that are missing
#   project_version BUILD_DIR  the version CMake configured in BUILD_DIR
#   make_work_dir NAME         $work, a temporary folder, removed at exit with
#                              everything `spawn` started
#   spawn COMMAND...           starts COMMAND in the background (its pid: $!)
#   ended PID                  whether that child process has ended
#   reap PID                   waits for that process of spawn's and returns
#                              its exit status; the exit then leaves its pid
#                              alone (by then it may be another process's)
#   forget PID                 the exit leaves PID alone: for a process of
#                              spawn's the script waited for itself (wait -n)
#   need_tools TOOL...         fails unless every TOOL is a command here
#   wait_window WHAT SECONDS PATTERN [PREFIX...]
#                              $window, the first visible window whose name
#                              matches PATTERN (xdotool run through PREFIX,
#                              e.g. as another user); fails after SECONDS
#   wait_for WHAT SECONDS COMMAND...
#                              until COMMAND succeeds; fails after SECONDS
#   start_desktop [--tray] [--user NAME]
#                              an X server of its own with a window manager
#   private_xdg_dirs           XDG configuration, cache, data and runtime
#                              folders of its own, in $work
#   sound_level RAW            the RMS level (0 to 1) of a recording (raw,
#                              16-bit mono at 44.1 kHz, as parec makes it
#                              with --rate=44100 --channels=1) over the first
#                              second of sound in it; 0 when it is silent
#   sound_start RAW            the bytes of RAW before its first sound
#   start_demo_server COMMAND...
#                              the demo server (COMMAND: pelkora-eventd, with
#                              a prefix to run it as another user) on a free
#                              port of 127.0.0.1, every piece out at once and
#                              shown; its process in $eventd_pid, its port in
#                              $port, its output in $work/eventd.log
#   await_demo_server          waits for the demo server started as
#                              $eventd_pid, its output in $work/eventd.log,
#                              to say where it listens; sets $port
#   record_complete FILE PORT  whether the record file FILE holds every piece
#                              of the demo server on PORT
#   click_control WINDOW CONTROL [PREFIX...]
#                              a click on a control of the program's window:
#                              start (开始刷图), open (自动打开), sound
#                              (声音提示), threads, delay or quit (退出)
#   type_number WINDOW threads|delay NUMBER [PREFIX...]
#                              线程数 or 延时 set to NUMBER as a user types it
#   at_exit_call FUNCTION      FUNCTION runs at exit (after the processes are
#                              ended) with the exit status as its argument
# The logs $work/*.log are shown when a script fails.

say() { echo "${0##*/}: $*"; }
fail() {
  echo "${0##*/}: FAILED: $*" >&2
  exit 1
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -- "$@"; fi
}

apt_updated=0
apt_update() {
  [ "$apt_updated" = 1 ] || as_root apt-get update -qq
  apt_updated=1
}

ensure_packages() {
  local package missing=()
  for package in "$@"; do
    [ "$(dpkg-query -W -f='${Status}' "$package" 2> /dev/null)" = "install ok installed" ] ||
      missing+=("$package")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing: ${missing[*]}"
  apt_update
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
}

# CMake writes the version of project() into every build tree it configures.
project_version() {
  [ -f "$1/pelkora-version.txt" ] || fail "$1 is not a configured build tree of Pelkora"
  cat "$1/pelkora-version.txt"
}

pids=()
spawn() {
  "$@" &
  pids+=("$!")
}

forget() {
  local pid kept=()
  for pid in "${pids[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  pids=("${kept[@]}")
}

reap() {
  local status=0
  wait "$1" || status=$?
  forget "$1"
  return "$status"
}

ended() {
  [ ! -e "/proc/$1" ] || grep -q '^State:[[:space:]]*Z' "/proc/$1/status"
}

# shellcheck disable=SC2317  # run by the trap
on_exit() {
  local status=$? i log
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2> /dev/null || true; done
  for i in "${pids[@]}"; do wait "$i" 2> /dev/null || true; done
  if [ "$status" -ne 0 ] && [ -n "${work:-}" ]; then
    for log in "$work"/*.log; do
      [ -s "$log" ] || continue
      echo "--- ${log##*/}" >&2
      tail -n 40 "$log" >&2
    done
  fi
  for i in "${exit_calls[@]}"; do "$i" "$status" || true; done
  [ -z "${work:-}" ] || rm -rf "$work"
  exit "$status"
}

exit_calls=()
at_exit_call() { exit_calls+=("$1"); }

make_work_dir() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/pelkora-$1.XXXXXX")
  trap on_exit EXIT
  trap 'exit 130' INT TERM
}

# xdotool's own --sync ends the search with an X error when a window goes
# while it walks the tree (a program's short-lived windows at its start):
# the search is made anew until it finds one.
wait_window() {
  local what=$1 deadline=$2 pattern=$3
  shift 3
  local end=$((SECONDS + deadline))
  until window=$("$@" xdotool search --onlyvisible --name "$pattern" 2> /dev/null | head -n 1) &&
    [ -n "$window" ]; do
    [ $SECONDS -lt $end ] || fail "$what: not within ${deadline}s"
    sleep 0.2
  done
}

need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" > /dev/null || fail "$tool is missing; scripts/deps installs it"
  done
}

wait_for() {
  local what=$1 deadline=$2
  shift 2
  local end=$((SECONDS + deadline))
  until "$@" > /dev/null 2>&1; do
    [ $SECONDS -lt $end ] || fail "$what: not within ${deadline}s"
    sleep 0.2
  done
}

# Xvfb on a free display, letting in only the holders of its cookie; the
# openbox window manager (minimising, activation and stacking need one); with
# --tray, trayer's system tray (XEmbed) along the bottom right edge. Returns
# once openbox has run its --startup command: before that, it takes a new
# window as one that was there before it and leaves it without focus.
# Exports DISPLAY and XAUTHORITY. With --user NAME the cookie is NAME's, the
# window manager and the tray run as NAME, and the command prefix
# desktop_as_user runs a program as NAME on this desktop (env NAME=VALUE...
# may follow it). Needs make_work_dir first.
start_desktop() {
  local tray=0 user='' display='' cookie dir=$work/desktop
  while [ $# -gt 0 ]; do
    case $1 in
      --tray) tray=1 ;;
      --user) user=$2 && shift ;;
      *) fail "start_desktop: unknown option $1" ;;
    esac
    shift
  done
  mkdir -p "$dir"
  export XAUTHORITY=$dir/Xauthority
  : > "$XAUTHORITY"
  cookie=$(mcookie)
  xauth -q add :0 . "$cookie"
  mkfifo "$dir/displayfd"
  # (Not through spawn: the FIFO is opened in the background process, which
  # waits there until the display number is read.)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -auth "$XAUTHORITY" \
    3> "$dir/displayfd" > "$work/xvfb.log" 2>&1 &
  pids+=("$!")
  read -r -t 30 display < "$dir/displayfd" || true
  [ -n "$display" ] || fail "Xvfb did not start"
  export DISPLAY=:$display
  unset WAYLAND_DISPLAY
  xauth -q add "$DISPLAY" . "$cookie"

  desktop_as_user=()
  if [ -n "$user" ]; then
    chown "$user:" "$dir" "$XAUTHORITY"
    desktop_as_user=(setpriv --reuid="$user" --regid="$user" --init-groups --reset-env --
      env DISPLAY="$DISPLAY" XAUTHORITY="$XAUTHORITY")
  fi
  spawn "${desktop_as_user[@]}" openbox --sm-disable --startup "touch '$dir/openbox-ready'" \
    > "$work/openbox.log" 2>&1
  wait_for "the window manager" 30 test -e "$dir/openbox-ready"
  if [ $tray = 1 ]; then
    spawn "${desktop_as_user[@]}" trayer --edge bottom --align right --widthtype request \
      --height 24 --SetDockType true --SetPartialStrut true --transparent false \
      --tint 0xdcdad5 > "$work/trayer.log" 2>&1
  fi
}

private_xdg_dirs() {
  export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data \
    XDG_RUNTIME_DIR=$work/runtime
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# (A sound begins where a sample passes 2 % of full scale.)
sound_samples=(-t raw -r 44100 -e signed -b 16 -c 1)
sound_level() {
  local rms
  rms=$(sox "${sound_samples[@]}" "$1" -n silence 1 1s 2% trim 0 1 stat 2>&1 |
    sed -n 's/^RMS *amplitude: *//p')
  echo "${rms:-0}"
}

# True when the recording $1 holds a sound (its level 2 % of full scale).
chime_heard() { awk -v rms="$(sound_level "$1")" 'BEGIN { exit !(rms >= 0.02) }'; }

sound_start() {
  local rest
  rest=$(sox "${sound_samples[@]}" "$1" -t raw - silence 1 1s 2% | wc -c)
  echo $(($(stat -c %s "$1") - rest))
}

start_demo_server() {
  spawn "$@" --port 0 --interval 0 --release-chance 1 > "$work/eventd.log" 2>&1
  eventd_pid=$!
  await_demo_server
}

await_demo_server() {
  local line end=$((SECONDS + 30))
  # read gives a line only once its newline is there.
  until IFS= read -r line < "$work/eventd.log"; do
    ! ended "$eventd_pid" || fail "the demo server ended before it said where it listens"
    [ $SECONDS -lt $end ] || fail "the demo server did not say where it listens within 30s"
    sleep 0.1
  done
  [[ $line =~ ^listening\ on\ 127\.0\.0\.1:([0-9]+)$ ]] ||
    fail "the demo server's first line is not \"listening on 127.0.0.1:PORT\": $line"
  port=${BASH_REMATCH[1]}
}

# Line k of a complete record file is "k、ADDRESS" (GBK, the separator A1 A2)
# in CR LF, ADDRESS the picture address of piece k on that server.
record_complete() {
  local LC_ALL=C file=$1 port=$2 k=0 line number
  local -a lines
  [ -f "$file" ] || return 1
  mapfile -t lines < "$file"
  [ ${#lines[@]} -eq 28 ] || return 1
  for line in "${lines[@]}"; do
    k=$((k + 1))
    printf -v number '%02d' "$k"
    [[ $line == "$k"$'\xa1\xa2'"http://127.0.0.1:$port/act/2006/pt/act_enter.php?"*"&id=$number&"*$'\r' ]] ||
      return 1
  done
}

# Where a user clicks the controls, in the window (the layout of
# ui/main_window.cpp): the middle of 按钮1; the boxes of the check boxes
# 选择框3 and 选择框2, 72x24 at 96,328 and 176,328; the text of 编辑框2, the
# spin box 24x20 at 88,304, and of 编辑框1 above it at 88,280, left of their
# buttons; the middle of 按钮4 (退出), 80x32 at 464,288.
declare -A control_places=([start]="196 304" [open]="110 340" [sound]="190 340" [delay]="97 314"
  [threads]="97 290" [quit]="504 304")

click_control() {
  local window=$1 place
  read -r -a place <<< "${control_places[$2]}"
  shift 2
  "$@" xdotool mousemove --window "$window" "${place[@]}" click 1
}

# A number typed into the box `threads` or `delay`: three clicks into it,
# the first of which may only activate the window (wine); its text replaced;
# Tab leaves the box, which then takes the value.
type_number() {
  local window=$1 box=$2 number=$3 place
  read -r -a place <<< "${control_places[$box]}"
  shift 3
  "$@" xdotool mousemove --window "$window" "${place[@]}" click --repeat 3 1 key ctrl+a \
    type "$number"
  "$@" xdotool key Tab
}
