# What the tests need besides the build: a real X server, an audio server, a print spooler.
# Each starts on a private socket or as a spooler we own, and stops again in veltrio_stop_services.
# shellcheck shell=bash

VELTRIO_SERVICE_DIR=""
VELTRIO_STARTED_PIDS=()

veltrio_wait_for() { # seconds command...
  local tries=$(( $1 * 20 )); shift
  while ! "$@" >/dev/null 2>&1; do
    tries=$((tries - 1)); [ $tries -le 0 ] && return 1; sleep 0.05
  done
}

veltrio_start_xvfb() {
  # Xvfb picks a free display itself and writes its number once it accepts clients: two runs on
  # one machine never end up sharing (and one stopping) the same server.
  local file="$VELTRIO_SERVICE_DIR/xvfb.display"
  : >"$file"
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$file" >"$VELTRIO_SERVICE_DIR/xvfb.log" 2>&1 &
  VELTRIO_STARTED_PIDS+=($!)
  if veltrio_wait_for 10 grep -q '[0-9]' "$file"; then
    export VELTRIO_XVFB_DISPLAY=":$(tr -dc 0-9 <"$file")"
  else
    veltrio_say "Xvfb did not start; tests that need a real X server will skip"
  fi
}

veltrio_start_pulse() {
  export XDG_RUNTIME_DIR="$VELTRIO_SERVICE_DIR/xdg"
  mkdir -p "$XDG_RUNTIME_DIR" "$VELTRIO_SERVICE_DIR/home"
  chmod 700 "$XDG_RUNTIME_DIR"
  HOME="$VELTRIO_SERVICE_DIR/home" pulseaudio --daemonize=yes --exit-idle-time=-1 -n \
    --load="module-native-protocol-unix auth-anonymous=1" \
    --load="module-null-sink sink_name=test_sink" >"$VELTRIO_SERVICE_DIR/pulse.log" 2>&1 || true
  if veltrio_wait_for 10 pactl info; then
    pactl set-default-sink test_sink >/dev/null 2>&1 || true
    export VELTRIO_PULSE_SINK=test_sink
  else
    veltrio_say "no audio server; the real-audio tests will skip"
  fi
}

veltrio_start_cups() {
  if lpstat -r 2>/dev/null | grep -q 'scheduler is running'; then
    export VELTRIO_CUPS=1
    return
  fi
  if [ "$(id -u)" -ne 0 ]; then
    veltrio_say "not root: no print spooler started; the spooler tests will skip"
    return
  fi
  /usr/sbin/cupsd >/dev/null 2>&1 || true
  VELTRIO_CUPS_STARTED=1
  if veltrio_wait_for 10 sh -c "lpstat -r 2>/dev/null | grep -q 'scheduler is running'"; then
    export VELTRIO_CUPS=1
  else
    veltrio_say "cupsd did not start; the spooler tests will skip"
  fi
}

veltrio_start_services() {
  VELTRIO_SERVICE_DIR=$(mktemp -d /tmp/veltrio-services.XXXXXX)
  veltrio_start_xvfb
  veltrio_start_pulse
  veltrio_start_cups
}

veltrio_stop_services() {
  local pid
  if [ -n "${VELTRIO_PULSE_SINK:-}" ] && [ -f "$XDG_RUNTIME_DIR/pulse/pid" ]; then
    pid=$(cat "$XDG_RUNTIME_DIR/pulse/pid")
    kill "$pid" 2>/dev/null || true
    veltrio_wait_for 5 sh -c "! kill -0 $pid" || kill -9 "$pid" 2>/dev/null || true
  fi
  if [ -n "${VELTRIO_CUPS_STARTED:-}" ] && [ -f /run/cups/cupsd.pid ]; then
    pid=$(cat /run/cups/cupsd.pid)
    kill "$pid" 2>/dev/null || true
    veltrio_wait_for 5 sh -c "! kill -0 $pid" || true
  fi
  for pid in "${VELTRIO_STARTED_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [ -n "$VELTRIO_SERVICE_DIR" ] && rm -rf "$VELTRIO_SERVICE_DIR"
  return 0
}
