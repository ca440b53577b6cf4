#!/usr/bin/env bash
# Takes the README's screenshots: the window on the demo camera, in the sway effect,
# in the language LANGUAGE names (English without it). Run it on a virtual display,
# without a window manager:
#
#   xvfb-run -a -s "-screen 0 1024x768x24" packaging/screenshot.sh build/run/ui/lumiflic docs/screenshot.png
#   LANGUAGE=ja xvfb-run -a -s "-screen 0 1024x768x24" packaging/screenshot.sh build/run/ui/lumiflic docs/screenshot-ja.png
#
# Further arguments go to the program, and the effect then stays Plain: the
# background's screenshots are
#
#   xvfb-run -a -s "-screen 0 1024x768x24" packaging/screenshot.sh build/run/ui/lumiflic docs/background-blur.png --background blur
#   xvfb-run -a -s "-screen 0 1024x768x24" packaging/screenshot.sh build/run/ui/lumiflic docs/background-replace.png --background replace
#
# Needs xdotool, xwininfo (x11-utils) and ImageMagick's import.
set -euo pipefail
program=${1:?usage: screenshot.sh LUMIFLIC OUTPUT.png [PROGRAM ARGUMENTS]}
output=${2:?usage: screenshot.sh LUMIFLIC OUTPUT.png [PROGRAM ARGUMENTS]}
shift 2
export LANG=C.UTF-8 LANGUAGE=${LANGUAGE:-en}

"$program" --camera demo "$@" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

# Top-level windows of the program as "id width height title", largest first.
windows() {
  xwininfo -root -children |
    sed -n 's/^ *\(0x[0-9a-f]*\) "\(.*\)": ("lumiflic" "Lumiflic")  \([0-9]*\)x\([0-9]*\)+.*/\1 \3 \4 \2/p' |
    awk '$2 > 10 { print $2 * $3, $0 }' | sort -rn | cut -d' ' -f2-
}
# Waits up to ten seconds for a window whose line matches $1 and prints its id.
wait_for() {
  for _ in $(seq 100); do
    local id
    id=$(windows | grep -E -- "$1" | head -1 | cut -d' ' -f1)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "screenshot.sh: no window matching '$1'" >&2
  windows >&2
  return 1
}
press() { xdotool windowfocus --sync "$(($1))" key "$2"; }

# The camera's format dialog: keep its current format.
press "$(wait_for 'ビデオ形式|Video Format')" Return
# The prompt to clear the scene for the background.
press "$(wait_for ' Lumiflic$')" Return
# The frame and, on the second tick, the notice that the background is registered.
for _ in $(seq 100); do
  [[ $(windows | grep -c ' Lumiflic$') -ge 2 ]] && break
  sleep 0.1
done
frame=$(windows | grep ' Lumiflic$' | head -1 | cut -d' ' -f1)
notice=$(windows | grep ' Lumiflic$' | sed -n 2p | cut -d' ' -f1)
[[ -n $notice ]] || { echo "screenshot.sh: no base notice" >&2; exit 1; }
press "$notice" Return

# Six steps down the effects: sway, which shows its key hint.
if [[ $# -eq 0 ]]; then
  for _ in 1 2 3 4 5 6; do press "$frame" Down; done
fi
sleep 2
import -window "$(($frame))" "$output"
echo "screenshot.sh: wrote $output"
