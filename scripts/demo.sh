#!/usr/bin/env bash
# The suite's run command: set up, then start the programs from build/run: the frame tools,
# and a simulated drive with the hub on its pseudo-terminal and a console polling it through
# the hub. Without a display it runs them under Xvfb and saves a PNG of each window into
# build/demo/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != "--under-xvfb" ]; then
  "$top/scripts/setup.sh"
fi

run="$top/build/run"
programs=(frame-tool frame-tool-rtu)

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --under-xvfb
fi

cd "$run"
out="$top/build/demo"
mkdir -p "$out"
# The hub's stored settings for the demo stay apart from the user's.
export XDG_CONFIG_HOME="$out/config"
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

# Drive simulator, then the hub on its line; the hub starts the console of the model chosen
# in its lists (the first two-axis model) when its "启动" button is pressed.
start_line() {
  ./drive-sim --link "$out/drive0" --station 01 > "$out/drive-sim.log" 2>&1 < /dev/null &
  pids+=($!)
  wait_for '^ready' 20 "$out/drive-sim.log"
  DRIVE_HUB_EXTRA_PORTS="$out/drive0" ./drive-hub > "$out/drive-hub.log" 2>&1 &
  pids+=($!)
  wait_for 'm_controlName' 20 "$out/drive-hub.log"
  server=$(sed -n 's/.*m_controlName: "\(QJX_[^"]*\)".*/\1/p' "$out/drive-hub.log" | head -1)
  echo "hub serves $server on $(readlink "$out/drive0")"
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
  window_id '^双电机Velmorav1\.0\.B' >/dev/null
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
  # The hub's "状态查询" button opens its link status window, which refreshes every 6 s.
  geometry=$(xwininfo -name "Tessolinv1.0.B" 2>/dev/null || true)
  hx=$(echo "$geometry" | sed -n 's/.*Absolute upper-left X: *//p')
  hy=$(echo "$geometry" | sed -n 's/.*Absolute upper-left Y: *//p')
  if [ -n "$hx" ] && [ -n "$hy" ]; then
    xdotool mousemove --sync $((hx + 269)) $((hy + 200)) click 1
  fi
  shoot '^状态查询$' link-status
  # Starting the console hides the hub's windows to the tray, the status window with them.
  # The console's title goes on with its station and drive model.
  start_console || true
  sleep 12
  shoot '^双电机Velmorav1\.0\.B' dual-axis-console
  exit 0
fi

for p in "${programs[@]}"; do
  "./$p" & pids+=($!)
done
start_line
start_console
wait "${pids[@]}"
