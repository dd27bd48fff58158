#!/usr/bin/env bash
# The start-up sequence and the F10/F11 hotkeys of the real program, on the
# private desktop of tests/desktop/sandbox.sh, with the notice page served
# from loopback.
#
#   sandbox.sh -- startup_hotkeys.sh SCENARIO TELVORO X_HELPER ARTIFACTS_DIR
#
# Scenarios:
#   online    caption with the count, always on top, F10 and F11 (Num Lock and
#             Caps Lock on, another window focused, MainWindow hidden)
#   f10-held  F10 held by another client: F11 still works, F10 does nothing
#   update    a newer title: Yes opens the download link, then the program ends
#   offline   no route out: the "无网络：" box, then exit code 0
#   notice-stalls  a notice server that takes each request and never answers:
#             the window answers meanwhile, each read is given up after the
#             shipped 10 s, and the start-up ends with the bare caption and
#             its hotkeys
#
# On a Wayland session (WAYLAND_DISPLAY set for the program; the display stays
# Xvfb, as XWayland would be), with tests/desktop/fake_portal.py as the desktop's
# GlobalShortcuts portal on the sandbox's private session bus:
#   portal-bound     the portal binds both keys: the grabs are let go, and its
#                    Activated acts while another window has the focus; Activated
#                    of another session, an unknown id, or Deactivated does nothing
#   portal-early     every Response comes before the method's reply: still bound
#   portal-known     a version-1 portal that lists both keys already: no second bind
#   portal-declined  the user declines: F10 and F11 by the X11 grabs
#   portal-absent    no portal on the bus: the X11 grabs; one that comes later
#                    is asked and binds
#   portal-dies      bound, then the portal's service ends: the grabs come back
#   portal-back      bound; the service ends (the grabs serve) and a new one
#                    starts: the program binds again, and its Activated acts
#   portal-changed   bound; ShortcutsChanged without toggle-frame gives F10 back
#                    to its grab, and with it again lets the grab go
#   x11-session      a portal on the bus, an X11 session: not one call to it
set -euo pipefail

scenario=$1 telvoro=$2 x_helper=$3 artifacts=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mkdir -p "$artifacts"
work=${SANDBOX_DIR:?run me inside tests/desktop/sandbox.sh}
python=/usr/bin/python3
[[ -x $python ]] || python=python3
notice_port=47803
link=http://127.0.0.1:$notice_port/telvoro-4.1.1.9.tar.gz

step() { echo "== $*"; }
shot() { import -window root "$artifacts/$scenario-$1.png" 2>/dev/null || true; }
fail() {
  echo "FAIL ($scenario): $*" >&2
  shot failure
  echo "--- telvoro log" >&2
  cat "$work/telvoro.log" >&2 2>/dev/null || true
  exit 1
}
# until SECONDS COMMAND...: true once the command succeeds, false when the time is up.
until_ok() {
  local end=$((SECONDS + $1))
  shift
  until "$@" 2>/dev/null; do
    ((SECONDS < end)) || return 1
    sleep 0.1
  done
}

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# --- the network: a route out for GIO's monitor, with nothing out there -----
online_network() {
  # sandbox.sh --online may have made one already.
  [[ -z $(ip route show default) ]] || return 0
  # A dummy link where the kernel has them, else a pair whose far end stays here.
  if ! ip link add d0 type dummy 2>/dev/null; then
    ip link add d0 type veth peer name d1
    ip link set d1 up
  fi
  ip addr add 192.0.2.2/24 dev d0
  ip link set d0 up
  ip route add default via 192.0.2.1
}

start_notice_server() {
  "$python" "$here/notice_server.py" --port "$notice_port" --page "$root/shell/notice/notice.html" \
    --log "$work/requests.log" --lifetime 240 "$@" >"$work/server.out" 2>&1 &
  pids+=($!)
  until_ok 10 grep -q ready "$work/server.out" || fail "notice server did not start"
}

