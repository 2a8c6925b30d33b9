#!/usr/bin/env bash
# Time from launching wim_dax to its main window being viewable, on a private Xvfb, in
# milliseconds; five runs. Usage: scripts/measure-startup.sh [path/to/wim_dax]
set -euo pipefail
binary=${1:-build/app/wim_dax}
display=:$((RANDOM % 400 + 200))
work=$(mktemp -d)
Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
for run in 1 2 3 4 5; do
  home="$work/home$run"
  mkdir -p "$home"
  start=$(date +%s%N)
  HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
    XDG_RUNTIME_DIR=$home DISPLAY=$display "$binary" --no-tray >"$home/out.log" 2>&1 &
  app=$!
  until DISPLAY=$display xwininfo -name "Wim Dax" 2>/dev/null | grep -q "IsViewable"; do
    sleep 0.002
  done
  shown=$(date +%s%N)
  echo "run $run: $(((shown - start) / 1000000)) ms to the shown main window"
  kill -TERM $app
  wait $app || true
done
