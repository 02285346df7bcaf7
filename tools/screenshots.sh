#!/usr/bin/env bash
# Screenshots of the main window and the advanced settings window for the README, taken on a
# real X server (Xvfb, real fonts) with sample data: writes docs/main-window.png and
# docs/advanced-window.png.
#   tools/screenshots.sh [build-dir]     (default: build)
set -euo pipefail
VELTRIO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$VELTRIO_ROOT/tools/common.sh"

build=${1:-$VELTRIO_ROOT/build}
out=$VELTRIO_ROOT/docs

command -v Xvfb >/dev/null || veltrio_install_packages xvfb
if [ ! -f "$build/build.ninja" ]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$VELTRIO_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
fi
cmake --build "$build" --target veltrio-helpgen

# A private X server on the first free display number.
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true' EXIT
tries=200
while [ ! -e "/tmp/.X11-unix/X$n" ]; do
  tries=$((tries - 1))
  if [ $tries -le 0 ]; then veltrio_say "Xvfb did not start"; exit 1; fi
  sleep 0.05
done

mkdir -p "$out"
DISPLAY=":$n" QT_QPA_PLATFORM=xcb "$build/tools/helpgen/veltrio-helpgen" --windows "$out"
veltrio_say "wrote $out/main-window.png and $out/advanced-window.png"
