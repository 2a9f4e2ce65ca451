"""What a person does on the guest's desktop, and what the test reads back.
Every wait is bounded; the guest runs programs 20-40 times slower than a
normal machine, so the bounds are generous."""
import re
import shlex
import time

UIDS = {"mum": 1000, "kid": 1001}
AGENT = "/var/lib/nightfold/StartupItems/NightfoldStartup/NightfoldAgent"


def as_user(user, command):
    """A shell command run as user inside the user's desktop session's environment."""
    uid = UIDS[user]
    return ("runuser -u %s -- env DISPLAY=:0 XAUTHORITY=/home/%s/.Xauthority XDG_RUNTIME_DIR=/run/user/%d "
            "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/%d/bus %s" % (user, user, uid, uid, command))


FRONT = r"""
s=$(loginctl show-seat seat0 -p ActiveSession --value)
[ -n "$s" ] || exit 1
loginctl show-session "$s" -p Name -p Class -p Type -p State
"""


def front(guest):
    """'NAME CLASS TYPE STATE' of seat0's active session, or '' when there is none."""
    done = guest.ssh(FRONT, check=False, timeout=60)
    if done.returncode != 0:
        return ""
    values = dict(line.split("=", 1) for line in done.stdout.splitlines() if "=" in line)
    return " ".join(values.get(key, "?") for key in ("Name", "Class", "Type", "State"))


def wait_front(guest, pattern, timeout):
    deadline = time.monotonic() + timeout
    seen = ""
    while time.monotonic() < deadline:
        seen = front(guest)
        if re.fullmatch(pattern, seen):
            return seen
        time.sleep(3)
    raise RuntimeError("seat0 never showed %r within %d s (last: %r)" % (pattern, timeout, seen))


def log_in_on_seat0(guest, user, timeout=240):
    """The display manager logs user in on seat0 (autologin), as after a restart of the machine's screen."""
    guest.ssh("sed -i 's/^autologin-user=.*/autologin-user=%s/' /etc/lightdm/lightdm.conf.d/50-nightfold-test.conf\n"
              "systemctl restart lightdm" % user)
    wait_front(guest, r"%s user x11 active" % user, timeout)
    # The session's own programs (notification daemon, polkit agent) come up after it.
    guest.wait_until(as_user(user, "dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
                             "org.freedesktop.DBus.GetNameOwner string:org.freedesktop.Notifications"), 120)


def log_in_on_text_console(guest, user, password, terminal=3):
    """Ctrl+Alt+F3 and a login at the console's prompt, typed on the guest's keyboard."""
    guest.press_keys(["ctrl-alt-f%d" % terminal])
    if guest.wait_until("pgrep -t tty%d -x agetty" % terminal, 120) is None:
        raise RuntimeError("no login prompt on tty%d" % terminal)
    time.sleep(3)
    guest.press_keys(list(user) + ["ret"])
    if guest.wait_until("pgrep -t tty%d -x login" % terminal, 60) is None:
        raise RuntimeError("no password prompt on tty%d" % terminal)
    time.sleep(3)
    guest.press_keys(list(password) + ["ret"])
    if guest.wait_until("loginctl list-sessions --no-legend | awk '$3 == \"%s\" && $5 == \"tty%d\"' | grep -q ." % (user, terminal), 120) is None:
        raise RuntimeError("%s's login on tty%d made no session" % (user, terminal))


def xdo(guest, user, arguments, timeout=60, check=True):
    return guest.ssh(as_user(user, "xdotool " + arguments), timeout=timeout, check=check)


def wait_window(guest, user, name, timeout):
    """The id of the first visible window whose title matches name."""
    out = guest.wait_until(as_user(user, "xdotool search --onlyvisible --name %s" % shlex.quote(name)), timeout)
    if out is None:
        raise RuntimeError("no window named %r within %d s" % (name, timeout))
    return out.split()[0]


