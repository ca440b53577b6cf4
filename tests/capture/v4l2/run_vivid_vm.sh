#!/usr/bin/env bash
# Boots a virtual machine with the distribution's kernel, loads vivid (the kernel's
# virtual camera) and runs the driver probe in it, through libv4l2 and then straight
# on the kernel. Exits 77 (skipped) when the machine cannot be had.
# Usage: run_vivid_vm.sh <static probe program> <work directory>
set -euo pipefail

skip() {
  echo "SKIP: $*"
  exit 77
}

probe=${1:-}
work=${2:-}
[[ -n "$probe" && -x "$probe" ]] || skip "no statically linked probe program (static libv4l2 missing?)"
[[ -n "$work" ]] || { echo "usage: $0 <probe> <work dir>" >&2; exit 2; }

qemu=$(command -v qemu-system-x86_64) || skip "qemu-system-x86_64 is not installed (qemu-system-x86)"
command -v cpio >/dev/null || skip "cpio is not installed"
busybox=""
for b in /bin/busybox /usr/bin/busybox; do
  if [[ -x "$b" ]] && ! ldd "$b" >/dev/null 2>&1; then busybox=$b; break; fi
done
[[ -n "$busybox" ]] || skip "no statically linked busybox (busybox-static)"

# The newest installed kernel whose modules include vivid.
kernel="" modules=""
for vmlinuz in $(ls -1v /boot/vmlinuz-* 2>/dev/null | sort -rV); do
  ver=${vmlinuz#/boot/vmlinuz-}
  dir=/lib/modules/$ver
  if [[ -r "$vmlinuz" && -r "$dir/modules.dep" ]] &&
     grep -q '/vivid\.ko[.a-z]*:' "$dir/modules.dep"; then
    kernel=$vmlinuz modules=$dir
    break
  fi
done
[[ -n "$kernel" ]] || skip "no readable kernel image with the vivid module (linux-image-amd64)"

rm -rf "$work"
root=$work/root
mkdir -p "$root"/{bin,dev,proc,sys,lib/modules}
cp "$busybox" "$root/bin/busybox"
cp "$probe" "$root/bin/probe"

# vivid and what it needs, in loading order (modules.dep lists the needs, last first).
line=$(grep '/vivid\.ko[.a-z]*:' "$modules/modules.dep")
needs=(${line#*:})
order=()
for ((i = ${#needs[@]} - 1; i >= 0; i--)); do order+=("${needs[i]}"); done
order+=("${line%%:*}")
: >"$root/modules.order"
for m in "${order[@]}"; do
  name=$(basename "$m")
  case "$name" in
    *.ko.xz) xz -dc "$modules/$m" >"$root/lib/modules/${name%.xz}"; name=${name%.xz} ;;
    *.ko.zst) zstd -qdc "$modules/$m" >"$root/lib/modules/${name%.zst}"; name=${name%.zst} ;;
    *.ko.gz) gzip -dc "$modules/$m" >"$root/lib/modules/${name%.gz}"; name=${name%.gz} ;;
    *) cp "$modules/$m" "$root/lib/modules/$name" ;;
  esac
  echo "$name" >>"$root/modules.order"
done

cat >"$root/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
load() { for m in $(cat /modules.order); do insmod /lib/modules/$m || echo "insmod $m failed"; done; }
load
echo "LUMIFLIC-VM booted after $(cut -d' ' -f1 /proc/uptime) s"
ls /dev | grep -E '^(video|v4l)' | tr '\n' ' '; echo
/bin/probe libv4l2
# The disconnect is for good: a fresh vivid for the run without libv4l2.
rmmod vivid && insmod /lib/modules/vivid.ko && /bin/probe kernel
echo "LUMIFLIC-VM done after $(cut -d' ' -f1 /proc/uptime) s"
poweroff -f
INIT
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) >"$work/initramfs.cpio"

echo "kernel $kernel, modules ${order[*]##*/}"
start=$(date +%s)
status=0
# TCG: hardware acceleration is not to be relied on where this runs.
timeout 300 "$qemu" -accel tcg -m 512 -smp 1 -display none -monitor none -serial stdio \
  -no-reboot -nic none -kernel "$kernel" -initrd "$work/initramfs.cpio" \
  -append "console=ttyS0 panic=-1 loglevel=3 rdinit=/init" </dev/null \
  | tee "$work/console.log" || status=$?
echo "virtual machine ran $(($(date +%s) - start)) s (exit $status)"
[[ $status -eq 124 ]] && { echo "FAIL: the virtual machine timed out"; exit 1; }

for run in libv4l2 kernel; do
  grep -q "LUMIFLIC-VM $run: PASS" "$work/console.log" || { echo "FAIL: probe run '$run' did not pass"; exit 1; }
done
echo "PASS"
