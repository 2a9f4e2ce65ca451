"""The evening, as scenario tables: each phase does what a person or the
clock does, then its rows check what a person would see. A phase that cannot
be done fails its own rows and every later one, with the reason."""
import re
import time

import desktop_steps as s
import parent

EVENING = "2026-12-14"   # a Monday: the weekday rules
MORNING = "2026-12-15"   # and the second evening
PASS_LIMIT = 150         # seconds for one cron pass to show its effect


class Evening:
    def __init__(self, guest, deb):
        self.guest, self.deb = guest, deb
        self.shadow_before = ""
        self.crontab_before = ""

    # --- phases ---------------------------------------------------------
    def install(self):
        g = self.guest
        g.ssh("date -s '%s 18:00:00' >/dev/null" % EVENING)
        g.copy_in(self.deb, "/root/nightfold.deb")
        g.ssh("DEBIAN_FRONTEND=noninteractive apt-get install -y -q /root/nightfold.deb "
              ">/root/apt-install.log 2>&1 || { tail -20 /root/apt-install.log; exit 1; }", timeout=600)
        self.shadow_before = s.shadow_line(g, "kid")
        self.crontab_before = g.out("crontab -l 2>/dev/null || true")

    def turn_on(self):
        s.wait_front(self.guest, r"mum user x11 active", 300)
        parent.turn_on_nightfold(self.guest)

    def rules(self):
        parent.set_evening_rules(self.guest, "kid", until="21:00")

    def kid_logs_in(self):
        g = self.guest
        s.log_in_on_seat0(g, "kid")
        # As if the settings application had never been opened: its place is not in the settings.
        # The key is renamed in place (same length), which the readers skip as unknown.
        g.ssh("perl -0777 -pi -e 's/appLocation/appLocatioX/g' /etc/nightfold.conf")
        s.watch_notifications(g, "kid")
        # The active terminal, twice a second, to see whether the screen ever leaves the desktop.
        g.ssh("setsid -f sh -c 'while :; do cat /sys/class/tty/tty0/active; sleep 0.5; done' "
              ">/root/vt.log 2>&1 </dev/null")

    def warning(self):
        s.set_clock(self.guest, "%s 20:44:45" % EVENING)
        self._wait_for_notification(lambda n: "left on this computer" not in n[2], PASS_LIMIT)

    def countdown_and_switch_out(self):
        """The first evening keeps the preferences as they come: fast user
        switching, then sleep. kid's desktop has a screen locker."""
        g = self.guest
        console_before = len(g.console_text())
        s.set_clock(g, "%s 20:57:45" % EVENING)
        self.kid_session = g.out("loginctl list-sessions --no-legend | awk '$3 == \"kid\" {print $1}' | head -n1").strip()
        self.locked_line = self._wait_locked()
        # What seat0 shows once the switch is over, before the 21:01 pass puts the machine to sleep.
        deadline = time.monotonic() + 90
        while True:
            self.after_lock = self._seen_after_lock()
            if self.after_lock["front"].startswith("lightdm greeter") or time.monotonic() >= deadline:
                break
            time.sleep(2)
        self.slept = self._wait_console("PM: suspend entry", console_before)
        if self.slept:
            time.sleep(10)
            g.monitor_command("system_wakeup")
            g.wait_for_ssh(300)
            # Woken, the guest reads the real date from its clock chip: back to the evening.
            s.set_clock(g, "%s 21:02:00" % EVENING)
        self.terminals = g.out("sort -u /root/vt.log | paste -sd' '").strip()

    def morning(self):
        g = self.guest
        s.set_clock(g, "%s 06:59:45" % MORNING)
        deadline = time.monotonic() + PASS_LIMIT
        while time.monotonic() < deadline and s.shadow_line(g, "kid") != self.shadow_before:
            time.sleep(3)

    def log_out_and_shut_down(self):
        """The second evening: mum has chosen a log-out and shutting down."""
        g = self.guest
        s.log_in_on_seat0(g, "kid")
        # Ways he stays at the computer besides the desktop: an ssh session, a
        # text console (Ctrl+Alt+F3, left in front), and a program of his
        # outside every session of his.
        g.ssh("setsid -f %s 'sleep 100000' >/dev/null 2>&1 </dev/null\n" % SSH_AS_KID
              + "setsid -f runuser -u kid -- sleep 100001 >/dev/null 2>&1 </dev/null")
        s.log_in_on_text_console(g, "kid", "kidpass")
        all_three = g.wait_until("[ \"$(%s)\" = 3 ] && [ \"$(pgrep -u kid -c -x sleep)\" = 2 ]" % (s.SESSIONS_OF % "kid"), 120)
        self.before_lock = {"sessions": "3" if all_three is not None else s.sessions_of(g, "kid"),
                            "processes": g.out("pgrep -u kid -c -x sleep || true").strip(), "front": s.front(g)}
        # What seat0 shows from here to the shut down, written in the guest
        # itself (the machine goes down a pass after the log-out) and read
        # back once it has started again.
        g.ssh(WATCH)
        console_before = len(g.console_text())
        # Cron's own catch-up pass after the jump comes before 21:00.
        s.set_clock(g, "%s 20:58:30" % MORNING)
        self.locked_line = self._wait_locked()
        self.shut_down = self._wait_console("reboot: Power down", console_before)

    def started_again_then_removed(self):
        g = self.guest
        # Its clock chip says a few minutes after the shut down: kid is still locked.
        g.restart(clock="%sT21:05:00" % MORNING)
        g.wait_for_ssh(900)
        self.watched = [line.split(" ", 1) for line in g.out("cat /root/watch.log").splitlines() if " " in line]
        self.locked_before_removal = self._wait_locked()
        g.ssh("DEBIAN_FRONTEND=noninteractive apt-get remove -y -q nightfold >/root/apt-remove.log 2>&1 "
              "|| { tail -20 /root/apt-remove.log; exit 1; }", timeout=600)

    def watched_after_lock(self):
        """What the guest saw of kid and seat0 each second from 21:00 to the shut down."""
        return [seen for at, seen in getattr(self, "watched", []) if at >= "21:00:00"]

    # --- helpers ----------------------------------------------------------
    def _wait_locked(self):
        """kid's shadow line once it is locked, or as it stands when the wait ends."""
        deadline = time.monotonic() + 3 * 60 + PASS_LIMIT
        while True:
            line = s.shadow_line(self.guest, "kid")
            if _locked(line) or time.monotonic() >= deadline:
                return line
            time.sleep(3)

    def _seen_after_lock(self):
        g = self.guest
        seen = {"sessions": s.sessions_of(g, "kid"), "front": s.front(g), "kid's desktop": ""}
        if getattr(self, "kid_session", ""):
            seen["kid's desktop"] = g.ssh("loginctl show-session %s -p State -p LockedHint" % self.kid_session,
                                          check=False).stdout.replace("\n", " ").strip()
        return seen

    def _wait_console(self, text, since):
        """Judged by the guest's console: qemu may keep running after the guest went down."""
        deadline = time.monotonic() + PASS_LIMIT + 60
        while time.monotonic() < deadline:
            if text in self.guest.console_text()[since:]:
                return True
            time.sleep(3)
        return False

    def _wait_for_notification(self, matches, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(matches(n) for n in s.notifications(self.guest, "kid")):
                return
            time.sleep(3)

    def countdown_notes(self):
        return [(s.clock_of(self.guest, at), body) for at, _, body in s.notifications(self.guest, "kid")
                if "left on this computer" in body]


# --- rows: (name, check) where check(evening) gives (ok, what was seen) ----------
def _row_warning(e):
    notes = [(s.clock_of(e.guest, at), summary, body) for at, summary, body in s.notifications(e.guest, "kid")
             if "left on this computer" not in body]
    return bool(notes) and notes[0][0].startswith("20:45"), notes[:2]


def _row_countdown_minutes(e):
    """Each countdown notification names the whole minutes left until 21:00 at the minute it came."""
    notes = e.countdown_notes()
    wrong = []
    for at, body in notes:
        number = re.match(r"(\d+) minutes? left", body)
        expected = 21 * 60 - (int(at[:2]) * 60 + int(at[3:5]))
        if not number or int(number.group(1)) != expected:
            wrong.append((at, body))
    minutes = [body for at, body in notes]
    ok = bool(notes) and not wrong and "1 minute left on this computer." in minutes
    return ok, notes if ok else {"seen": notes, "wrong": wrong}


def _row_countdown_shown(e):
    notes = e.countdown_notes()
    return bool(notes) and notes[0][0].startswith("20:58"), notes[:1]


def _locked(shadow_line):
    fields = shadow_line.split(":")
    return len(fields) > 7 and fields[1].startswith("!") and fields[7] == "1"


def _row_locked(e):
    return _locked(e.locked_line), e.locked_line


def _row_desktop_kept_behind_greeter(e):
    desktop = e.after_lock["kid's desktop"]
    ok = e.after_lock["sessions"] == "1" and desktop and "State=active" not in desktop
    return ok, e.after_lock


def _first_after_lock(e, text):
    return next((seen for seen in e.watched_after_lock() if text in seen), None)


def _row_every_session_gone(e):
    gone = _first_after_lock(e, "sessions=0 ")
    return e.before_lock["sessions"] == "3" and gone is not None, {"before": e.before_lock, "after": gone}


def _row_no_process_left(e):
    gone = _first_after_lock(e, "processes=0 ")
    return e.before_lock["processes"] == "2" and gone is not None, {"before (his sleeps)": e.before_lock["processes"],
                                                                     "after": gone}


def _row_greeter_before_shut_down(e):
    seen = _first_after_lock(e, "front=Class=greeter Name=lightdm State=active Type=x11")
    return seen is not None, seen or e.watched_after_lock()[-3:]


def _row_no_text_console_to_shut_down(e):
    watched = e.watched_after_lock()
    terminals = sorted({seen.split()[0] for seen in watched})
    return bool(watched) and "vt=tty1" not in terminals, "terminals seen: %s" % terminals


def _row_greeter(e):
    return e.after_lock["front"].startswith("lightdm greeter x11"), e.after_lock["front"]


def _row_no_text_console(e):
    return "tty1" not in e.terminals.split(), "terminals seen: " + e.terminals


def _row_slept(e):
    return e.slept, "suspend on the guest's console" if e.slept else "no suspend on the guest's console"


def _row_shut_down(e):
    return e.shut_down, "power down on the guest's console" if e.shut_down else "no power down on the guest's console"


# Once a second: the guest's time, the terminal in front, kid's sessions and
# processes, and seat0's active session.
WATCH = r"""
cat > /root/watch.sh <<'SCRIPT'
while :; do
  s=$(loginctl show-seat seat0 -p ActiveSession --value 2>/dev/null)
  f=""
  [ -z "$s" ] || f=$(loginctl show-session "$s" -p Name -p Class -p Type -p State 2>/dev/null | sort | paste -sd' ')
  n=$(loginctl list-sessions --no-legend | awk '$3 == "kid"' | wc -l)
  echo "$(date +%H:%M:%S) vt=$(cat /sys/class/tty/tty0/active) sessions=$n processes=$(pgrep -u kid -c) front=$f"
  sleep 1
done
SCRIPT
rm -f /root/watch.log
setsid -f sh /root/watch.sh >>/root/watch.log 2>&1 </dev/null
"""

SSH_AS_KID = ("sshpass -p kidpass ssh -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
              "-o PubkeyAuthentication=no kid@127.0.0.1")
LOGINS = {
    "ssh with a password": SSH_AS_KID + " true",
    "su from another account": "runuser -u mum -- sshpass -p kidpass su kid -c true",
    "the display manager": "sshpass -p kidpass pamtester lightdm kid authenticate acct_mgmt",
}


def _login_row(how):
    def check(e):
        done = e.guest.ssh("timeout 60 " + LOGINS[how], check=False, timeout=90)
        return done.returncode != 0, "exit %d %s" % (done.returncode, (done.stdout + done.stderr).strip()[-160:])
    return check


def _row_unlocked(e):
    now = s.shadow_line(e.guest, "kid")
    return now == e.shadow_before, {"before": e.shadow_before, "now": now}


def _row_removed(e):
    now = s.shadow_line(e.guest, "kid")
    cron = e.guest.out("crontab -l 2>/dev/null || true")
    ok = e.locked_before_removal != e.shadow_before and now == e.shadow_before and cron == e.crontab_before
    return ok, {"locked": e.locked_before_removal, "after removal": now, "crontab": cron}


PHASES = [
    ("the package installs with apt", Evening.install, []),
    ("mum turns Nightfold on in the settings application (pkexec, lxpolkit, root's crontab)", Evening.turn_on, []),
    ("mum sets kid's weekday rules in the main window", Evening.rules, []),
    ("kid logs in on the desktop", Evening.kid_logs_in, []),
    ("20:45: the warning", Evening.warning, [
        ("the warning notification comes at 20:45", _row_warning),
    ]),
    ("20:58-21:01: countdown, lock, switch-out, sleep", Evening.countdown_and_switch_out, [
        ("the countdown notification comes at 20:58 (no place of the application stored)", _row_countdown_shown),
        ("the countdown names the whole minutes left until 21:00", _row_countdown_minutes),
        ("kid's account is locked in /etc/shadow", _row_locked),
        ("switched out: kid's desktop is kept behind the greeter", _row_desktop_kept_behind_greeter),
        ("seat0 shows the greeter", _row_greeter),
        ("the screen never goes to a text console", _row_no_text_console),
        ("21:01: the machine sleeps", _row_slept),
    ] + [("kid cannot log in: " + how, _login_row(how)) for how in LOGINS]),
    ("07:00: the morning", Evening.morning, [
        ("kid's shadow line is back byte for byte", _row_unlocked),
    ]),
    ("mum chooses log-out and shut down in Preferences", lambda e: parent.choose_log_out_and_shut_down(e.guest), []),
    ("21:00-21:01 the next evening: lock, log-out, shut down", Evening.log_out_and_shut_down, [
        ("kid's account is locked in /etc/shadow", _row_locked),
        ("21:01: the machine shuts down", _row_shut_down),
    ]),
    ("started again at 21:05; apt-get remove while kid is locked", Evening.started_again_then_removed, [
        ("before the shut down: kid's sessions are gone (the desktop, ssh, the text console in front)",
         _row_every_session_gone),
        ("before the shut down: no process of kid's is left, one started outside his sessions too",
         _row_no_process_left),
        ("before the shut down: seat0 shows the greeter", _row_greeter_before_shut_down),
        ("before the shut down: the screen never went to the first text console", _row_no_text_console_to_shut_down),
        ("removal gives kid's account back and leaves root's crontab as it was", _row_removed),
    ]),
]


def run(guest, deb):
    evening = Evening(guest, deb)
    results, stopped = [], None
    for phase, act, rows in PHASES:
        if stopped is None:
            started = time.monotonic()
            try:
                act(evening)
                print("  ... %s (%d s)" % (phase, time.monotonic() - started), flush=True)
            except Exception as error:  # the reason goes on every row it stops
                stopped = "%s: %s" % (phase, error)
                _print(results, phase, False, str(error))
        for name, check in rows:
            if stopped is not None:
                _print(results, name, False, "not reached (" + stopped.splitlines()[0][:200] + ")")
                continue
            try:
                ok, seen = check(evening)
            except Exception as error:
                ok, seen = False, "check failed: %s" % error
            _print(results, name, ok, seen)
    return results


def _print(results, name, ok, seen):
    verdict = "PASS" if ok else "FAIL"
    line = "%-5s %s" % (verdict, name)
    shown = str(seen)
    line += "\n        seen: %s" % (shown if not ok else shown[:300])
    print(line, flush=True)
    results.append((name, verdict, seen))
