#!/usr/bin/env bash
# The utility read through the accessibility bus:
#   accessibility_bus.sh UTILITY WORKDIR [DPI [TS_FILE]]
# Run inside an X server (xvfb-run) inside qz7-sim. Starts a session bus of
# its own, the accessibility bus on it, the utility with Qt's accessibility
# switched on, then accessibility_bus.py, which reads and drives it. The
# utility's output is in WORKDIR/utility.log. DPI: the screen's (Xft.dpi),
# 96 by default. TS_FILE: the translation the utility shows its texts in
# (its language comes from the locale, LC_ALL); the texts are read in it.
set -euo pipefail
utility=$1 work=$2 dpi=${3:-96}
export TALVO_A11Y_TS=${4:-} TALVO_A11Y_DPI=$dpi
mkdir -p "$work"
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${TALVO_A11Y_SESSION:-}" ]; then
  TALVO_A11Y_SESSION=1 exec dbus-run-session -- bash "$0" "$@"
fi

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
# The server keeps it (xvfb-run -noreset).
echo "Xft.dpi: $dpi" | xrdb -merge
# A runtime folder of its own: no other running utility counts as the
# first instance.
export XDG_RUNTIME_DIR=$work/runtime
rm -rf "$XDG_RUNTIME_DIR" && mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
unset QT_ACCESSIBILITY_DISABLED
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.log" 2>&1 &
launcher=$!
pid=
cleanup()
{
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  kill "$launcher" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

# The accessibility bus is up once the session bus can tell its address.
for _ in $(seq 100); do
  if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
       >/dev/null 2>&1; then
    break
  fi
  sleep 0.1
done

"$utility" >"$work/utility.log" 2>&1 </dev/null &
pid=$!
status=0
/usr/bin/python3 "$here/accessibility_bus.py" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- utility output ---"
  tail -n 40 "$work/utility.log"
fi
exit "$status"