telvoro_env=()
start_telvoro() {
  env ${telvoro_env[@]+"${telvoro_env[@]}"} "$telvoro" >"$work/telvoro.log" 2>&1 &
  telvoro_pid=$!
  pids+=("$telvoro_pid")
}

# The first window whose name matches, visible or not.
window_named() { xdotool search --name "$1" 2>/dev/null | head -n1; }
# The first visible window whose name matches, when there is one.
visible_window() {
  local id
  id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) || true
  [[ -n $id ]] && echo "$id"
}
# wait_window PATTERN [SECONDS]: the first visible window whose name matches,
# once there is one.
wait_window() { until_ok "${2:-30}" visible_window "$1"; }

# Ended: gone, or a zombie waiting for us.
telvoro_ended() { [[ ! $(ps -o stat= -p "$telvoro_pid" 2>/dev/null) =~ ^[^Z] ]]; }
# Waits for telvoro to end and puts its exit status into $status (fails when
# it is still running at the end of the time).
wait_exit() {
  until_ok "$1" telvoro_ended || return 1
  status=0
  wait "$telvoro_pid" || status=$?
}

# --- what the window looks like from outside ---------------------------------
extents() { xprop -id "$win" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' '; }
# Outer rectangle x,y,w,h: the client's place and size with the frame around it.
outer() {
  local info x y w h l r t b
  info=$(xwininfo -id "$win")
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/.*Width: *//p' <<<"$info")
  h=$(sed -n 's/.*Height: *//p' <<<"$info")
  IFS=, read -r l r t b <<<"$(extents)"
  echo "$((x - l)),$((y - t)),$((w + l + r)),$((h + t + b))"
}
frameless() { [[ $(extents) == 0,0,0,0 ]]; }
# Whether the window itself asks for no frame (its Motif hints' decorations
# are 0): written at once by the key's handler, before anything the program
# draws afterwards, where the frame's extents come later from the window
# manager.
asks_frameless() { xprop -id "$win" _MOTIF_WM_HINTS | grep -q '= 0x[0-9a-f]*, 0x[0-9a-f]*, 0x0,'; }
framed() { [[ $(extents) == "$framed_extents" ]]; }
# The outer rectangle is read in two queries (the client's place, then the
# frame's extents): while the window manager is still putting a frame on, the
# two can come from either side of it, so a place is waited for, not read once
# (and read anew each time: `until_ok 3 test "$(outer)" ...` would read it once).
at_place0() { [[ $(outer) == "$outer0" ]]; }
mapped() { xwininfo -id "$win" | grep -q 'Map State: IsViewable'; }
unmapped() { ! mapped; }
above() { xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
active_is() { [[ $(xdotool getactivewindow 2>/dev/null) == "$1" ]]; }

# The address bar as a picture: its label at the left end and its button at
# the right end (the address box between them changes with the focus).
bar_strip() {
  local width
  width=$(xwininfo -id "$win" | sed -n 's/.*Width: *//p')
  import -window "$win" -crop "${width}x40+0+0" +repage "$work/strip.png" 2>/dev/null
  convert "$work/strip.png" \( -clone 0 -crop "68x40+0+0" +repage \) \
    \( -clone 0 -crop "88x40+$((width - 88))+0" +repage \) -delete 0 +append "$1"
}
# Pixels that differ between two bar pictures.
strip_difference() {
  local d
  d=$(compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 | cut -d' ' -f1) || true
  echo "$(basename "$1") $d" >>"$artifacts/$scenario-bar-differences.txt"
  echo "$d"
}
bar_like() {
  bar_strip "$work/now.png"
  local d
  d=$(strip_difference "$1" "$work/now.png")
  ((${d%.*} < 40))
}
bar_unlike() {
  bar_strip "$work/now.png"
  local d
  d=$(strip_difference "$1" "$work/now.png")
  ((${d%.*} > 400))
}

press() { xdotool key "$@"; }

# The address box between the bar's label and button, as a picture.
box_strip() {
  local width
  width=$(xwininfo -id "$win" | sed -n 's/.*Width: *//p')
  import -window "$win" -crop "$((width - 68 - 88 - 16))x30+76+5" +repage "$1" 2>/dev/null
}
box_changed() {
  box_strip "$work/box-now.png"
  local d
  d=$(compare -metric AE -fuzz 10% "$1" "$work/box-now.png" null: 2>&1 | cut -d' ' -f1) || true
  ((${d%.*} > 100))
}
# A barrier behind everything the program was sent before: text typed into
# the address box is drawn only once every earlier key press has been
# handled, and so has every earlier signal of the portal once portal_ping
# has returned (a drawing waits for every pending event of the main loop).
# The text shows only while the bar is shown; it is taken away again.
typed_text_shows() {
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
  until_ok 5 active_is "$win" || fail "MainWindow is not active"
  xdotool mousemove --window "$win" 300 22 click 1
  xdotool key ctrl+a BackSpace
  box_strip "$work/box-before.png"
  xdotool type --delay 20 WWWWWWWWWW
  until_ok 5 box_changed "$work/box-before.png" || return 1
  xdotool key ctrl+a BackSpace
}

# F10 twice: frame off then on, the outer rectangle kept, on top and active kept.
check_f10() {
  local what=$1 active=$2
  press F10
  until_ok 5 frameless || fail "F10 ($what) left the frame: $(extents)"
  until_ok 3 at_place0 || fail "F10 ($what) moved the window: $(outer), was $outer0"
  above || fail "F10 ($what) lost always on top"
  active_is "$active" || fail "F10 ($what) changed the active window"
  shot "f10-$what-frameless"
  press F10
  until_ok 5 framed || fail "second F10 ($what) gave no frame: $(extents)"
  until_ok 3 at_place0 || fail "second F10 ($what) moved the window: $(outer), was $outer0"
  above || fail "second F10 ($what) lost always on top"
  active_is "$active" || fail "second F10 ($what) changed the active window"
}

# F11 twice: bar hidden, then shown as before.
check_f11() {
  local what=$1
  press F11
  until_ok 5 bar_unlike "$work/bar-shown.png" || fail "F11 ($what) did not hide the bar"
  shot "f11-$what-hidden"
  press F11
  until_ok 5 bar_like "$work/bar-shown.png" || fail "second F11 ($what) did not show the bar"
}


# --- the desktop's portal ------------------------------------------------------
portal_log=$work/portal.log
start_portal() {
  "$python" "$here/fake_portal.py" --mode "$1" --log "$portal_log" --lifetime 240 >"$work/portal.out" 2>&1 &
  portal_pid=$!
  pids+=("$portal_pid")
  until_ok 10 grep -q ready "$work/portal.out" || fail "the fake portal did not start: $(cat "$work/portal.out")"
}
stop_portal() {
  kill "$portal_pid"
  wait "$portal_pid" 2>/dev/null || true
}
portal_send() { "$python" "$here/fake_portal.py" --control "$@" || fail "could not reach the fake portal"; }
# Free: another client can grab the key in every lock state (and gives it back at once).
key_free() { [[ $("$x_helper" grab "$1" all 0) == grabbed ]]; }
key_held() { [[ $("$x_helper" grab "$1" all 0) == refused ]]; }
portal_called() { grep -q "\"call\": \"$1\"" "$portal_log" 2>/dev/null; }
portal_responded() { grep -q "\"response\": $1" "$portal_log" 2>/dev/null; }
# Once it returns, the program's bus connection has read every signal the
# portal sent before (they are then waiting for the main loop, at the latest);
# with --direct, every message the bus had for it, such as the news that the
# portal has gone.
portal_ping() {
  "$python" "$here/fake_portal.py" --ping "$(portal_caller)" "$@" || fail "could not ping the program"
}
# The program's unique name on the bus, as the portal logged its first call.
portal_caller() {
  "$python" -c 'import json, sys; print(json.loads(open(sys.argv[1]).readline())["sender"])' "$portal_log" ||
    fail "no caller in the portal's log"
}
# Another client of the bus sends the portal's signal, as the portal would,
# to the program (or with --to-all, to all); once it returns, the program has
# read it.
portal_forge() {
  "$python" "$here/fake_portal.py" --forge "$1" "$2" "$(portal_caller)" "${@:3}" || fail "could not forge $1 $2"
}
# The program has handled what the portal (or the bus) told it before: only
# then may another client try the keys, since its try could take a key that
# the program is grabbing at that moment.
handled() {
  portal_ping "$@"
  typed_text_shows || fail "the typed text did not show"
}

# The program up on a Wayland session (or not), the window's looks recorded.
wayland_up() {
  online_network
  start_notice_server
  if [[ $1 == wayland ]]; then
    telvoro_env=(WAYLAND_DISPLAY=wayland-telvoro-test XDG_SESSION_TYPE=wayland)
  else
    telvoro_env=(XDG_SESSION_TYPE=x11)
  fi
  start_telvoro
  main_window_up
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
  until_ok 5 active_is "$win" || fail "MainWindow is not active"
  framed_extents=$(extents)
  outer0=$(outer)
  bar_strip "$work/bar-shown.png"
}

# One other window, made once: a second one of the same name, newly mapped,
# could take the focus from the one activated here.
other=""
other_window() {
  if [[ -z $other ]]; then
    xmessage -geometry 300x80+20+20 -title other-window "another program" &
    pids+=($!)
    other=$(wait_window '^other-window$' 10) || fail "no other window"
  fi
  xdotool windowactivate --sync "$other" >/dev/null 2>&1 || true
  until_ok 5 active_is "$other" || fail "the other window did not get the focus (active: $(xdotool getactivewindow))"
}

# What the program asked of the portal: the application id first, then the
# version, a session, and the two shortcuts over our window.
check_portal_calls() {
  "$python" - "$portal_log" "$win" "$1" <<'PY' || fail "portal calls: $(cat "$portal_log")"
import json, sys
log, window, expected = sys.argv[1], int(sys.argv[2]), sys.argv[3].split(",")
calls = [c for c in map(json.loads, open(log, encoding="utf-8")) if "call" in c]
names = [c["call"] for c in calls]
assert names == expected, names
register = calls[0]
assert register["args"][0] == "io.github.telvoro.Telvoro", register
assert all(c["sender"] == register["sender"] for c in calls), calls
prefix = register["sender"][1:].replace(".", "_")
for c in calls[2:]:
    token = c["args"][-1]["handle_token"]
    assert token and "/" not in token, c
binds = [c for c in calls if c["call"] == "BindShortcuts"]
for bind in binds:
    session, shortcuts, parent, _ = bind["args"]
    assert session.startswith("/org/freedesktop/portal/desktop/session/" + prefix + "/"), session
    assert parent == "x11:%x" % window, (parent, window)
    wanted = {"toggle-frame": ("F10", "边框"), "toggle-address-bar": ("F11", "地址栏")}
    assert sorted(i for i, _ in shortcuts) == sorted(wanted), shortcuts
    for i, properties in shortcuts:
        assert properties["preferred_trigger"] == wanted[i][0], properties
        assert wanted[i][1] in properties["description"], properties
PY
}

# Activated for our session toggles the frame and the bar while another window
# has the focus, and F10 and F11 by themselves do nothing any more.
check_activated() {
  other_window
  press F10
  press F11
  typed_text_shows || fail "F11 acted although the portal has the key"
  ! asks_frameless || fail "F10 acted although the portal has the key"
  other_window
  portal_send Activated toggle-frame
  until_ok 5 frameless || fail "Activated toggle-frame left the frame: $(extents)"
  until_ok 3 at_place0 || fail "Activated moved the window: $(outer), was $outer0"
  active_is "$other" || fail "Activated changed the active window"
  shot portal-frameless
  portal_send Activated toggle-frame
  until_ok 5 framed || fail "a second Activated toggle-frame gave no frame: $(extents)"
  portal_send Activated toggle-address-bar
  until_ok 5 bar_unlike "$work/bar-shown.png" || fail "Activated toggle-address-bar did not hide the bar"
  portal_send Activated toggle-address-bar
  until_ok 5 bar_like "$work/bar-shown.png" || fail "a second Activated toggle-address-bar did not show the bar"

  step "what is not ours does nothing"
  portal_send Activated toggle-frame /org/freedesktop/portal/desktop/session/1_99/other
  portal_send Activated toggle-address-bar /org/freedesktop/portal/desktop/session/1_99/other
  portal_send Activated toggle-something-else
  portal_send Deactivated toggle-frame
  portal_send Deactivated toggle-address-bar
  portal_ping
  typed_text_shows || fail "a signal not ours hid the bar"
  ! asks_frameless || fail "a signal not ours took the frame"

  step "the portal's signal sent by another client does nothing"
  portal_forge Activated toggle-address-bar
  portal_forge Activated toggle-frame --to-all
  typed_text_shows || fail "a forged Activated hid the bar"
  ! asks_frameless || fail "a forged Activated took the frame"
  # The portal's own still acts after them.
  portal_send Activated toggle-address-bar
  until_ok 5 bar_unlike "$work/bar-shown.png" || fail "Activated toggle-address-bar after a forged one did nothing"
  portal_send Activated toggle-address-bar
  until_ok 5 bar_like "$work/bar-shown.png" || fail "the bar did not come back after a forged Activated"
  kill -0 "$telvoro_pid" || fail "telvoro ended"
}

# "我 知 道 了" closes the tutorial window. The click reaches the program behind
# every key pressed before it, on the same X connection; a key's handler is
# queued as its event is read and runs before the next event is handled, so
# the click's release, which brings MainWindow back, comes after them all.
close_tutorial() {
  xdotool windowactivate --sync "$tutorial" >/dev/null 2>&1 || true
  xdotool mousemove --window "$tutorial" 80 315 click 1
}

# F10 and F11 by the X11 grabs while another window has the focus.
check_grabs() {
  other_window
  check_f10 "$1" "$other"
  check_f11 "$1"
}

# --- the scenarios -------------------------------------------------------------
main_window_up() {
  win=$(wait_window '^Telvoro 使用人数' 60) || fail "no captioned MainWindow"
  until_ok 10 mapped || fail "MainWindow not mapped"
  # Registration is the sequence's last step, in the handler that wrote the
  # caption: once the window has answered a ping, that handler has returned.
  "$x_helper" ping "$win" 5000 >/dev/null || fail "MainWindow did not answer after its start-up"
}

case $scenario in
  online)
    online_network
    start_notice_server
    start_telvoro
    main_window_up
    shot started
    step "caption, always on top, the notice page's reads"
    [[ $(xdotool getwindowname "$win") == "Telvoro 使用人数1024" ]] ||
      fail "caption is '$(xdotool getwindowname "$win")'"
    above || fail "no _NET_WM_STATE_ABOVE: $(xprop -id "$win" _NET_WM_STATE)"
    reads=$(grep -c 'UA=Telvoro/' "$work/requests.log" || true)
    [[ $reads == 2 ]] || fail "expected 2 reads of the notice page, got $reads: $(cat "$work/requests.log")"
    until_ok 20 grep -v 'UA=Telvoro/' "$work/requests.log" >/dev/null ||
      fail "the hidden browser never visited the notice page"
    xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
    until_ok 5 active_is "$win" || fail "MainWindow is not active"
    framed_extents=$(extents)
    [[ $framed_extents != 0,0,0,0 && -n $framed_extents ]] || fail "no frame at start: '$framed_extents'"
    outer0=$(outer)
    bar_strip "$work/bar-shown.png"
    cp "$work/bar-shown.png" "$artifacts/$scenario-bar-shown.png"

    step "F10 and F11"
    check_f10 plain "$win"
    check_f11 plain

    step "F10 and F11 with Num Lock, Caps Lock, both"
    for locks in num caps both; do
      "$x_helper" locks "$locks" >/dev/null || fail "could not lock $locks"
      check_f10 "locks-$locks" "$win"
      check_f11 "locks-$locks"
    done
    "$x_helper" locks none >/dev/null

    step "F10 and F11 while another window has the focus"
    xmessage -geometry 300x80+20+20 -title other-window "another program" &
    pids+=($!)
    other=$(wait_window '^other-window$' 10) || fail "no other window"
    xdotool windowactivate --sync "$other" >/dev/null 2>&1 || true
    until_ok 5 active_is "$other" || fail "the other window did not get the focus"
    check_f10 other-focused "$other"
    check_f11 other-focused
    kill "${pids[-1]}" 2>/dev/null || true

    step "F10 and F11 while MainWindow is hidden"
    xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
    # The frameless look of the bar, for the comparison after the window is back.
    press F10
    until_ok 5 frameless || fail "F10 left the frame"
    sleep 0.3
    bar_strip "$work/bar-shown-frameless.png"
    press F10
    until_ok 5 framed || fail "F10 gave no frame"
    # An empty address box: Enter brings up the tutorial window and hides MainWindow.
    xdotool mousemove --window "$win" 300 22 click 1
    press Return
    tutorial=$(wait_window '^图文教程$' 20) || fail "no tutorial window"
    until_ok 5 unmapped || fail "MainWindow still shown"
    # Three presses: each one shows the bar of a hidden window, where a flip
    # of the bar's own flag would leave it hidden after an odd count.
    press F10
    press F11
    press F11
    press F11
    shot hidden-main-window
    close_tutorial
    until_ok 10 mapped || fail "MainWindow did not come back"
    sleep 0.5
    shot back-from-tutorial
    frameless || fail "MainWindow came back with a frame: $(extents)"
    until_ok 3 at_place0 || fail "MainWindow came back at $(outer), was $outer0"
    until_ok 5 bar_like "$work/bar-shown-frameless.png" || fail "the bar is not shown after F11 while hidden"
    press F10
    until_ok 5 framed || fail "F10 after the tutorial gave no frame"
    until_ok 3 at_place0 || fail "F10 after the tutorial moved the window: $(outer), was $outer0"

    step "F11 while MainWindow is hidden, the bar hidden before"
    press F11
    until_ok 5 bar_unlike "$work/bar-shown.png" || fail "F11 did not hide the bar"
    # The bar hides the address box with it: a later start hands over a word,
    # which names no host and so brings up the tutorial window.
    "$telvoro" tutorial >"$work/second-start.log" 2>&1 || fail "the second start: $(cat "$work/second-start.log")"
    tutorial=$(wait_window '^图文教程$' 20) || fail "no tutorial window for the handed word"
    until_ok 5 unmapped || fail "MainWindow still shown"
    press F11
    close_tutorial
    until_ok 10 mapped || fail "MainWindow did not come back"
    until_ok 5 bar_like "$work/bar-shown.png" || fail "one F11 while hidden did not show the hidden bar"
    shot back-from-handed-word
    kill -0 "$telvoro_pid" || fail "telvoro ended"
    ;;

  f10-held)
    online_network
    start_notice_server
    "$x_helper" grab F10 all 120 >"$work/other.out" &
    pids+=($!)
    until_ok 10 grep -q grabbed "$work/other.out" || fail "the other client could not grab F10"
    start_telvoro
    main_window_up
    xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
    framed_extents=$(extents)
    outer0=$(outer)
    bar_strip "$work/bar-shown.png"
    step "F10 belongs to the other client"
    press F10
    until_ok 5 grep -q pressed "$work/other.out" || fail "the other client did not get F10"
    step "F11 works"
    # F11 comes after F10: once it has hidden the bar, an F10 that had reached
    # the program would have asked for the frame to go.
    press F11
    until_ok 5 bar_unlike "$work/bar-shown.png" || fail "F11 (f10-held) did not hide the bar"
    ! asks_frameless || fail "F10 took the frame although another client holds it"
    framed || fail "F10 took the frame although another client holds it: $(extents)"
    press F11
    until_ok 5 bar_like "$work/bar-shown.png" || fail "second F11 (f10-held) did not show the bar"
    shot f10-held
    ;;

  update)
    online_network
    start_notice_server --title 4119 --link "$link"
    # The desktop's default handler of web addresses: a recorder.
    cat >"$work/record-open" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$work/opened"
