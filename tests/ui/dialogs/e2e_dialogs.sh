#!/usr/bin/env bash
# The three dialogs as a person uses them, in the running program on the demo camera:
# set the tick interval to 100 ms, drag a region and register it, look at the version
# dialog, then pick the negative effect and check in a screenshot that it stays inside
# the region.
#   e2e_dialogs.sh PROGRAM OUTDIR
# Runs on a virtual display of its own, so windows of other tests cannot get in the way.
set -euo pipefail

program=$1
out=$2
mkdir -p "$out"

if [[ "${E2E_INNER:-}" != 1 ]]; then
  E2E_INNER=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

[[ -n "${E2E_TRACE:-}" ]] && set -x

log() { echo "e2e: $*"; }
fail() {
  echo "e2e: FAIL: $*" >&2
  import -window root "$out/failure.png" 2>/dev/null || true
  exit 1
}

# The visible window whose title contains $1, waiting up to 10 s for it.
window() {
  local w
  for _ in $(seq 100); do
    for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
      case "$(xdotool getwindowname "$w" 2>/dev/null)" in *"$1"*)
        echo "$w"
        return 0
        ;;
      esac
    done
    sleep 0.1
  done
  return 1
}

# Waits until no visible window's title contains $1.
gone() {
  for _ in $(seq 50); do
    window_now "$1" || return 0
    sleep 0.1
  done
  return 1
}
window_now() {
  local w
  for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
    case "$(xdotool getwindowname "$w" 2>/dev/null)" in *"$1"*) return 0 ;; esac
  done
  return 1
}

geometry() { # sets X Y WIDTH HEIGHT of window $1; WIDTH=0 once it is gone
  WIDTH=0
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null || true)"
}

keys() { # keys WINDOW KEY...
  local w=$1
  shift
  xdotool windowfocus --sync "$w"
  for k in "$@"; do
    xdotool key "$k"
    sleep 0.15
  done
}

# Pixels that differ by more than 10 % between two pictures.
mismatch() { compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 || true; }

"$program" --camera demo >"$out/program.log" 2>&1 &
app=$!
trap 'kill $app 2>/dev/null || true' EXIT

# Start-up: the driver's format list (640 x 480 BGR, the fifth entry), the base-shot
# prompt and the notice that the base picture was taken.
fmt=$(window "ビデオ形式") || fail "no format dialog"
geometry "$fmt"
# The list's fifth row (rows of 23 pixels below a 34-pixel heading).
xdotool mousemove $((X + 100)) $((Y + 34 + 4 * 23 + 11)) click 1
sleep 0.3
import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$out/0-format.png"
keys "$fmt" Return
prompt=$(window "Lumiflic") || fail "no base-shot prompt"
geometry "$prompt"
[[ $WIDTH -lt 600 ]] || fail "expected the prompt, got a window ${WIDTH} wide"
keys "$prompt" Return
# The notice comes with the second tick.
notice=""
for _ in $(seq 100); do
  for w in $(xdotool search --onlyvisible --name 'Lumiflic' 2>/dev/null); do
    geometry "$w"
    ((WIDTH > 0 && WIDTH < 600)) && notice=$w
  done
  [[ -n $notice ]] && break
  sleep 0.1
done
[[ -n $notice ]] || fail "no notice of the base picture"
keys "$notice" Return
sleep 0.5
main=""
for w in $(xdotool search --onlyvisible --name 'Lumiflic' 2>/dev/null); do
  geometry "$w"
  [[ $WIDTH -ge 600 ]] && main=$w
done
[[ -n $main ]] || fail "no main window"
geometry "$main"
frameW=$((WIDTH - 2))
frameH=$((frameW * 3 / 4))
picX=$((X + 1))
picY=$((Y + HEIGHT - 1 - frameH))
log "main window ${WIDTH}x${HEIGHT} at $X,$Y; picture ${frameW}x${frameH} at $picX,$picY"
[[ $frameW -eq 640 ]] || fail "expected the 640 x 480 format"
import -window root "$out/0-main.png"

# Tick interval: 設定 > 画像更新間隔, type 100, OK.
keys "$main" alt+c e
dlg=$(window "画像更新間隔") || fail "tick-interval dialog did not open"
geometry "$dlg"
box="${WIDTH}x${HEIGHT}+$X+$Y"
# The field opens focused with its text selected: typing replaces it.
xdotool type --delay 60 "100"
keys "$dlg" ctrl+a # selected again, as when the dialog opens
import -window root -crop "$box" +repage "$out/1-interval-typed.png"
keys "$dlg" Return
gone "画像更新間隔" || fail "OK did not close the tick-interval dialog"
keys "$main" alt+c e
dlg=$(window "画像更新間隔") || fail "tick-interval dialog did not open again"
sleep 0.3
import -window root -crop "$box" +repage "$out/2-interval-reopened.png"
keys "$dlg" Escape
gone "画像更新間隔" || fail "Escape did not close the tick-interval dialog"
[[ $(mismatch "$out/1-interval-typed.png" "$out/2-interval-reopened.png") == 0 ]] ||
  fail "the reopened dialog does not show 100 (see $out/2-interval-reopened.png)"
