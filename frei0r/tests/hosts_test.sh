#!/usr/bin/env bash
# The plugins in the programs that load them, from the build tree (FREI0R_PATH):
#
#   hosts_test.sh ffmpeg     every effect through ffmpeg's frei0r filter gives, byte for
#                            byte, what lumiflic-filter gives on the same frames
#   hosts_test.sh gstreamer  every element is found and runs in a pipeline
#   hosts_test.sh melt       melt lists every filter and one changes the picture
#   hosts_test.sh install    the frei0r component installs flat into lib/frei0r-1
#
# Each skips (exit 77) where its host is not installed (deps/frei0r.txt).
set -euo pipefail

host=${1:?usage: hosts_test.sh ffmpeg|gstreamer|melt}
plugins=${LUMIFLIC_FREI0R_DIR:?}
filter=${LUMIFLIC_FILTER:?}
read -r -a effects <<<"${LUMIFLIC_EFFECTS:?}"
scratch=${LUMIFLIC_SCRATCH:?}

skip() {
  echo "SKIP: $*"
  exit 77
}
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if [[ ${LUMIFLIC_SANITIZED:-0} == 1 && $host != install ]]; then
  skip "plugins built with the sanitizers cannot load into $host, which is built without them"
fi
mkdir -p "$scratch"
work=$(mktemp -d "$scratch/$host.XXXXXX")
trap 'rm -rf "$work"' EXIT
export FREI0R_PATH=$plugins

case $host in
ffmpeg)
  command -v ffmpeg >/dev/null || skip "ffmpeg is not installed"
  ffmpeg -hide_banner -filters >"$work/filters" 2>/dev/null || true
  grep -q ' frei0r ' "$work/filters" || skip "ffmpeg has no frei0r filter"
  clip=$(dirname "$filter")/lumiflic-clip
  # ffmpeg 5.1 hands frei0r the frame's rows with their padding (to 64 bytes), and
  # frei0r has no row stride: widths of 16n pixels have none. The height is odd.
  w=80 h=41 frames=9
  "$clip" --size ${w}x$h --frames $frames >"$work/clip.bgr"
  # effect ; ffmpeg's filter_params ; the filter's --region ; the filter's key presses.
  # Region fractions 0.25 0.1 0.75 0.9 of 79 and 40 are the pixels 20 4 59 36.
  region='0.25|0.1|0.75|0.9'
  cases=()
  for e in "${effects[@]}"; do cases+=("$e;;;"); done
  cases+=(
    "sepia;$region;20,4,59,36;"
    "negative;0.5|0|1|0.5;40,0,79,20;"
    "green;0|0.5|1|1;0,20,79,40;"
    "blue;$region;20,4,59,36;"
    "colour_switch;y|n|y;;key-down R,key-down B"
    "colour_switch;n|n|n|$region;20,4,59,36;"
    "sway;0.5|$region;20,4,59,36;key-down RIGHT,key-down RIGHT,key-down RIGHT"
    "slide;0.5;;key-down RIGHT"
    "slide;1|$region;20,4,59,36;key-down RIGHT,key-down RIGHT"
    "invisible_man;n|$region;20,4,59,36;"
    "afterimage;$region;20,4,59,36;"
    "woodcut;1;;key-down RIGHT,key-down RIGHT"
    "woodcut;0|$region;20,4,59,36;key-down LEFT,key-down LEFT"
    "engraving;0.75;;key-down RIGHT,key-down RIGHT,key-down RIGHT"
  )
  for c in "${cases[@]}"; do
    IFS=';' read -r effect params region_px keys <<<"$c"
    options=(--size ${w}x$h --effect "${effect//_/-}")
    [[ -n $region_px ]] && options+=(--region "$region_px")
    if [[ -n $keys ]]; then
      tr ',' '\n' <<<"$keys" >"$work/script"
      for ((i = 0; i < frames; i++)); do echo tick; done >>"$work/script"
      options+=(--script "$work/script")
    fi
    "$filter" "${options[@]}" <"$work/clip.bgr" >"$work/want.bgr" 2>/dev/null
    graph="frei0r=filter_name=lumiflic_$effect"
    [[ -n $params ]] && graph+=":filter_params=$params"
    if ! ffmpeg -nostdin -v error -f rawvideo -pix_fmt bgr24 -s ${w}x$h -i "$work/clip.bgr" \
      -vf "format=bgra,$graph,format=bgr24" -fps_mode passthrough \
      -f rawvideo -pix_fmt bgr24 -y "$work/got.bgr"; then
      fail "ffmpeg -vf $graph failed"
      continue
    fi
    if cmp -s "$work/want.bgr" "$work/got.bgr"; then
      echo "same bytes: $graph"
    else
      fail "$graph differs from lumiflic-filter ${options[*]}: $(cmp "$work/want.bgr" "$work/got.bgr" 2>&1 || true)"
    fi
  done
  ;;
