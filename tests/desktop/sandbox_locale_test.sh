#!/usr/bin/env bash
# The private desktop has a UTF-8 locale whatever the caller's. Started here
# from the C locale (a bare Debian root sets no LANG), the program must still
# give its windows a WM_NAME that xdotool finds by their Chinese names, as the
# desktop tests find captions and message boxes: under the C locale GTK cannot
# write such a name in the locale's encoding and leaves WM_NAME out.
#
#   sandbox_locale_test.sh TELVORO
#
# Offline (no route out), the program's first window is the "无网络：" box.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [[ ${1:-} != --inside ]]; then
  (($# == 1)) || { echo "usage: $0 TELVORO" >&2; exit 2; }
  exec env -u LANG -u LANGUAGE LC_ALL=C "$here/sandbox.sh" -- "$0" --inside "$1"
fi
telvoro=$2

"$telvoro" >"$SANDBOX_DIR/telvoro.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT
id=""
for _ in $(seq 300); do
  id=$(xdotool search --onlyvisible --name '^无网络：$' 2>/dev/null | head -n1) || true
  [[ -n $id ]] && break
  sleep 0.1
done
if [[ -z $id ]]; then
  echo "FAIL: no window named 无网络： under LC_ALL=${LC_ALL:-} LANG=${LANG:-}; telvoro printed:"
  cat "$SANDBOX_DIR/telvoro.log"
  exit 1
fi
echo "ok   the 无网络： box is found by its name under LC_ALL=$LC_ALL"