log "interval set to 100 and shown again"

# Enter in the edit presses OK; 100.5 as typed (not 1005, not 100) is refused with the
# whole-number message and the dialog stays open.
keys "$main" alt+c e
dlg=$(window "画像更新間隔") || fail "tick-interval dialog did not open a third time"
xdotool type --delay 60 "100.5"
keys "$dlg" Return
refusal=""
for _ in $(seq 50); do
  for w in $(xdotool search --onlyvisible --name 'Lumiflic' 2>/dev/null); do
    geometry "$w"
    ((WIDTH > 0 && WIDTH < 600)) && refusal=$w
  done
  [[ -n $refusal ]] && break
  sleep 0.1
done
[[ -n $refusal ]] || fail "100.5 was not refused with a message"
geometry "$refusal"
import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$out/2-interval-refused.png"
keys "$refusal" Return
sleep 0.3
window_now "画像更新間隔" || fail "the dialog closed after the refusal"
keys "$(window "画像更新間隔")" Escape
gone "画像更新間隔" || fail "Escape did not close the tick-interval dialog"
keys "$main" alt+c e
dlg=$(window "画像更新間隔") || fail "tick-interval dialog did not open a fourth time"
sleep 0.3
import -window root -crop "$box" +repage "$out/2-interval-after-cancel.png"
keys "$dlg" Escape
gone "画像更新間隔" || fail "Escape did not close the tick-interval dialog"
[[ $(mismatch "$out/2-interval-reopened.png" "$out/2-interval-after-cancel.png") == 0 ]] ||
  fail "Cancel did not keep 100 (see $out/2-interval-after-cancel.png)"
log "100.5 refused, Cancel kept 100"

# Region: 設定 > 処理領域設定, drag over the still from (80, 60) to (240, 180), 登録, OK.
keys "$main" alt+c t
dlg=$(window "処理領域設定") || fail "region dialog did not open"
sleep 0.3
geometry "$dlg"
dX=$X
dY=$Y
dW=$WIDTH
dH=$HEIGHT
xdotool mousemove $((dX + 80)) $((dY + 60)) mousedown 1
for i in $(seq 8); do
  xdotool mousemove $((dX + 80 + i * 20)) $((dY + 60 + i * 15))
  sleep 0.05
done
xdotool mouseup 1
sleep 0.3
# The buttons by the keyboard, whatever the desktop's font makes of the layout: 登録
# has the focus from the start, OK is two tab stops on.
keys "$dlg" space
sleep 0.3
import -window root -crop "${dW}x${dH}+$dX+$dY" +repage "$out/3-region-registered.png"
keys "$dlg" Tab Tab space
gone "処理領域設定" || fail "OK did not close the region dialog"
left=160 top=120 right=480 bottom=360
log "region ($left, $top, $right, $bottom) registered"

# Version: ヘルプ > バージョン情報, then Escape.
keys "$main" alt+h a
dlg=$(window "バージョン情報") || fail "version dialog did not open"
sleep 0.3
geometry "$dlg"
import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$out/4-version.png"
keys "$dlg" Escape
gone "バージョン情報" || fail "Escape did not close the version dialog"

# The effect: a plain picture, then 表示 > ネガ (the third entry).
xdotool mousemove 0 0
sleep 0.5
import -window root -crop "${frameW}x${frameH}+$picX+$picY" +repage "$out/5-plain.png"
keys "$main" alt+v Down Down Return
sleep 1
import -window root -crop "${frameW}x${frameH}+$picX+$picY" +repage "$out/6-negative.png"
import -window root "$out/6-negative-screen.png"

# Inside the region the picture is the plain one negated; outside it is unchanged. The
# demo's ball moves between the two shots, so a share of pixels may differ.
rw=$((right - left))
rh=$((bottom - top))
inside="${rw}x${rh}+$left+$top"
convert "$out/5-plain.png" -negate "$out/5-plain-negated.png"
convert "$out/6-negative.png" -crop "$inside" +repage "$out/in-n.png"
convert "$out/5-plain-negated.png" -crop "$inside" +repage "$out/in-pn.png"
convert "$out/5-plain.png" -crop "$inside" +repage "$out/in-p.png"
# Outside: both pictures with the region blacked out.
for f in 5-plain 6-negative; do
  convert "$out/$f.png" -fill black -draw "rectangle $left,$top $((right - 1)),$((bottom - 1))" \
    "$out/out-$f.png"
done
inNegated=$(mismatch "$out/in-n.png" "$out/in-pn.png")
inPlain=$(mismatch "$out/in-n.png" "$out/in-p.png")
outside=$(mismatch "$out/out-6-negative.png" "$out/out-5-plain.png")
area=$((rw * rh))
rest=$((frameW * frameH - area))
log "inside: $inNegated of $area differ from the negated plain picture, $inPlain from the plain"
log "outside: $outside of $rest differ from the plain picture"
((inNegated * 4 < area)) || fail "the region is not negated"
((inPlain * 2 > area)) || fail "the region looks unchanged"
((outside * 10 < rest)) || fail "the effect reaches outside the region"
log "PASS"
