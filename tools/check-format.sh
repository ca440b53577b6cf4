#!/usr/bin/env bash
# Fails when a C++ source differs from what clang-format 14 makes of it with the
# repo's .clang-format; prints each difference. Fix with `clang-format-14 -i FILE`.
set -euo pipefail
cd "$(dirname "$0")/.."

format=$(command -v clang-format-14 || command -v clang-format || true)
if [[ -z "$format" ]]; then
  echo "clang-format 14 is missing (tools/install-deps.sh installs it)" >&2
  exit 1
fi
# The fuzz corpora are inputs, not code.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h' ':!:fuzz/corpus/*')
else
  mapfile -t files < <(find . -path ./build -prune -o -path ./fuzz/corpus -prune \
                            -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||')
fi

status=0
for f in "${files[@]}"; do
  [[ -f "$f" ]] || continue
  if ! diff -u --label "$f" --label "$f (clang-format)" "$f" <("$format" --style=file "$f"); then
    status=1
  fi
done
if [[ $status -ne 0 ]]; then
  echo "FAIL: the files above are not as clang-format ($("$format" --version)) lays them out." >&2
fi
exit $status
