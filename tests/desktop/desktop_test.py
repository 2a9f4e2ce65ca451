#!/usr/bin/env python3
"""The desktop test: a Debian machine with real logind, LightDM, PAM, polkit
and cron runs the freshly built package through an evening. One line per
check, then a summary; qemu and all it started are gone when this ends.

usage: desktop_test.py DEB [FOLDER]   (FOLDER: where a failure's screen is kept)"""
import os
import signal
import subprocess
import sys
import time
import traceback

sys.dont_write_bytecode = True  # nothing written into the checkout
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from vm import Guest  # noqa: E402
import evening  # noqa: E402
from screen import ppm_to_png  # noqa: E402

BOOT_LIMIT = 900      # seconds to ssh; 35-55 s on an idle machine, minutes on a busy one


def keep_screen(guest, folder, failed):
    """The guest's logs, kept after every run; its screen too after a failure."""
    try:
        os.makedirs(folder, exist_ok=True)
        if failed:
            ppm = os.path.join(guest.work, "screen.ppm")
            guest.screendump(ppm)
            ppm_to_png(ppm, os.path.join(folder, "screen.png"))
        with open(os.path.join(folder, "guest.log"), "w") as f:
            f.write(guest.ssh("journalctl -b --no-pager -q | tail -n 400; echo; cat /var/log/nightfold.log 2>&1",
                              check=False, timeout=120).stdout)
        print("desktop: the guest's %slogs are in %s" % ("screen and " if failed else "", folder))
    except Exception as error:
        print("desktop: could not keep the guest's screen: %s" % error)


def main():
    if len(sys.argv) not in (2, 3) or not os.path.isfile(sys.argv[1]):
        print("usage: desktop_test.py DEB [FOLDER]", file=sys.stderr)
        return 2
    deb = os.path.abspath(sys.argv[1])
    keep = os.path.abspath(sys.argv[2] if len(sys.argv) == 3 else "desktop-test-output")
    started = time.monotonic()
    image = subprocess.run([os.path.join(here, "build-image.sh")], check=True,
                           capture_output=True, text=True)
    image_dir = image.stdout.strip().splitlines()[-1]
    sys.stderr.write(image.stderr)
    print("desktop: image %s (%d s)" % (image_dir, time.monotonic() - started), flush=True)

    guest = Guest(image_dir)
    guest.pictures = os.path.join(keep, "steps")
    # A stop by signal still runs the finally below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    signal.signal(signal.SIGHUP, lambda *_: sys.exit(129))
    results = []
    try:
        booted = time.monotonic()
        guest.start()
        guest.wait_for_ssh(BOOT_LIMIT)
        print("desktop: guest up in %d s" % (time.monotonic() - booted), flush=True)
        results = evening.run(guest, deb)
    except Exception:
        traceback.print_exc()
        results.append(("the harness ran to the end", "FAIL", "stopped early (see above)"))
        print("--- guest console (end) ---\n" + Guest.tail(guest.console, 40))
    finally:
        keep_screen(guest, keep, any(verdict == "FAIL" for _, verdict, _ in results))
        guest.stop()

    counts = {}
    for _, verdict, _ in results:
        counts[verdict] = counts.get(verdict, 0) + 1
    print("desktop: %d passed, %d failed; %d s in all" % (
        counts.get("PASS", 0), counts.get("FAIL", 0), time.monotonic() - started))
    return 1 if counts.get("FAIL", 0) or not results else 0


if __name__ == "__main__":
    sys.exit(main())
