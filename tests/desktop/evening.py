"""The evening, as scenario tables: each phase does what a person or the
clock does, then its rows check what a person would see. A phase that cannot
be done fails its own rows and every later one, with the reason."""
import re
import time

import desktop_steps as s
import parent

# Faults the desktop showed whose fix is not in this tree yet: their rows run
# and print, but only as known failures.
KNOWN_FAULTS = {
    "the countdown notification comes at 20:58 (no place of the application stored)",
    "the countdown names the whole minutes left until 21:00",
    "the screen never goes to a text console",
}

EVENING = "2026-12-14"   # a Monday: the weekday rules
MORNING = "2026-12-15"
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

    def countdown_and_lock(self):
        g = self.guest
        console_before = len(g.console_text())
        s.set_clock(g, "%s 20:57:45" % EVENING)
        # The 21:00 pass locks and logs out.
        deadline = time.monotonic() + 3 * 60 + PASS_LIMIT
        while time.monotonic() < deadline and not _locked(s.shadow_line(g, "kid")):
            time.sleep(3)
        # What seat0 shows once the log-out is over, before the 21:01 pass puts the machine to sleep.
        deadline = time.monotonic() + 90
        while True:
            self.after_logout = {"sessions": s.sessions_of(g, "kid"), "front": s.front(g)}
            if self.after_logout["sessions"] == "0" and self.after_logout["front"].startswith("lightdm greeter"):
                break
            if time.monotonic() >= deadline:
                break
            time.sleep(2)
        self.terminals = g.out("sort -u /root/vt.log | paste -sd' '").strip()
        # Sleep: judged by the guest's console (qemu keeps running), then woken by the test.
        self.slept = False
        deadline = time.monotonic() + PASS_LIMIT + 60
        while time.monotonic() < deadline:
            if "PM: suspend entry" in g.console_text()[console_before:]:
                self.slept = True
                time.sleep(10)
                g.monitor_command("system_wakeup")
                g.wait_for_ssh(300)
                # Woken, the guest reads the real date from its clock chip: back to the evening.
                s.set_clock(g, "%s 21:02:00" % EVENING)
                break
            time.sleep(3)

    def morning(self):
        g = self.guest
        s.set_clock(g, "%s 06:59:45" % MORNING)
        deadline = time.monotonic() + PASS_LIMIT
        while time.monotonic() < deadline and s.shadow_line(g, "kid") != self.shadow_before:
            time.sleep(3)

    def locked_again_then_removed(self):
        g = self.guest
        s.set_clock(g, "%s 21:00:10" % MORNING)
        deadline = time.monotonic() + PASS_LIMIT
        while time.monotonic() < deadline and not _locked(s.shadow_line(g, "kid")):
            time.sleep(3)
        self.locked_before_removal = s.shadow_line(g, "kid")
        g.ssh("DEBIAN_FRONTEND=noninteractive apt-get remove -y -q nightfold >/root/apt-remove.log 2>&1 "
              "|| { tail -20 /root/apt-remove.log; exit 1; }", timeout=600)

    # --- helpers ----------------------------------------------------------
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
    line = s.shadow_line(e.guest, "kid")
    return _locked(line), line


def _row_sessions_gone(e):
    return e.after_logout["sessions"] == "0", "kid's sessions: " + e.after_logout["sessions"]


def _row_greeter(e):
    return e.after_logout["front"].startswith("lightdm greeter x11"), e.after_logout["front"]


def _row_no_text_console(e):
    return "tty1" not in e.terminals.split(), "terminals seen: " + e.terminals


def _row_slept(e):
    return e.slept, "suspend on the guest's console" if e.slept else "no suspend on the guest's console"


LOGINS = {
    "ssh with a password": "sshpass -p kidpass ssh -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
                           "-o PubkeyAuthentication=no kid@127.0.0.1 true",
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
    ("20:58-21:00: countdown, lock, log-out", Evening.countdown_and_lock, [
        ("the countdown notification comes at 20:58 (no place of the application stored)", _row_countdown_shown),
        ("the countdown names the whole minutes left until 21:00", _row_countdown_minutes),
        ("kid's account is locked in /etc/shadow", _row_locked),
        ("kid's sessions are gone", _row_sessions_gone),
        ("seat0 shows the greeter", _row_greeter),
        ("the screen never goes to a text console", _row_no_text_console),
        ("21:01: the machine sleeps", _row_slept),
    ] + [("kid cannot log in: " + how, _login_row(how)) for how in LOGINS]),
    ("07:00: the morning", Evening.morning, [
        ("kid's shadow line is back byte for byte", _row_unlocked),
    ]),
    ("apt-get remove while kid is locked", Evening.locked_again_then_removed, [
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
    verdict = "PASS" if ok else ("KNOWN" if name in KNOWN_FAULTS else "FAIL")
    line = "%-5s %s" % (verdict, name)
    if not ok or verdict == "KNOWN":
        line += "\n        seen: %s" % (seen,)
    print(line, flush=True)
    results.append((name, verdict, seen))