EOF
    chmod +x "$work/record-open"
    mkdir -p "$XDG_DATA_HOME/applications"
    cat >"$XDG_DATA_HOME/applications/telvoro-test-recorder.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Recorder
Exec=$work/record-open %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
NoDisplay=true
EOF
    cat >"$XDG_CONFIG_HOME/mimeapps.list" <<EOF
[Default Applications]
x-scheme-handler/http=telvoro-test-recorder.desktop
x-scheme-handler/https=telvoro-test-recorder.desktop
EOF
    start_telvoro
    box=$(wait_window '^Kessan提示：$' 60) || fail "no update box"
    sleep 0.5
    shot update-box
    xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
    press Return
    wait_exit 30 || fail "telvoro still runs after Yes"
    [[ $status == 0 ]] || fail "exit status $status"
    until_ok 10 test -s "$work/opened" || fail "nothing was opened"
    [[ $(cat "$work/opened") == "$link" ]] || fail "opened '$(cat "$work/opened")'"
    reads=$(grep -c 'UA=Telvoro/' "$work/requests.log" || true)
    [[ $reads == 3 ]] || fail "expected 3 reads of the notice page, got $reads"
    ;;

  offline)
    start_notice_server
    start_telvoro
    box=$(wait_window '^无网络：$' 60) || fail "no 无网络： box"
    sleep 0.5
    shot offline-box
    [[ -z $(window_named '^Telvoro 使用人数') ]] || fail "the caption changed while offline"
    xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
    press Return
    wait_exit 20 || fail "telvoro still runs after OK"
    [[ $status == 0 ]] || fail "exit status $status"
    [[ ! -s $work/requests.log ]] || fail "the notice page was read while offline: $(cat "$work/requests.log")"
    ;;

  notice-stalls)
    reads_at_least() { (($(grep -c 'UA=Telvoro/' "$work/requests.log") >= $1)); }
    online_network
    start_notice_server --stall
    start_telvoro
    # The form's caption, until the start-up has a count.
    win=$(wait_window '^Telvoro$' 60) || fail "no MainWindow"
    for read in 1 2; do
      until_ok 30 reads_at_least $read ||
        fail "no read $read of the notice page: $(cat "$work/requests.log")"
      step "the window answers during read $read"
      answer=$("$x_helper" ping "$win" 3000) || fail "MainWindow did not answer during read $read: $answer"
      echo "$answer"
    done
    step "each read given up after the shipped 10 s, then the bare caption"
    main_window_up
    [[ $(xdotool getwindowname "$win") == "Telvoro 使用人数" ]] || fail "caption is '$(xdotool getwindowname "$win")'"
    took=$(sed -n 's|.*UA=Telvoro/.* AT=||p' "$work/requests.log" | awk 'NR == 1 { first = $1 } NR == 2 { print $1 - first }')
    echo "from the first read to the second: $took s"
    awk -v t="$took" 'BEGIN { exit !(t >= 9 && t < 25) }' || fail "the first read took $took s, not the shipped 10 s"
    [[ -z $(window_named '^Kessan提示：$') ]] || fail "an update box for a page that never came"
    step "the hotkeys work after it"
    xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
    until_ok 5 active_is "$win" || fail "MainWindow is not active"
    bar_strip "$work/bar-shown.png"
    check_f11 notice-stalls
    ;;

  portal-bound | portal-early | portal-known)
    mode=${scenario#portal-}
    [[ $mode == bound ]] && mode=bind
    start_portal "$mode"
    wayland_up wayland
    step "the portal binds; the grabs are let go"
    until_ok 30 key_free F10 || fail "F10 is still grabbed: $(cat "$portal_log" 2>/dev/null)"
    until_ok 10 key_free F11 || fail "F11 is still grabbed"
    if [[ $mode == known ]]; then
      check_portal_calls Register,Get,CreateSession,ListShortcuts
    else
      check_portal_calls Register,Get,CreateSession,BindShortcuts
    fi
    [[ $(xprop -id "$win" WM_CLASS) == *'"Telvoro"'* ]] || fail "WM_CLASS $(xprop -id "$win" WM_CLASS)"
    step "Activated"
    check_activated
    ;;

  portal-declined)
    start_portal decline
    wayland_up wayland
    until_ok 30 portal_responded 1 || fail "the portal did not decline"
    # Behind the decline: once F11 has hidden the bar, the program has handled it.
    portal_ping
    press F11
    until_ok 5 bar_unlike "$work/bar-shown.png" || fail "F11 (declined) did not hide the bar"
    key_held F10 || fail "F10 was let go although the user declined"
    press F11
    until_ok 5 bar_like "$work/bar-shown.png" || fail "second F11 (declined) did not show the bar"
    check_grabs declined
    ;;

  portal-absent)
    wayland_up wayland
    check_grabs absent
    step "a portal that comes later"
    start_portal bind
    until_ok 30 key_free F10 || fail "F10 is still grabbed after the portal came: $(cat "$portal_log")"
    until_ok 10 key_free F11 || fail "F11 is still grabbed after the portal came"
    check_portal_calls Register,Get,CreateSession,BindShortcuts
    ;;

  portal-dies)
    start_portal bind
    wayland_up wayland
    until_ok 30 key_free F10 || fail "F10 is still grabbed"
    step "the portal's service ends"
    stop_portal
    handled --direct
    until_ok 10 key_held F10 || fail "F10 was not grabbed again"
    until_ok 10 key_held F11 || fail "F11 was not grabbed again"
    kill -0 "$telvoro_pid" || fail "telvoro ended with the portal"
    check_grabs portal-gone
    ;;

  portal-back)
    start_portal bind
    wayland_up wayland
    until_ok 30 key_free F10 || fail "F10 is still grabbed"
    until_ok 10 key_free F11 || fail "F11 is still grabbed"
    step "the portal's service ends: the grabs serve"
    stop_portal
    handled --direct
    until_ok 10 key_held F10 || fail "F10 was not grabbed again"
    until_ok 10 key_held F11 || fail "F11 was not grabbed again"
    check_grabs portal-gone
    step "a new service of the portal: bound again"
    mv "$portal_log" "$work/portal-first.log"
    start_portal bind
    until_ok 30 key_free F10 || fail "F10 is still grabbed after the portal came back: $(cat "$portal_log")"
    until_ok 10 key_free F11 || fail "F11 is still grabbed after the portal came back"
    check_portal_calls Register,Get,CreateSession,BindShortcuts
    step "the new session's Activated"
    check_activated
    ;;

  portal-changed)
    start_portal bind
    wayland_up wayland
    until_ok 30 key_free F10 || fail "F10 is still grabbed"
    until_ok 10 key_free F11 || fail "F11 is still grabbed"
    step "the user takes toggle-frame away: F10 by its grab, F11 still the portal's"
    portal_send ShortcutsChanged toggle-address-bar
    handled
    until_ok 10 key_held F10 || fail "F10 was not grabbed again"
    key_free F11 || fail "F11 was grabbed although the portal still has it"
    other_window
    check_f10 changed "$other"
    portal_send Activated toggle-address-bar
    until_ok 5 bar_unlike "$work/bar-shown.png" || fail "Activated toggle-address-bar did not hide the bar"
    portal_send Activated toggle-address-bar
    until_ok 5 bar_like "$work/bar-shown.png" || fail "a second Activated toggle-address-bar did not show the bar"
    step "and gives it back: the grab is let go, Activated acts"
    portal_send ShortcutsChanged toggle-frame,toggle-address-bar
    until_ok 10 key_free F10 || fail "F10 is still grabbed after ShortcutsChanged gave it back"
    check_activated
    ;;

  x11-session)
    start_portal bind
    wayland_up x11
    check_grabs x11
    [[ ! -s $portal_log ]] || fail "the portal was called on an X11 session: $(cat "$portal_log")"
    ;;

  *)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac
echo "PASS ($scenario)"
