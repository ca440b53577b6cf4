#!/usr/bin/env bash
# Runs a command inside a private PipeWire session: its own runtime, home and
# configuration folders, its own session bus, a PipeWire daemon and WirePlumber.
# Everything started here is ended by its process id when the command ends; the
# command's exit status is the script's.
#   pipewire-session.sh [--portal yes|no|ask] COMMAND [ARGS...]
# --portal also runs the desktop portal (xdg-desktop-portal with its GTK backend,
# which needs the X display in DISPLAY) with the camera permission of programs
# outside a sandbox stored as given, so that no dialog asks.
set -uo pipefail

portal=
if [[ ${1:-} == --portal ]]; then
  portal=$2
  shift 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumiflic-pw.XXXXXX")
pids=()
finish() {
  local pid alive
  # The clients first, the bus last; then whatever has not gone in 2.5 s is killed.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  for _ in $(seq 50); do
    alive=0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    ((alive)) || break
    sleep 0.05
  done
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 143' TERM INT

export XDG_RUNTIME_DIR=$scratch/run HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config \
  XDG_DATA_HOME=$scratch/data XDG_STATE_HOME=$scratch/state XDG_CACHE_HOME=$scratch/cache
mkdir -p "$XDG_RUNTIME_DIR" "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" \
  "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
# No daemon of the surrounding desktop may be reached.
unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR PULSE_SERVER
export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
# The portal offers its Camera interface only with an access backend, which GTK's
# gives on a GNOME desktop; services the bus starts inherit this environment.
[[ -n $portal ]] && export XDG_CURRENT_DESKTOP=GNOME GTK_USE_PORTAL=0

bus_pid=$(dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --fork --print-pid \
  --nopidfile) || { echo "pipewire-session: dbus-daemon did not start" >&2; exit 1; }
pids+=("$bus_pid")

log=$scratch/daemons.log
pipewire >>"$log" 2>&1 &
pids+=($!)
# For measurements of the daemon's own share.
export LUMIFLIC_SESSION_PIPEWIRE_PID=$!
for _ in $(seq 100); do [[ -S $XDG_RUNTIME_DIR/pipewire-0 ]] && break; sleep 0.05; done
wireplumber >>"$log" 2>&1 &
pids+=($!)
# Ready when WirePlumber has published its default-node metadata: its policy runs.
ready=0
for _ in $(seq 200); do
  if pw-cli ls Metadata 2>/dev/null | grep -q '"default"'; then ready=1; break; fi
  sleep 0.05
done
if ((!ready)); then
  echo "pipewire-session: the session did not come up:" >&2
  cat "$log" >&2
  exit 1
fi

# The process of a bus name, so that what the bus started is ended too.
bus_pid_of() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID "$1" 2>/dev/null |
    sed -n 's/^(uint32 \([0-9]*\),)$/\1/p'
}
if [[ -n $portal ]]; then
  store=(--dest org.freedesktop.impl.portal.PermissionStore
    --object-path /org/freedesktop/impl/portal/PermissionStore)
  if ! gdbus call --session "${store[@]}" \
    --method org.freedesktop.impl.portal.PermissionStore.SetPermission \
    devices true camera '""' "['$portal']" >/dev/null; then
    echo "pipewire-session: the permission store did not answer" >&2
    exit 1
  fi
  pids+=($(bus_pid_of org.freedesktop.impl.portal.PermissionStore))
  camera=0
  for _ in $(seq 100); do
    if gdbus introspect --session --dest org.freedesktop.portal.Desktop \
      --object-path /org/freedesktop/portal/desktop 2>/dev/null |
      grep -q 'interface org.freedesktop.portal.Camera'; then
      camera=1
      break
    fi
    sleep 0.1
  done
  for name in org.freedesktop.portal.Desktop org.freedesktop.impl.portal.desktop.gtk \
    org.freedesktop.portal.Documents; do
    pid=$(bus_pid_of "$name")
    [[ -n $pid ]] && pids+=("$pid")
  done
  if ((!camera)); then
    echo "pipewire-session: the portal offers no Camera interface (is DISPLAY an X server?)" >&2
    exit 1
  fi
fi

"$@"
status=$?
if ((status != 0)) && [[ -s $log ]]; then
  echo "pipewire-session: daemon messages:" >&2
  tail -n 40 "$log" >&2
fi
exit "$status"
