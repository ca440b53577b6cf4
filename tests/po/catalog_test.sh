#!/usr/bin/env bash
# Checks the window's catalogs against the sources:
#
#   catalog_test.sh check SOURCE_DIR          every po/*.po passes msgfmt --check
#   catalog_test.sh complete SOURCE_DIR LANG  every text the sources mark is translated
#                                             in po/LANG.po (not empty, not fuzzy)
#   catalog_test.sh template SOURCE_DIR       po/lumiflic.pot has the sources' texts
#   catalog_test.sh own SOURCE_DIR LANG       no text of po/LANG.po is its English text
#                                             copied (names, codes and paths aside)
set -euo pipefail
part=${1:?usage: catalog_test.sh check|complete|template|own SOURCE_DIR [LANG]}
source=${2:?usage: catalog_test.sh check|complete|template|own SOURCE_DIR [LANG]}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumiflic-po.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export LC_ALL=C.UTF-8

case $part in
check)
  status=0
  for po in "$source"/po/*.po; do
    # Also: a text with a mnemonic keeps exactly one in its translation.
    msgfmt --check --check-accelerators='&' --statistics -o /dev/null "$po" || status=1
  done
  exit $status
  ;;
complete)
  lang=${3:?usage: catalog_test.sh complete SOURCE_DIR LANG}
  "$source/po/extract.sh" "$source" "$scratch/sources.pot"
  # msgcmp counts an untranslated or fuzzy entry as missing.
  if ! msgcmp "$source/po/$lang.po" "$scratch/sources.pot" 2>"$scratch/missing"; then
    grep -v 'warning: this message is not used' "$scratch/missing" >&2
    echo "FAIL: po/$lang.po lacks translations of the texts above." >&2
    echo "Run po/update.sh, then translate the new entries in po/$lang.po." >&2
    exit 1
  fi
  # Entries the sources no longer have are left as obsolete (#~), never as live ones.
  if ! msgcmp --use-untranslated --use-fuzzy "$scratch/sources.pot" "$source/po/$lang.po" \
      2>"$scratch/extra"; then
    sed 's/this message is used but not defined in/this message is no longer in the sources, but in/' \
      "$scratch/extra" >&2
    echo "FAIL: po/$lang.po has texts the sources no longer have; run po/update.sh." >&2
    exit 1
  fi
  echo "po/$lang.po translates all $(grep -c '^msgid ' "$scratch/sources.pot") texts (with the header)"
  ;;
template)
  "$source/po/extract.sh" "$source" "$scratch/sources.pot"
  if ! msgcmp --use-untranslated "$source/po/lumiflic.pot" "$scratch/sources.pot" ||
     ! msgcmp --use-untranslated "$scratch/sources.pot" "$source/po/lumiflic.pot"; then
    echo "FAIL: po/lumiflic.pot is not the sources' texts; run po/update.sh." >&2
    exit 1
  fi
  ;;
own)
  lang=${3:?usage: catalog_test.sh own SOURCE_DIR LANG}
  msgcat --no-wrap --no-location "$source/po/$lang.po" -o "$scratch/flat.po"
  python3 - "$scratch/flat.po" "$lang" <<'PY'
import re, sys
path, lang = sys.argv[1], sys.argv[2]
# Texts that read the same in every language: the product's and formats' names, the
# button every desktop calls OK, units, and texts with no word in them (codes, paths,
# numbers, placeholders).
same = {"OK", "Lumiflic", "Lumiflic-Filter", "%u fps"}
def wordless(text):
    return re.search(r"[A-Za-z]{2,}", re.sub(r"%[a-z]|/[^ ]*|--[a-z-]+", "", text)) is None
copied = []
entry = {}
for line in open(path, encoding="utf-8").read().split("\n") + [""]:
    m = re.match(r'^(msgid|msgstr) "(.*)"$', line)
    if m:
        entry[m.group(1)] = m.group(2)
    elif line == "":
        i, t = entry.get("msgid", ""), entry.get("msgstr", "")
        if i and i == t and i not in same and not wordless(i):
            copied.append(i)
        entry = {}
for text in copied:
    print(f'FAIL: po/{lang}.po keeps the English text: "{text}"', file=sys.stderr)
if copied:
    sys.exit(1)
print(f"po/{lang}.po: no text left in English")
PY
  ;;
*)
  echo "unknown part '$part'" >&2
  exit 2
  ;;
esac
