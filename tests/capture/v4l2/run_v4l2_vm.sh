#!/usr/bin/env bash
# Boots a virtual machine with the distribution's kernel, loads the given video
# modules (with what they need) and runs shell steps with a static probe program in
# it. Exits 77 (skipped) when the machine or a module cannot be had.
#
# Usage: run_v4l2_vm.sh [options] <static probe program> <work directory>
#   --module 'NAME [PARAM=VALUE ...]'  load a module of the guest's kernel tree, or
#                                      one that dkms built for it (v4l2loopback from
#                                      linux-headers-<version> + v4l2loopback-dkms);
#                                      in the order given
#   --step 'SHELL LINE'                run in the guest, in order; the probe is
#                                      /bin/probe, the modules are in /lib/modules
#   --expect LABEL                     the console must show "LUMIFLIC-VM LABEL: PASS"
#   --timeout SECONDS                  the machine's limit (default 300)
set -euo pipefail

skip() {
  echo "SKIP: $*"
  exit 77
}
usage() {
  echo "usage: $0 [--module 'NAME PARAMS'] [--step CMD] [--expect LABEL] <probe> <work dir>" >&2
  exit 2
}

want=() steps=() expects=() limit=300
while [[ $# -gt 0 ]]; do
  case "$1" in
    --module) want+=("$2"); shift 2 ;;
    --step) steps+=("$2"); shift 2 ;;
    --expect) expects+=("$2"); shift 2 ;;
    --timeout) limit=$2; shift 2 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[[ $# -eq 2 ]] || usage
probe=$1 work=$2
[[ -n "$probe" && -x "$probe" ]] || skip "no statically linked probe program"

qemu=$(command -v qemu-system-x86_64) || skip "qemu-system-x86_64 is not installed (qemu-system-x86)"
command -v cpio >/dev/null || skip "cpio is not installed"
busybox=""
for b in /bin/busybox /usr/bin/busybox; do
  if [[ -x "$b" ]] && ! ldd "$b" >/dev/null 2>&1; then busybox=$b; break; fi
done
[[ -n "$busybox" ]] || skip "no statically linked busybox (busybox-static)"

names=()
for m in "${want[@]}"; do names+=("${m%% *}"); done

# modules.dep's line for module $1 of tree $2 (dkms builds are listed too: depmod
# runs when they are installed).
dep_line() { grep -E "(^|/)$1\.ko(\.[a-z]+)?:" "$2/modules.dep" | head -1; }

# The newest installed kernel that has every wanted module. A dkms module exists
# only for kernels whose headers were installed, and those must be the image's
# own version.
kernel="" modules=""
for vmlinuz in $(ls -1 /boot/vmlinuz-* 2>/dev/null | sort -rV); do
  ver=${vmlinuz#/boot/vmlinuz-}
  dir=/lib/modules/$ver
  [[ -r "$vmlinuz" && -r "$dir/modules.dep" ]] || continue
  ok=1
  for n in "${names[@]}"; do [[ -n "$(dep_line "$n" "$dir")" ]] || ok=0; done
  if [[ $ok -eq 1 ]]; then kernel=$vmlinuz modules=$dir; break; fi
done
if [[ -z "$kernel" ]]; then
  newest=$(ls -1 /boot/vmlinuz-* 2>/dev/null | sort -rV | head -1)
  [[ -n "$newest" ]] || skip "no readable kernel image (linux-image-amd64)"
  ver=${newest#/boot/vmlinuz-}
  missing=()
  for n in "${names[@]}"; do [[ -n "$(dep_line "$n" "/lib/modules/$ver")" ]] || missing+=("$n"); done
  hint=""
  [[ " ${missing[*]} " == *" v4l2loopback "* ]] &&
    hint=" (apt-get install linux-headers-$ver v4l2loopback-dkms)"
  skip "kernel $ver lacks the module(s) ${missing[*]}$hint"
fi

rm -rf "$work"
root=$work/root
mkdir -p "$root"/{bin,dev,proc,sys,tmp,lib/modules}
cp "$busybox" "$root/bin/busybox"
cp "$probe" "$root/bin/probe"

# Each wanted module after what it needs (modules.dep lists the needs, last first);
# one line a load: file name, then the parameters.
: >"$root/modules.order"
loaded=" "
for m in "${want[@]}"; do
  name=${m%% *} params=""
  [[ "$m" == *" "* ]] && params=${m#* }
  line=$(dep_line "$name" "$modules")
  needs=(${line#*:})
  order=()
  for ((i = ${#needs[@]} - 1; i >= 0; i--)); do order+=("${needs[i]}"); done
  order+=("${line%%:*}")
  for f in "${order[@]}"; do
    base=$(basename "$f")
    file=${base%.xz} file=${file%.zst} file=${file%.gz}
    [[ "$loaded" == *" $file "* ]] && continue
    loaded+="$file "
    case "$base" in
      *.ko.xz) xz -dc "$modules/$f" >"$root/lib/modules/$file" ;;
      *.ko.zst) zstd -qdc "$modules/$f" >"$root/lib/modules/$file" ;;
      *.ko.gz) gzip -dc "$modules/$f" >"$root/lib/modules/$file" ;;
      *) cp "$modules/$f" "$root/lib/modules/$file" ;;
    esac
    if [[ "$f" == "${line%%:*}" ]]; then echo "$file $params"; else echo "$file"; fi \
      >>"$root/modules.order"
  done
done

{
  cat <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
# Unquoted: insmod joins its words with spaces, and the kernel reads the double
# quotes in card_label="Two words".
while read -r file params; do
  insmod /lib/modules/$file $params || echo "insmod $file failed"
done </modules.order
echo "LUMIFLIC-VM booted after $(cut -d' ' -f1 /proc/uptime) s"
ls /dev | grep -E '^(video|v4l)' | tr '\n' ' '; echo
INIT
  for s in "${steps[@]}"; do printf '%s\n' "$s"; done
  cat <<'INIT'
echo "LUMIFLIC-VM done after $(cut -d' ' -f1 /proc/uptime) s"
poweroff -f
INIT
} >"$root/init"
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) >"$work/initramfs.cpio"

echo "kernel $kernel, modules: $(tr '\n' ' ' <"$root/modules.order")"
start=$(date +%s)
status=0
# TCG: hardware acceleration is not to be relied on where this runs.
timeout "$limit" "$qemu" -accel tcg -m 512 -smp 1 -display none -monitor none -serial stdio \
  -no-reboot -nic none -kernel "$kernel" -initrd "$work/initramfs.cpio" \
  -append "console=ttyS0 panic=-1 loglevel=3 rdinit=/init" </dev/null |
  tee "$work/console.log" || status=$?
echo "virtual machine ran $(($(date +%s) - start)) s (exit $status)"
[[ $status -eq 124 ]] && { echo "FAIL: the virtual machine timed out"; exit 1; }

for label in "${expects[@]}"; do
  grep -q "LUMIFLIC-VM $label: PASS" "$work/console.log" ||
    { echo "FAIL: probe run '$label' did not pass"; exit 1; }
done
echo "PASS"
