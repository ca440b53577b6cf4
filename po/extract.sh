#!/usr/bin/env bash
# Writes the template of every text the window, its desktop entry and its metainfo can
# show, extracted from the sources, to OUTPUT:
#
#   po/extract.sh SOURCE_DIR OUTPUT.pot
#
# Texts are English source texts marked in the code with _() (translated where they
# are used), wxTRANSLATE() or N_() (translated later, where they are shown). The
# filter (tools/) is not the window's and its texts stay English.
set -euo pipefail
source=${1:?usage: extract.sh SOURCE_DIR OUTPUT.pot}
output=$(realpath -m "${2:?usage: extract.sh SOURCE_DIR OUTPUT.pot}")
cd "$source"

common=(--from-code=UTF-8 --sort-by-file --add-location=file --add-comments=TRANSLATORS:
        --package-name=Lumiflic --msgid-bugs-address=https://lumiflic.example/ --foreign-user)
# The folders the programs' texts live in; tests, benchmarks and fuzz targets have none.
mapfile -t code < <(find . -path ./build -prune -o -path ./tests -prune \
                         -o -path ./bench -prune -o -path ./fuzz -prune -o -path './.*' -prune \
                         -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' |
                    LC_ALL=C sort)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
xgettext "${common[@]}" --language=C++ --keyword=_ --keyword=N_ --keyword=wxTRANSLATE \
  --keyword=wxPLURAL:1,2 --keyword=wxGETTEXT_IN_CONTEXT:1c,2 \
  --keyword=wxTRANSLATE_IN_CONTEXT:1c,2 --keyword=wxGETTEXT_IN_CONTEXT_PLURAL:1c,2,3 \
  -o "$scratch/code.pot" "${code[@]}"
xgettext "${common[@]}" --language=Desktop -o "$scratch/desktop.pot" packaging/lumiflic.desktop.in
# The maker's name is a build setting, not a text to translate.
its=$(ls /usr/share/gettext/its/metainfo.its /usr/share/gettext-*/its/metainfo.its 2>/dev/null | head -1)
mkdir "$scratch/packaging"
sed '/<developer_name/d' packaging/lumiflic.metainfo.xml.in >"$scratch/packaging/lumiflic.metainfo.xml.in"
(cd "$scratch" && xgettext "${common[@]}" --its="$its" -o metainfo.pot packaging/lumiflic.metainfo.xml.in)
# The creation date would make every refresh a change of its own.
msgcat --sort-by-file --add-location=file "$scratch/code.pot" "$scratch/desktop.pot" \
  "$scratch/metainfo.pot" | sed '/^"POT-Creation-Date: /d' >"$output"
