#!/usr/bin/env bash
# Runs a command inside a private PipeWire session: its own runtime, home and
# configuration folders, its own session bus, a PipeWire daemon and WirePlumber.
# Everything started here is ended by its process id when the command ends; the
# command's exit status is the script's.
#   pipewire-session.sh COMMAND [ARGS...]
set -uo pipefail

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumiflic-pw.XXXXXX")
pids=()
finish() {
  local pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$pid" 2>/dev/null
  done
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

bus_pid=$(dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --fork --print-pid \
  --nopidfile) || { echo "pipewire-session: dbus-daemon did not start" >&2; exit 1; }
pids+=("$bus_pid")

log=$scratch/daemons.log
pipewire >>"$log" 2>&1 &
pids+=($!)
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

"$@"
status=$?
if ((status != 0)) && [[ -s $log ]]; then
  echo "pipewire-session: daemon messages:" >&2
  tail -n 40 "$log" >&2
fi
exit "$status"
