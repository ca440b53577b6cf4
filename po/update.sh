#!/usr/bin/env bash
# Refreshes po/lumiflic.pot from the sources and merges it into every catalog of
# po/LINGUAS. New texts come in untranslated, texts no longer in the sources become
# obsolete (#~) entries; the catalogs keep the template's order, by source file.
set -euo pipefail
cd "$(dirname "$0")"
./extract.sh .. lumiflic.pot
while read -r lang _; do
  [[ -z "$lang" || "$lang" == \#* ]] && continue
  msgmerge --quiet --update --backup=none --no-fuzzy-matching --sort-by-file \
    --add-location=file "$lang.po" lumiflic.pot
done <LINGUAS
