#!/bin/sh
# Runs a program on a virtual X server of its own under a real window manager
# (Xvfb and openbox), for what only a window manager shows: window frames,
# and where windows end up once it has placed them. Missing either is a
# failure, never a skip ("make deps" installs them).
#
#   tests/gui/wm/with_window_manager.sh PROGRAM [ARGUMENTS...]
set -u
for tool in Xvfb openbox xprop; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "with_window_manager: $tool is missing (make deps installs it)" >&2
        exit 1
    fi
done

server=""
manager=""
displays=""
said=""
finish() {
    [ -n "$manager" ] && kill "$manager" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null
    wait 2>/dev/null
    manager=""
    server=""
    rm -f "$displays" "$said"
}
trap finish EXIT INT TERM

# The server picks a free display and names it once it is ready.
displays=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displays" >/dev/null 2>&1 &
server=$!
tries=0
until [ -s "$displays" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ] || ! kill -0 "$server" 2>/dev/null; then
        echo "with_window_manager: Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.1
done
export DISPLAY=":$(head -n 1 "$displays")"

said=$(mktemp)
openbox --sm-disable >"$said" 2>&1 &
manager=$!
tries=0
# Its work area is the last thing it announces before it takes windows in.
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" \
    && xprop -root _NET_WORKAREA 2>/dev/null | grep -q "="; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ] || ! kill -0 "$manager" 2>/dev/null; then
        echo "with_window_manager: openbox did not start on $DISPLAY:" >&2
        cat "$said" >&2
        exit 1
    fi
    sleep 0.1
done

sleep 0.5
QT_QPA_PLATFORM=xcb "$@"
status=$?
finish
trap - EXIT
exit "$status"
