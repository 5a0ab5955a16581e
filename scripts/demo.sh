#!/usr/bin/env bash
# The suite's run command: set up, then start the programs from build/run: the frame tools,
# and simulated drives with the hub on their pseudo-terminal and consoles polling them through
# the hub. Without a display it runs them under Xvfb and saves a PNG of each window into
# build/demo/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != "--under-xvfb" ]; then
  # The programs and their data only; the tests are built by scripts/test.sh.
  "$top/scripts/setup.sh" run_dir
fi

run="$top/build/run"
programs=(frame-tool frame-tool-rtu)

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --under-xvfb
fi

cd "$run"
out="$top/build/demo"
mkdir -p "$out"
# The hub's stored settings for the demo stay apart from the user's, and so does the folder
# of its local socket, where the consoles look for it.
export XDG_CONFIG_HOME="$out/config"
export TMPDIR="$out/tmp"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
pids=()
cleanup() {
  # The consoles the hub started are its children and outlive it by design.
  for pid in "${pids[@]}"; do pkill -P "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# Waits up to $2 seconds for the pattern $1 in the file $3.
wait_for() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    grep -aq "$1" "$3" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "demo: no \"$1\" in $3" >&2
  return 1
}

# Two simulated drives (stations 01 and 02) on one line, then the hub on it; the hub starts
# the console of the model chosen in its lists (the first two-axis model) for the drive
# address of its settings (01) when its "启动" button is pressed.
start_line() {
  ./drive-sim --link "$out/drive0" --station 01,02 > "$out/drive-sim.log" 2>&1 < /dev/null &
  pids+=($!)
  wait_for '^ready' 20 "$out/drive-sim.log"
  DRIVE_HUB_EXTRA_PORTS="$out/drive0" ./drive-hub > "$out/drive-hub.log" 2>&1 &
  pids+=($!)
  # The hub's server is named after its start time: its socket is the one in $TMPDIR.
  server=""
  for _ in $(seq 1 200); do
    for s in "$TMPDIR"/QJX_*; do
      [ -S "$s" ] && server=$(basename "$s")
    done
    [ -n "$server" ] && break
    sleep 0.1
  done
  if [ -z "$server" ]; then
    echo "demo: the hub does not listen" >&2
    return 1
  fi
  echo "hub serves $server on $(readlink "$out/drive0")"
}

# A console for the second drive, started by hand with the arguments the hub gives its own
# (link through the hub, station, ASCII, the hub's server name; the default table).
start_console_by_hand() {
  ./dual-axis-console 01 02 00 "$server" > "$out/console-02.log" 2>&1 &
  pids+=($!)
  window_id '地址：02' >/dev/null
}

start_console() {
  local geometry="" hx hy
  for _ in $(seq 1 200); do
    geometry=$(xwininfo -name "Tessolinv1.0.B" 2>/dev/null || true)
    [ -n "$geometry" ] && break
    sleep 0.1
  done
  hx=$(echo "$geometry" | sed -n 's/.*Absolute upper-left X: *//p')
  hy=$(echo "$geometry" | sed -n 's/.*Absolute upper-left Y: *//p')
  if [ -z "$hx" ] || [ -z "$hy" ]; then
    echo "demo: the hub's window is not shown" >&2
    return 1
  fi
  # The "启动" button, with the hub raised above the windows it opened; the console's output
  # goes to the hub's log.
  xdotool windowraise "$(window_id '^Tessolinv1\.0\.B$')"
  xdotool mousemove --sync $((hx + 221)) $((hy + 241)) click 1
  window_id '地址：01' >/dev/null
}

# The visible window whose title matches the pattern $1, waiting up to 20 s for it.
window_id() {
  local id
  for _ in $(seq 1 200); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "demo: no window \"$1\"" >&2
  return 1
}

# Saves the window whose title matches $1, raised and cropped to itself, as $2.
shoot() {
  local id
  id=$(window_id "$1") || return 0
  xdotool windowraise "$id"
  sleep 1
  import -window "$id" "$out/$2.png"
  echo "saved $out/$2.png"
}

# Types a frame's fields into the frame tool whose title matches $1 and presses its "获取写10指令", all from
# the keyboard as a user would: the fields and buttons follow each other in tab order.
build_frame() {
  local id
  id=$(window_id "$1") || return 0
  xdotool windowfocus --sync "$id"
  # 485 address, register, read count, data, write count; then past the output field and the
  # 03 and 06 buttons to the 10 button.
  for field in 01 1010 2 00640032 2; do
    xdotool key ctrl+a
    xdotool type --delay 20 "$field"
    xdotool key Tab
  done
  xdotool key Tab Tab Tab space
}

if [ "${1:-}" = "--under-xvfb" ]; then
  for p in "${programs[@]}"; do
    "./$p" & pid=$!
    title='^485指令生成$'
    [ "$p" = frame-tool-rtu ] && title='^485指令生成----RTU$'
    build_frame "$title"
    shoot "$title" "$p"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done

  start_line
  shoot '^Tessolinv1\.0\.B$' drive-hub
  # While the console of drive 02 polls, the hub's "状态查询" button opens its link status
  # window with a row for it; "刷新" brings its error rate up to date.
  start_console_by_hand || true
  sleep 8
  geometry=$(xwininfo -name "Tessolinv1.0.B" 2>/dev/null || true)
  hx=$(echo "$geometry" | sed -n 's/.*Absolute upper-left X: *//p')
  hy=$(echo "$geometry" | sed -n 's/.*Absolute upper-left Y: *//p')
  if [ -n "$hx" ] && [ -n "$hy" ]; then
    xdotool windowraise "$(window_id '^Tessolinv1\.0\.B$')"
    xdotool mousemove --sync $((hx + 269)) $((hy + 200)) click 1
  fi
  if status=$(window_id '^状态查询$'); then
    xdotool windowraise "$status"
    sleep 1
    # "刷新" sits below the rows: one row, so at y 130 + 50.
    geometry=$(xwininfo -id "$status")
    sx=$(echo "$geometry" | sed -n 's/.*Absolute upper-left X: *//p')
    sy=$(echo "$geometry" | sed -n 's/.*Absolute upper-left Y: *//p')
    xdotool mousemove --sync $((sx + 219)) $((sy + 198)) click 1
  fi
  shoot '^状态查询$' link-status
  # Starting the console hides the hub's windows to the tray, the status window with them.
  # The console's title goes on with its station and drive model.
  start_console || true
  sleep 12
  shoot '地址：01' dual-axis-console
  exit 0
fi

for p in "${programs[@]}"; do
  "./$p" & pids+=($!)
done
start_line
start_console
wait "${pids[@]}"
