#!/usr/bin/env bash
# The C locale, as a bare Debian root has it (no LANG), on both sides:
# - the private desktop has a UTF-8 locale whatever its caller's: started here
#   from the C locale, its X tools still read the Chinese names of windows;
# - the program, started under LC_ALL=C on that desktop, still gives its
#   windows a WM_NAME that those tools find by their Chinese names, as window
#   lists and the desktop tests find captions and message boxes. Under the C
#   locale GTK cannot write such a name in the locale's encoding and leaves
#   WM_NAME out.
#
#   sandbox_locale_test.sh TELVORO
#
# Offline (no route out), the program's first window is the "无网络：" box.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [[ ${1:-} != --inside ]]; then
  (($# == 1)) || { echo "usage: $0 TELVORO" >&2; exit 2; }
  exec env -u LANG -u LANGUAGE -u LC_CTYPE LC_ALL=C "$here/sandbox.sh" -- "$0" --inside "$1"
fi
telvoro=$2
[[ $(locale charmap) == UTF-8 ]] || { echo "FAIL: the desktop's tools run under $(locale charmap), not UTF-8"; exit 1; }

env -u LANG -u LANGUAGE -u LC_CTYPE LC_ALL=C "$telvoro" >"$SANDBOX_DIR/telvoro.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT
id=""
for _ in $(seq 300); do
  id=$(xdotool search --onlyvisible --name '^无网络：$' 2>/dev/null | head -n1) || true
  [[ -n $id ]] && break
  sleep 0.1
done
if [[ -z $id ]]; then
  echo "FAIL: no window named 无网络： of the program under LC_ALL=C; its windows' names:"
  for window in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    xprop -id "$window" WM_NAME _NET_WM_NAME | sed 's/^/  /'
  done
  echo "telvoro printed:"
  cat "$SANDBOX_DIR/telvoro.log"
  exit 1
fi
echo "ok   the 无网络： box of the program under LC_ALL=C is found by its name"