gstreamer)
  command -v gst-inspect-1.0 >/dev/null && command -v gst-launch-1.0 >/dev/null ||
    skip "gst-inspect-1.0 and gst-launch-1.0 are not installed (gstreamer1.0-tools)"
  # A registry of this run's own, so that the system's is never written; the system's
  # plugins are still found.
  export GST_REGISTRY=$work/registry.bin
  gst-inspect-1.0 frei0r >/dev/null 2>&1 ||
    skip "GStreamer's frei0r plugin is not installed (gstreamer1.0-plugins-bad)"
  for e in "${effects[@]}"; do
    element=frei0r-filter-lumiflic-${e//_/-}
    if ! gst-inspect-1.0 "$element" >"$work/inspect" 2>&1; then
      fail "gst-inspect-1.0 does not find $element"
      continue
    fi
    # 7x5 buffers: no multiple of 8 in sight.
    if timeout 60 gst-launch-1.0 -q videotestsrc num-buffers=12 ! video/x-raw,width=7,height=5 ! \
      videoconvert ! "$element" ! videoconvert ! fakesink >"$work/launch" 2>&1; then
      echo "ran: $element"
    else
      cat "$work/launch"
      fail "the pipeline through $element failed"
    fi
  done
  # A property set by name, as the plugin's parameter names it.
  gst-inspect-1.0 frei0r-filter-lumiflic-sway >"$work/inspect" 2>&1 || true
  grep -q amplitude "$work/inspect" || fail "sway has no amplitude property"
  timeout 60 gst-launch-1.0 -q videotestsrc num-buffers=6 ! video/x-raw,width=64,height=48 ! \
    videoconvert ! frei0r-filter-lumiflic-sway amplitude=0.5 ! videoconvert ! fakesink ||
    fail "sway with amplitude=0.5 failed"
  ;;
melt)
  command -v melt >/dev/null || skip "melt is not installed"
  melt -query filters >"$work/filters" 2>&1 || true
  grep -q 'frei0r\.' "$work/filters" || skip "melt has no frei0r filters (libmlt7 frei0r module)"
  for e in "${effects[@]}"; do
    grep -q "frei0r\.lumiflic_$e\$" "$work/filters" || fail "melt does not list frei0r.lumiflic_$e"
  done
  # Red through the negative is cyan; the default region leaves the last column
  # and row as they were, so the first pixel is the one looked at.
  if timeout 60 melt -silent color:0xff0000ff out=3 -filter frei0r.lumiflic_negative \
    -consumer "avformat:$work/out.rgb" f=rawvideo pix_fmt=rgb24 width=16 height=8 \
    >"$work/melt.log" 2>&1; then
    first=$(head -c 3 "$work/out.rgb" | od -An -tu1 | tr -s ' ')
    [[ $first == " 0 255 255" ]] || fail "melt's negative of red begins with '$first', not cyan"
    echo "ran: melt -filter frei0r.lumiflic_negative (first pixel$first)"
  else
    cat "$work/melt.log"
    fail "melt with frei0r.lumiflic_negative failed"
  fi
  ;;
install)
  build=${LUMIFLIC_BUILD:?}
  cmake --install "$build" --component frei0r --prefix "$work/prefix" >"$work/install.log" ||
    { cat "$work/install.log"; fail "cmake --install --component frei0r failed"; }
  for e in "${effects[@]}"; do
    [[ -f $work/prefix/lib/frei0r-1/lumiflic_$e.so ]] || fail "lib/frei0r-1/lumiflic_$e.so is missing"
    effect=$work/prefix/share/gnome-video-effects/lumiflic_$e.effect
    grep -qx "PipelineDescription=frei0r-filter-lumiflic-${e//_/-}" "$effect" 2>/dev/null ||
      fail "$effect does not name frei0r-filter-lumiflic-${e//_/-}"
  done
  [[ -f $work/prefix/share/doc/lumiflic-frei0r/copyright ]] || fail "no copyright for lumiflic-frei0r"
  # Flat: nothing in subfolders, nothing but the plugins.
  extra=$(find "$work/prefix/lib/frei0r-1" -mindepth 1 ! -name 'lumiflic_*.so')
  [[ -z $extra ]] || fail "more than the plugins in lib/frei0r-1: $extra"
  # The component holds only the plugins' files.
  [[ ! -e $work/prefix/bin ]] || fail "the frei0r component installs programs"
  ;;
*)
  echo "unknown host '$host'" >&2
  exit 2
  ;;
esac

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "frei0r in $host: all checks passed"
