#!/usr/bin/env bash
# Boots a virtual machine with the distribution's kernel, loads vivid (the kernel's
# virtual camera) and runs the driver probe in it, through libv4l2 and then straight
# on the kernel. Exits 77 (skipped) when the machine cannot be had.
# Usage: run_vivid_vm.sh <static probe program> <work directory>
set -euo pipefail

probe=${1:-}
work=${2:-}
[[ -n "$probe" && -x "$probe" ]] || {
  echo "SKIP: no statically linked probe program (static libv4l2 missing?)"
  exit 77
}
[[ -n "$work" ]] || { echo "usage: $0 <probe> <work dir>" >&2; exit 2; }

# The disconnect is for good: a fresh vivid for the run without libv4l2.
exec "$(dirname "$0")/run_v4l2_vm.sh" --module vivid \
  --step "probe libv4l2" \
  --step "rmmod vivid && insmod /lib/modules/vivid.ko && probe kernel" \
  --expect libv4l2 --expect kernel "$probe" "$work"
