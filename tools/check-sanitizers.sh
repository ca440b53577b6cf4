#!/usr/bin/env bash
# Builds the tests once more with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs them; any report aborts its test, so the stage fails.
# The window tests run too; the desktop libraries' own leaks are suppressed
# (tools/lsan.supp). Tests labelled "heavy" (too slow instrumented) or "gui" (noise
# the suppressions cannot separate from ours) are left to the plain run.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${LUMIFLIC_JOBS:-$(nproc)}
dir=build/asan
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIFLIC_WERROR=ON \
  -DLUMIFLIC_SANITIZE=ON -DLUMIFLIC_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$jobs"

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 900 -LE 'heavy|gui'
