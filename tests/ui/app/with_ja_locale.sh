#!/usr/bin/env bash
# Runs a command on a Japanese desktop whose locale is generated, as a real one is:
# builds ja_JP.UTF-8 into DIR (LOCPATH) and sets LANG to it.
#
#   with_ja_locale.sh DIR COMMAND...
set -euo pipefail
dir=${1:?usage: with_ja_locale.sh DIR COMMAND...}
shift
mkdir -p "$dir"
if ! localedef -i ja_JP -f UTF-8 "$dir/ja_JP.UTF-8" >"$dir/localedef.log" 2>&1; then
  cat "$dir/localedef.log"
  echo "SKIP: localedef cannot build ja_JP.UTF-8 (package locales)"
  exit 77
fi
unset LANGUAGE LC_ALL LC_MESSAGES
export LOCPATH=$dir LANG=ja_JP.UTF-8 LUMIFLIC_GENERATED_LOCALE=1
exec "$@"
