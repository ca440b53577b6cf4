#!/usr/bin/env bash
# The window program where it cannot start: each case its exit status and the first line
# it says on stderr. None needs a display; none may die of a signal.
#   start_failures.sh PROGRAM
set -uo pipefail
program=$1
failed=0

# An X display number nobody serves.
free=""
for n in 97 98 99 197 297; do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || { free=":$n"; break; }
done

check() { # NAME STATUS EXPECTED-FIRST-LINE -- COMMAND...
  local name=$1 want=$2 line=$3
  shift 4
  local err status
  err=$(timeout 20 "$@" 2>&1 >/dev/null)
  status=$?
  local first=${err%%$'\n'*}
  if [[ $status -ne $want || "$first" != "$line" ]]; then
    echo "FAIL $name: status $status (want $want), stderr:" >&2
    printf '%s\n' "$err" | head -5 >&2
    failed=1
  else
    echo "ok   $name"
  fi
  if grep -q "Gtk-\|GLib-" <<<"$err"; then
    echo "FAIL $name: the toolkit's own noise reached stderr" >&2
    failed=1
  fi
}

check "DISPLAY not set" 1 "lumiflic: no display to open the window on (DISPLAY is not set)." -- \
  env -u DISPLAY -u WAYLAND_DISPLAY "$program" --camera demo
if [[ -n $free ]]; then
  check "DISPLAY with no server" 1 "lumiflic: cannot open the display (DISPLAY is '$free')." -- \
    env -u WAYLAND_DISPLAY DISPLAY="$free" "$program" --camera demo
fi
check "WAYLAND_DISPLAY with no compositor" 1 \
  "lumiflic: cannot open the display (WAYLAND_DISPLAY is 'lumiflic-test-none')." -- \
  env -u DISPLAY WAYLAND_DISPLAY=lumiflic-test-none XDG_RUNTIME_DIR=/nonexistent \
  "$program" --camera demo
# The second line onward says what helps.
hint=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --camera demo 2>&1 >/dev/null)
if ! grep -q "desktop session" <<<"$hint" || ! grep -q "lumiflic-filter" <<<"$hint"; then
  echo "FAIL the no-display message does not say what helps: $hint" >&2
  failed=1
fi
check "--camera demo with --device" 2 \
  "lumiflic: --device names a V4L2 camera and cannot be used with --camera demo" -- \
  env -u DISPLAY "$program" --camera demo --device /dev/video0
exit $failed
