#!/usr/bin/env bash
# The suite's run command: set up, then start the programs from build/run.
# Without a display it runs them under Xvfb and saves a PNG of each window into build/demo/.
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
if [ "${1:-}" = "--under-xvfb" ]; then
  out="$top/build/demo"
  mkdir -p "$out"
  for p in "${programs[@]}"; do
    "./$p" & pid=$!
    sleep 3
    import -window root "$out/$p.png"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "saved $out/$p.png"
  done
  exit 0
fi

pids=()
for p in "${programs[@]}"; do
  "./$p" & pids+=($!)
done
wait "${pids[@]}"
