#!/bin/sh
# The settings application started on an X display without a session bus
# address (as from some desktops' menus) leaves nothing running once it has
# ended: no dbus-launch, no bus of its own. It runs against a simulated
# machine on a virtual X server of its own; every process that carries this
# run's mark in its environment is one it started.
#
#   tests/process/app/no_launched_bus.sh NIGHTFOLD_SIM
set -u
sim="$1"
for tool in Xvfb; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "no_launched_bus: $tool is missing (make deps installs it)" >&2
        exit 1
    fi
done
work=$(mktemp -d)
server=""
finish() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT INT TERM

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
server=$!
tries=0
until [ -s "$work/display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ] || ! kill -0 "$server" 2>/dev/null; then
        echo "no_launched_bus: Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.1
done

mark="nightfold-bus-check-$$-$(date +%s)"
mkdir -m 700 "$work/runtime"
"$sim" init "$work/machine" >/dev/null || exit 1
env -u DBUS_SESSION_BUS_ADDRESS DISPLAY=":$(head -n 1 "$work/display")" XDG_RUNTIME_DIR="$work/runtime" \
    NIGHTFOLD_BUS_CHECK="$mark" QT_QPA_PLATFORM=xcb "$sim" gui "$work/machine" >"$work/said" 2>&1 &
app=$!
sleep 5
if ! kill -0 "$app" 2>/dev/null; then
    echo "no_launched_bus: the application ended early:" >&2
    cat "$work/said" >&2
    exit 1
fi
kill "$app"
wait "$app" 2>/dev/null
sleep 0.5

left=0
for environ in /proc/[0-9]*/environ; do
    if { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qx "NIGHTFOLD_BUS_CHECK=$mark"; then
        pid=${environ#/proc/}
        pid=${pid%/environ}
        echo "no_launched_bus: still running after the application ended: $(tr '\0' ' ' </proc/"$pid"/cmdline 2>/dev/null)" >&2
        kill "$pid" 2>/dev/null
        left=1
    fi
done
exit "$left"