def on_window(guest, user, name, action, timeout):
    """Runs the xdotool action ("{w}" for the window) on a visible window whose
    title matches name. A dialog's first window may be gone by the time it is
    acted on (the toolkit makes it again once it is placed): the search is
    made again until the action takes. Returns the window's id."""
    deadline = time.monotonic() + timeout
    failed = ""
    while True:
        found = xdo(guest, user, "search --onlyvisible --name %s" % shlex.quote(name), check=False).stdout.split()
        for window in reversed(found):
            done = xdo(guest, user, action.format(w=window), check=False)
            if done.returncode == 0:
                return window
            failed = done.stderr.strip()[-300:]
        if time.monotonic() >= deadline:
            raise RuntimeError("no window named %r took %r within %d s %s" % (name, action, timeout, failed))
        time.sleep(3)


def press_in_window(guest, user, name, key, timeout):
    """Brings the window forward and presses key on the keyboard, as a person
    does, until the window has gone."""
    deadline = time.monotonic() + timeout
    while True:
        on_window(guest, user, name, "windowactivate --sync {w}", max(10, deadline - time.monotonic()))
        xdo(guest, user, "key " + key)
        if guest.wait_until("! " + as_user(user, "xdotool search --onlyvisible --name %s" % shlex.quote(name)), 20) is not None:
            return
        if time.monotonic() >= deadline:
            raise RuntimeError("the window named %r stayed after %s" % (name, key))


def wait_settled(guest, user, window, timeout=90):
    """Waits until the window stands still: the window manager places it, then the application sizes it."""
    last, deadline = None, time.monotonic() + timeout
    while time.monotonic() < deadline:
        now = xdo(guest, user, "getwindowgeometry %s" % window, check=False).stdout
        if now and now == last:
            return
        last = now
        time.sleep(4)


def click(guest, user, window, x, y):
    xdo(guest, user, "windowactivate --sync %s mousemove --window %s %d %d click 1" % (window, window, x, y))


def set_clock(guest, when):
    guest.ssh("date -s %s >/dev/null" % shlex.quote(when))


def guest_now(guest):
    return float(guest.out("date +%s.%N"))


def wait_guest_time(guest, hhmmss, timeout):
    """Waits until the guest's clock reads at least hh:mm:ss of the current day."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if guest.out("date +%H:%M:%S").strip() >= hhmmss:
            return
        time.sleep(2)
    raise RuntimeError("the guest's clock never reached %s" % hhmmss)


# --- notifications ----------------------------------------------------------
def watch_notifications(guest, user):
    """Records every Notify call on user's session bus until the session ends."""
    guest.ssh("rm -f /root/notify-%s.log\n" % user
              + "setsid -f %s >/root/notify-%s.log 2>&1 </dev/null\n"
              % (as_user(user, "dbus-monitor --session \"type='method_call',interface='org.freedesktop.Notifications',member='Notify'\""), user)
              + "sleep 2")


def notifications(guest, user):
    """[(guest epoch seconds, summary, body)] of every notification sent to user so far."""
    text = guest.out("cat /root/notify-%s.log 2>/dev/null || true" % user)
    found = []
    for block in re.split(r"\n(?=method call )", text):
        head = re.match(r"method call time=(\d+\.\d+).*member=Notify", block)
        if not head:
            continue
        strings = re.findall(r'^\s+string "((?:[^"\\]|\\.)*)"', block, re.M)
        if len(strings) >= 4:
            found.append((float(head.group(1)), strings[2], strings[3]))
    return found


def clock_of(guest, epoch):
    return guest.out("date -d @%d +%%H:%%M:%%S" % int(epoch)).strip()


# --- the accounts -------------------------------------------------------------
def shadow_line(guest, user):
    return guest.out("grep '^%s:' /etc/shadow" % user).strip()


SESSIONS_OF = "loginctl list-sessions --no-legend | awk '$3 == \"%s\"' | wc -l"


def sessions_of(guest, user):
    return guest.out(SESSIONS_OF % user).strip()


def agent_log(guest):
    return guest.out("cat /var/log/nightfold.log 2>/dev/null || true")
