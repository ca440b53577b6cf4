#!/usr/bin/env bash
# The window program's command-line output in the desktop's language: a Japanese desktop
# (LANGUAGE alone, as the window tests set it) reads its help, camera list and errors in
# Japanese, an English one in English. Needs no display.
#   command_line_texts.sh PROGRAM
set -uo pipefail
program=$1
failed=0

check() { # NAME ENVIRONMENT EXPECTED-TEXT -- ARGS...
  local name=$1 environment=$2 want=$3
  shift 4
  local out
  # shellcheck disable=SC2086
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL= LC_MESSAGES= $environment "$program" "$@" 2>&1)
  if ! grep -qF -- "$want" <<<"$out"; then
    echo "FAIL $name: no '$want' in:" >&2
    printf '%s\n' "$out" | head -8 >&2
    failed=1
  else
    echo "ok   $name"
  fi
}

ja="LANG=C LANGUAGE=ja"
check "help, Japanese" "$ja" "使い方: lumiflic [オプション]" -- --help
check "help's options, Japanese" "$ja" "カメラとその形式・大きさを一覧表示して終了" -- --help
check "camera list, Japanese" "$ja" "demo: デモカメラ (--camera demo)" -- --list-cameras --camera demo
check "a camera that is not there, Japanese" "$ja" "/nonexistent/video0 - 見つかりません" -- \
  --list-cameras --device /nonexistent/video0
check "bad option, Japanese" "$ja" "lumiflic: 不明なオプション '--bad'" -- --bad
check "help, English" "LANG=C LANGUAGE=en" "Usage: lumiflic [options]" -- --help
check "camera list, English" "LANG=C LANGUAGE=" "demo: Demo Camera (--camera demo)" -- \
  --list-cameras --camera demo
exit $failed
