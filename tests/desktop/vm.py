"""The desktop test machine: one qemu process on a copy-on-write overlay of
the cached image, reached by ssh on 127.0.0.1 only. Everything it starts is
stopped by stop(), which the caller runs on every exit."""
import os
import shlex
import signal
import socket
import subprocess
import tempfile
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Guest:
    def __init__(self, image_dir, memory="2048"):
        self.image_dir = image_dir
        self.memory = memory
        self.work = tempfile.mkdtemp(prefix="nightfold-desktop-")
        self.console = os.path.join(self.work, "console.log")
        self.monitor = os.path.join(self.work, "monitor.sock")
        self.key = os.path.join(image_dir, "id_ed25519")
        self.process = None
        self.port = None
        self.boots = 1
        self.pictures = None   # where picture() keeps the screen at each step

    # --- life ---------------------------------------------------------
    def start(self, clock=None):
        """Boots on a new overlay; clock ("2026-12-14T18:00:00") sets the guest's clock chip."""
        overlay = os.path.join(self.work, "overlay.qcow2")
        subprocess.run(["qemu-img", "create", "-q", "-f", "qcow2", "-F", "raw", "-b",
                        os.path.join(self.image_dir, "disk.img"), overlay], check=True)
        self._boot(overlay, clock)

    def restart(self, clock=None):
        """Starts the machine again on the same disk, as after a shut down."""
        self._stop_qemu()
        self.boots += 1
        self.console = os.path.join(self.work, "console-%d.log" % self.boots)
        self._boot(os.path.join(self.work, "overlay.qcow2"), clock)

    def _boot(self, overlay, clock):
        self.port = free_port()
        command = [
            "qemu-system-x86_64", "-accel", "tcg,thread=multi", "-cpu", "max", "-smp", "2",
            "-m", self.memory, "-nodefaults", "-no-user-config", "-display", "none",
            "-kernel", os.path.join(self.image_dir, "vmlinuz"),
            "-initrd", os.path.join(self.image_dir, "initrd.img"),
            "-append", "root=/dev/vda rw console=ttyS0 net.ifnames=1 systemd.show_status=0 modprobe.blacklist=kvm,kvm_amd,kvm_intel,cfg80211",
            "-drive", "file=%s,if=virtio,format=qcow2,cache=unsafe" % overlay,
            "-netdev", "user,id=n0,hostfwd=tcp:127.0.0.1:%d-:22" % self.port,
            "-device", "virtio-net-pci,netdev=n0", "-device", "VGA",
            "-serial", "file:" + self.console,
            "-monitor", "unix:%s,server,nowait" % self.monitor,
        ] + (["-rtc", "base=" + clock] if clock else [])
        # Its own process group, so that stop() ends qemu and all it started.
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=open(os.path.join(self.work, "qemu.err"), "w"),
                                        start_new_session=True)

    def wait_for_ssh(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("qemu stopped: " + self.tail(os.path.join(self.work, "qemu.err")))
            if self.ssh("true", timeout=90, check=False).returncode == 0:
                # The shared connection's master, its output nowhere so that no caller waits on it.
                subprocess.run(["ssh"] + self._ssh_options() + ["-o", "ControlMaster=yes", "-o", "ControlPersist=yes",
                                "-N", "-f", "-p", str(self.port), "root@127.0.0.1"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               timeout=120, check=False)
                return
            time.sleep(3)
        raise RuntimeError("no ssh after %d s; console ends:\n%s" % (timeout, self.tail(self.console)))

    def stop(self):
        self._stop_qemu()
        subprocess.run(["rm", "-rf", self.work])

    def _stop_qemu(self):
        if self.port:
            # The shared connection's master runs on its own; it goes first.
            subprocess.run(["ssh"] + self._ssh_options() + ["-p", str(self.port), "-O", "exit", "root@127.0.0.1"],
                           capture_output=True, timeout=30)
        if self.process and self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
                self.process.wait(timeout=10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(self.process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.process.wait(timeout=10)

    @staticmethod
    def tail(path, lines=15):
        try:
            with open(path, errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except OSError:
            return ""

    def console_text(self):
        with open(self.console, errors="replace") as f:
            return f.read()

    # --- talking to it ------------------------------------------------
    def _ssh_base(self):
        # One connection, kept open and shared: a key exchange costs seconds in the slow guest.
        return ["ssh"] + self._ssh_options() + ["-p", str(self.port), "root@127.0.0.1"]

    def _ssh_options(self):
        return ["-i", self.key, "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no",
                "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR", "-o", "ConnectTimeout=60",
                "-o", "KexAlgorithms=curve25519-sha256", "-o", "ServerAliveInterval=15",
                "-o", "ServerAliveCountMax=8", "-o", "ControlPath=" + os.path.join(self.work, "ssh.ctl")]

    def ssh(self, script, timeout=120, check=True, input=None):
        """Runs a shell script as root in the guest; returns the completed process."""
        try:
            done = subprocess.run(self._ssh_base() + ["bash -s"], input=script if input is None else input,
                                  capture_output=True, text=True, timeout=timeout,
                                  start_new_session=True)
        except subprocess.TimeoutExpired:
            if check:
                raise RuntimeError("guest command timed out after %d s: %s" % (timeout, script[:200]))
            return subprocess.CompletedProcess(script, 124, "", "timed out")
        if check and done.returncode != 0:
            raise RuntimeError("guest command failed (%d): %s\n%s%s" % (done.returncode, script[:300],
                                                                      done.stdout[-2000:], done.stderr[-2000:]))
        return done

    def out(self, script, timeout=120):
        return self.ssh(script, timeout=timeout).stdout

    def copy_in(self, local, remote, timeout=300):
        subprocess.run(["scp", "-q"] + self._ssh_options() + ["-P", str(self.port), local, "root@127.0.0.1:" + remote],
                       check=True, timeout=timeout)

    def wait_until(self, script, timeout, step=3):
        """Runs script until it succeeds; returns its output, or None after timeout."""
        deadline = time.monotonic() + timeout
        while True:
            done = self.ssh(script, timeout=60, check=False)
            if done.returncode == 0:
                return done.stdout
            if time.monotonic() >= deadline:
                return None
            time.sleep(step)

    def press_keys(self, keys):
        """Keys typed on the guest's own keyboard (qemu's sendkey names: "ctrl-alt-f3", "k", "ret")."""
        with socket.socket(socket.AF_UNIX) as s:
            s.connect(self.monitor)
            for key in keys:
                s.sendall(("sendkey %s\n" % key).encode())
                time.sleep(0.3)
            time.sleep(1)

    def monitor_command(self, line):
        with socket.socket(socket.AF_UNIX) as s:
            s.connect(self.monitor)
            s.sendall((line + "\n").encode())
            time.sleep(1)

    def picture(self, name):
        """Keeps the screen now as NAME.png in the pictures folder, when one is set."""
        if not self.pictures:
            return
        from screen import ppm_to_png
        ppm = os.path.join(self.work, "picture.ppm")
        try:
            self.screendump(ppm)
            os.makedirs(self.pictures, exist_ok=True)
            ppm_to_png(ppm, os.path.join(self.pictures, name + ".png"))
        except (OSError, ValueError) as error:
            print("desktop: no picture %s: %s" % (name, error))

    def screendump(self, path):
        """The guest's screen as a PPM file (for looking at a failure)."""
        with socket.socket(socket.AF_UNIX) as s:
            s.connect(self.monitor)
            s.sendall(("screendump %s\n" % shlex.quote(path)).encode())
            time.sleep(2)
