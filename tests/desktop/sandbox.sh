#!/usr/bin/env bash
# Runs one command on a private desktop: its own network namespace with only
# loopback up (so ports never clash between runs and nothing reaches the
# internet), its own mount namespace with a private /tmp/.X11-unix (parallel
# runs may all get display :0 and must not share its socket), its own Xvfb
# display, openbox as window manager, a session D-Bus, and a private HOME and
# XDG directories.
#
#   tests/desktop/sandbox.sh [--screen WxHxD] [--online] [--hosts "NAME..."] -- command [args...]
#
# --online adds a default route into loopback: the system then looks connected
# (GIO's network monitor says so), yet every packet stays on this machine and
# an address outside 127.0.0.0/8 is refused at once.
# --hosts gives the private mount namespace an /etc/hosts of its own that sends
# the names (separated by blanks) to 127.0.0.1: a test serves a site's own
# host names on loopback.
#
# Inside the command: LC_ALL (C.UTF-8), DISPLAY, HOME, XDG_*_HOME, XDG_RUNTIME_DIR and
# DBUS_SESSION_BUS_ADDRESS point at the private desktop; SANDBOX_DIR is a
# scratch directory removed afterwards. The exit status is the command's.
set -euo pipefail

screen=1280x1024x24
online=()
hosts=()
while (($#)); do
  case $1 in
    --screen) screen=$2; shift 2 ;;
    --online) online=(--online); shift ;;
    --hosts) hosts=(--hosts "$2"); shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
(($#)) || { echo "usage: $0 [--screen WxHxD] [--online] [--hosts \"NAME...\"] -- command [args...]" >&2; exit 2; }

if [[ ${TELVORO_SANDBOX_INNER:-} != 1 ]]; then
  # A new network namespace needs root (or a user namespace that maps us to root).
  if [[ $(id -u) == 0 ]]; then
    exec env TELVORO_SANDBOX_INNER=1 unshare -n -m --propagation private -- "$0" --screen "$screen" "${online[@]}" "${hosts[@]}" -- "$@"
  else
    exec env TELVORO_SANDBOX_INNER=1 unshare -n -m -r --propagation private -- "$0" --screen "$screen" "${online[@]}" "${hosts[@]}" -- "$@"
  fi
fi

ip link set lo up
if ((${#online[@]})); then
  ip route add default dev lo
  ip -6 route add default dev lo 2>/dev/null || true
fi
mkdir -p /tmp/.X11-unix
mount -t tmpfs -o mode=1777 telvoro-x11 /tmp/.X11-unix

SANDBOX_DIR=$(mktemp -d "${TMPDIR:-/tmp}/telvoro-desktop.XXXXXX")
export SANDBOX_DIR
# A name outside the hosts file fails at once: the machine's name servers are
# out of reach here, and a lookup would wait on them for seconds.
echo "nameserver 127.0.0.1" >"$SANDBOX_DIR/resolv.conf"
mount --bind "$SANDBOX_DIR/resolv.conf" /etc/resolv.conf
if ((${#hosts[@]})); then
  printf '127.0.0.1 localhost %s\n::1 localhost\n' "${hosts[1]}" >"$SANDBOX_DIR/hosts"
  mount --bind "$SANDBOX_DIR/hosts" /etc/hosts
  # A lookup of IPv4 addresses alone (WebKit's, GLib's with its IPv4 flag)
  # asks for those the machine has, and 127.0.0.1 does not count: a second
  # address on loopback does.
  ip addr add 127.0.0.2/8 dev lo
fi
pids=()
cleanup() {
  local status=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$SANDBOX_DIR"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

export HOME=$SANDBOX_DIR/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$SANDBOX_DIR/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# No accessibility bus on a throwaway desktop.
export NO_AT_BRIDGE=1 GTK_A11Y=none
unset WAYLAND_DISPLAY XDG_SESSION_TYPE SESSION_MANAGER
# One locale whatever the machine's: the X tools read and match window names in
# the locale's encoding (under the C locale of a bare root xdotool sees the
# Chinese captions as question marks), and GTK's own words follow the language.
# C.UTF-8 is built into every Debian system. A test may still hand another
# locale to the program it starts.
export LC_ALL=C.UTF-8 LANGUAGE=
export GDK_BACKEND=x11

# Xvfb picks a free display and tells us its number.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 "$screen" -nolisten tcp -noreset >"$SANDBOX_DIR/xvfb.log" 2>&1 &
pids+=($!)
display=""
# A busy machine may take a while.
# A read that times out keeps what it got so far: the number may come in pieces.
for _ in $(seq 300); do
  part=""
  if read -r -t 0.1 -u "$displayfd" part; then display+=$part; [[ -n $display ]] && break; continue; fi
  display+=$part
  kill -0 "${pids[0]}" 2>/dev/null || { cat "$SANDBOX_DIR/xvfb.log" >&2; exit 1; }
done
[[ -n $display ]] || { echo "sandbox: Xvfb gave no display" >&2; cat "$SANDBOX_DIR/xvfb.log" >&2; exit 1; }
exec {displayfd}>&-
export DISPLAY=:$display

dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" >/dev/null 2>&1 &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus

openbox --sm-disable >"$SANDBOX_DIR/openbox.log" 2>&1 &
pids+=($!)
# Ready once openbox has announced itself on the root window, and the bus once
# it answers. A desktop without either is no place for the tests: they would
# fail for reasons of their own, or pass without what they meant to try.
# A busy machine may take a while.
wm_ready=""
for _ in $(seq 600); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then wm_ready=1; break; fi
  kill -0 "${pids[-1]}" 2>/dev/null || break
  sleep 0.05
done
[[ -n $wm_ready ]] || { echo "sandbox: openbox did not come up" >&2; cat "$SANDBOX_DIR/openbox.log" >&2; exit 1; }
bus_ready=""
for _ in $(seq 600); do
  if dbus-send --session --dest=org.freedesktop.DBus --print-reply / org.freedesktop.DBus.GetId >/dev/null 2>&1; then
    bus_ready=1
    break
  fi
  kill -0 "${pids[1]}" 2>/dev/null || break
  sleep 0.05
done
[[ -n $bus_ready ]] || { echo "sandbox: the session bus did not come up" >&2; exit 1; }

set +e
"$@"
status=$?
set -e
exit "$status"
