#!/usr/bin/env bash
# Screenshots of the main window, the advanced settings window, the Check Card window, the
# rehearse window and the Card History window for the README, taken on a real X server (Xvfb, real
# fonts) with sample data: writes docs/main-window.png, docs/advanced-window.png,
# docs/check-window.png, docs/rehearse-window.png and docs/history-window.png.
#   tools/screenshots.sh [build-dir]     (default: build)
set -euo pipefail
VELTRIO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$VELTRIO_ROOT/tools/common.sh"
source "$VELTRIO_ROOT/tools/services.sh"

build=${1:-$VELTRIO_ROOT/build}
out=$VELTRIO_ROOT/docs

command -v Xvfb >/dev/null || veltrio_install_packages xvfb
VELTRIO_TARGET=veltrio-helpgen veltrio_build "$build"

# A private X server on a display it picks itself, as the tests get theirs.
VELTRIO_SERVICE_DIR=$(mktemp -d /tmp/veltrio-screenshots.XXXXXX)
trap veltrio_stop_services EXIT
unset VELTRIO_XVFB_DISPLAY
veltrio_start_xvfb
if [ -z "${VELTRIO_XVFB_DISPLAY:-}" ]; then
  veltrio_say "Xvfb did not start"
  exit 1
fi

mkdir -p "$out"
DISPLAY="$VELTRIO_XVFB_DISPLAY" QT_QPA_PLATFORM=xcb "$build/tools/helpgen/veltrio-helpgen" --windows "$out"
veltrio_say "wrote $out/main-window.png, $out/advanced-window.png, $out/check-window.png, $out/rehearse-window.png $out/history-window.png and $out/level-plan.png"
