"""Mum at the desktop: she opens Nightfold, turns it on (a real polkit agent
asks for her password, which xdotool types), and sets a child's rules in the
window."""
import re
import time

import desktop_steps as s

PASSWORD = "mumpass"
WINDOW_LIMIT = 180     # seconds for a window to appear in the slow guest


def open_nightfold(guest):
    # Started by her user manager, as a desktop's launcher does; polkit finds
    # her seat0 session through it.
    guest.ssh(s.as_user("mum", "systemd-run --user --collect --quiet --unit=nightfold-app-%d /usr/bin/nightfold"
                        % int(time.time())))


def answer_password_prompt(guest):
    s.on_window(guest, "mum", "Authentication", "windowactivate --sync {w}", WINDOW_LIMIT)
    time.sleep(2)
    s.xdo(guest, "mum", "type --delay 150 %s" % PASSWORD)
    s.xdo(guest, "mum", "key Return")


def turn_on_nightfold(guest):
    open_nightfold(guest)
    status = s.wait_window(guest, "mum", "^Nightfold Status$", WINDOW_LIMIT)
    # The button, below the menu bar; a click the busy guest lost is made again.
    for _ in range(3):
        s.wait_settled(guest, "mum", status)
        s.click(guest, "mum", status, 150, 97 + MENU_BAR)
        if guest.wait_until(s.as_user("mum", "xdotool search --onlyvisible --name '^Authentication$'"), 90):
            break
    answer_password_prompt(guest)
    if guest.wait_until("crontab -l | grep -qF %s" % s.AGENT, WINDOW_LIMIT) is None:
        raise RuntimeError("no agent line in root's crontab after Turn On")


# Places in the main window, relative to its client area: the layout's
# content places below the menu bar (19 pixels with the guest's fonts).
MENU_BAR = 19
PADLOCK = (347, 28)
WEEKDAYS = (192, 84)
BETWEEN = (80, 200)
FROM_FIELD = (139, 233)
UNTIL_FIELD = (277, 233)


def _click(guest, window, place):
    s.click(guest, "mum", window, place[0], place[1] + MENU_BAR)


def _answer_prompt_if_asked(guest, timeout):
    """The padlock may ask again (the authorization kept is the agent's to judge)."""
    found = guest.wait_until(s.as_user("mum", "xdotool search --onlyvisible --name '^Authentication$'"), timeout)
    if found is not None:
        answer_password_prompt(guest)


def _height(guest, window):
    geometry = s.xdo(guest, "mum", "getwindowgeometry %s" % window).stdout
    return int(re.search(r"Geometry: \d+x(\d+)", geometry).group(1))


def _unlocked(guest, window):
    """Unlocked, the window shows the rule editor; locked, only the status line."""
    return _height(guest, window) > 200


def unlock(guest, main):
    """The padlock, clicked only when locked: a window opened just after Turn On
    is already unlocked, and a click would lock it."""
    if _unlocked(guest, main):
        return
    _click(guest, main, PADLOCK)
    _answer_prompt_if_asked(guest, 45)
    deadline = time.monotonic() + WINDOW_LIMIT
    while not _unlocked(guest, main):
        if time.monotonic() > deadline:
            raise RuntimeError("the main window did not unlock")
        time.sleep(3)
    s.wait_settled(guest, "mum", main)


def set_evening_rules(guest, user, until):
    """In the main window: the next user (the child), unlocked, weekdays only
    between 07:00 and UNTIL, then locked again and saved."""
    main = s.wait_window(guest, "mum", r"^Nightfold\*?$", WINDOW_LIMIT)
    s.wait_settled(guest, "mum", main)
    s.xdo(guest, "mum", "windowactivate --sync %s key Down" % main)
    time.sleep(5)
    guest.picture("rules-1-user-chosen")
    unlock(guest, main)
    guest.picture("rules-2-unlocked")
    _click(guest, main, WEEKDAYS)
    time.sleep(3)
    _click(guest, main, BETWEEN)
    time.sleep(3)
    guest.picture("rules-3-between")
    for field, value in ((FROM_FIELD, "07:00"), (UNTIL_FIELD, until)):
        _click(guest, main, field)
        s.xdo(guest, "mum", "type --delay 150 %s" % value)
        s.xdo(guest, "mum", "key Tab")
        time.sleep(2)
    guest.picture("rules-4-times")
    _click(guest, main, PADLOCK)
    s.press_in_window(guest, "mum", r"^Save Changes", "Return", WINDOW_LIMIT)
    # Saved: the agent runs at once and the window's user shows the rules.
    if guest.wait_until("grep -q kid /etc/nightfold.conf && tail -n 3 /var/log/nightfold.log", WINDOW_LIMIT) is None:
        raise RuntimeError("the rules were not saved")


# The Preferences window's places, relative to its client area below the menu bar.
SWITCH_BOX = (50, 118)
AFTER_MENU = (273, 282)


def choose_log_out_and_shut_down(guest):
    """Mum, on a new day: opens Nightfold, unlocks it, and in Preferences turns
    fast user switching off and chooses to shut down after a log-out."""
    s.log_in_on_seat0(guest, "mum")
    open_nightfold(guest)
    main = s.wait_window(guest, "mum", r"^Nightfold\*?$", WINDOW_LIMIT)
    s.wait_settled(guest, "mum", main)
    unlock(guest, main)
    s.xdo(guest, "mum", "windowactivate --sync %s key ctrl+comma" % main)
    prefs = s.on_window(guest, "mum", "^Preferences$", "getwindowgeometry {w}", WINDOW_LIMIT)
    s.wait_settled(guest, "mum", prefs)
    click = "windowactivate --sync {w} mousemove --window {w} %d %d click 1"
    s.on_window(guest, "mum", "^Preferences$", click % (SWITCH_BOX[0], SWITCH_BOX[1] + MENU_BAR), WINDOW_LIMIT)
    time.sleep(3)
    s.on_window(guest, "mum", "^Preferences$", click % (AFTER_MENU[0], AFTER_MENU[1] + MENU_BAR), WINDOW_LIMIT)
    time.sleep(5)
    s.xdo(guest, "mum", "key Down")
    time.sleep(2)
    s.xdo(guest, "mum", "key Return")
    time.sleep(3)
    guest.picture("prefs-1-chosen")
    # Closing the window saves what it shows.
    s.press_in_window(guest, "mum", "^Preferences$", "alt+F4", WINDOW_LIMIT)
    if guest.wait_until("grep -qa 'Log Out' /etc/nightfold.conf && ! grep -qa 'Switch Out' /etc/nightfold.conf",
                        WINDOW_LIMIT) is None:
        raise RuntimeError("the preferences were not saved")
    # Locked again, as she leaves it.
    _click(guest, main, PADLOCK)
    time.sleep(3)
