#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and gives each a short run from the
# corpus kept in fuzz/corpus/<target>/. A crash, a leak or a broken check fails.
#   fuzz/run.sh [seconds per target, default 60] [target ...]
#   fuzz/run.sh --merge [target ...]   folds new finds into the kept corpus
set -euo pipefail
cd "$(dirname "$0")/.."

merge=0
if [[ "${1:-}" == "--merge" ]]; then
  merge=1
  shift
fi
seconds=60
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi

jobs=${LUMIFLIC_JOBS:-$(nproc)}
dir=build/fuzz
cmake -S fuzz -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$dir" -j "$jobs"

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  for exe in "$dir"/fuzz_*; do
    [[ -x "$exe" && -f "$exe" ]] && targets+=("$(basename "$exe")")
  done
fi

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$dir/artifacts"
for t in "${targets[@]}"; do
  kept=fuzz/corpus/$t
  mkdir -p "$kept"
  dict=()
  [[ -f fuzz/$t.dict ]] && dict=(-dict="fuzz/$t.dict")
  if [[ $merge -eq 1 ]]; then
    "$dir/$t" -merge=1 "${dict[@]}" "$kept" "$dir/found/$t"
    continue
  fi
  # New finds go to the build tree; the kept corpus is only read.
  found=$dir/found/$t
  mkdir -p "$found"
  echo "== $t: ${seconds}s"
  "$dir/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t-" "${dict[@]}" \
    "$found" "$kept" 2>"$dir/$t.log" || {
    tail -n 60 "$dir/$t.log"
    echo "$t: failed; the input is in $dir/artifacts/" >&2
    exit 1
  }
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$dir/$t.log" |
    sed "s/^/  $t /"
done
