#!/usr/bin/env bash
# Builds the desktop test machine's disk image from Debian packages alone and
# prints the folder that holds it. The image is cached outside the checkout,
# keyed by this file and the package list; a build goes into a temporary folder
# that is renamed only when complete, so a killed build leaves nothing behind.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
CACHE=${NIGHTFOLD_DESKTOP_CACHE:-/var/cache/nightfold-desktop-test}
SUITE=bookworm

# The guest's packages: a real desktop seat (logind, LightDM, Xorg, openbox),
# polkit with an agent in the session, cron, ssh, and the package's own
# dependencies so that the .deb installs without a network.
PACKAGES=(
  linux-image-amd64 initramfs-tools udev kmod systemd systemd-sysv libpam-systemd
  dbus dbus-user-session dbus-x11 cron sudo polkitd pkexec lxpolkit openssh-server sshpass pamtester
  lightdm lightdm-gtk-greeter xserver-xorg-core xserver-xorg-input-libinput xserver-xorg-video-fbdev
  xauth x11-utils x11-xserver-utils openbox notification-daemon light-locker xdotool accountsservice
  procps passwd login iproute2 fonts-dejavu-core
  qt6-qpa-plugins qt6-image-formats-plugins libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6
)

mirror() {
  # The Debian mirror the host's own apt sources name (enabled files only).
  local url
  url=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null \
        | grep -oE '^(URIs:|deb)\s+\S+' | awk '{print $2}' | grep -E '/debian/?$' | head -n1)
  echo "${url:-http://deb.debian.org/debian}"
}

key=$( { cat "$0"; printf '%s\n' "${PACKAGES[@]}"; } | sha256sum | cut -c1-16)
dest="$CACHE/$key"
[ "${1:-}" != --key ] || { echo "$key"; exit 0; }
if [ -f "$dest/disk.img" ]; then echo "$dest"; exit 0; fi

mkdir -p "$CACHE"
work=$(mktemp -d "$CACHE/build.XXXXXX")
cleanup() {
  # debootstrap mounts the host's /proc (and may bind /dev, /sys) inside the tree:
  # unmount before removing, and never remove across a file system's edge.
  local mount
  for mount in $(findmnt -rn -o TARGET | grep -F "$work/" | sort -r); do umount -l "$mount" || true; done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
root="$work/rootfs"
# Every change below acts on the image being built, never on this machine.
case "$root" in "$CACHE"/build.*/rootfs) ;; *) echo "desktop image: refusing to build in $root" >&2; exit 2 ;; esac
started=$(date +%s)

include=$(IFS=,; echo "${PACKAGES[*]}")
echo "desktop image: debootstrap $SUITE from $(mirror)" >&2
debootstrap --variant=minbase --include="$include" "$SUITE" "$root" "$(mirror)" >"$work/debootstrap.log" 2>&1 \
  || { tail -n 30 "$work/debootstrap.log" >&2; exit 1; }

# Machine set-up: files only, nothing runs on the host's behalf inside the tree.
echo nightfold-test > "$root/etc/hostname"
printf '127.0.0.1 localhost\n127.0.1.1 nightfold-test\n' > "$root/etc/hosts"
echo '/dev/vda / ext4 defaults 0 1' > "$root/etc/fstab"
printf '[Match]\nName=en*\n[Network]\nDHCP=yes\n' > "$root/etc/systemd/network/20-wired.network"
ln -sf /lib/systemd/system/systemd-networkd.service "$root/etc/systemd/system/multi-user.target.wants/systemd-networkd.service"
ln -sf /lib/systemd/system/graphical.target "$root/etc/systemd/system/default.target"
# Nothing scheduled of the system's own competes with the test for the slow CPU.
for timer in apt-daily apt-daily-upgrade e2scrub_all fstrim dpkg-db-backup; do
  ln -sf /dev/null "$root/etc/systemd/system/$timer.timer"
done
# No clock sync: the tests set the clock themselves.
rm -f "$root/etc/systemd/system/sysinit.target.wants/systemd-timesyncd.service"

# Accounts: mum is an administrator (sudo), kid a standard account. The
# shadow tools change the image's own files through --prefix; this machine's
# accounts are never opened.
useradd --prefix "$root" -k "$root/etc/skel" -m -s /bin/bash -c "Mum" -G sudo mum
useradd --prefix "$root" -k "$root/etc/skel" -m -s /bin/bash -c "Kid" kid
for account in mum:mumpass kid:kidpass root:rootpass; do
  usermod --prefix "$root" -p "$(openssl passwd -6 "${account#*:}")" "${account%%:*}"
done

ssh-keygen -q -t ed25519 -N '' -f "$work/id_ed25519"
install -d -m 700 "$root/root/.ssh"
install -m 600 "$work/id_ed25519.pub" "$root/root/.ssh/authorized_keys"

mkdir -p "$root/etc/lightdm/lightdm.conf.d"
cat > "$root/etc/lightdm/lightdm.conf.d/50-nightfold-test.conf" <<'CONF'
[Seat:*]
autologin-user=mum
autologin-user-timeout=0
autologin-session=openbox
user-session=openbox
CONF
# The screen never blanks: a blank screen would start the screen locker.
mkdir -p "$root/etc/X11/xorg.conf.d"
cat > "$root/etc/X11/xorg.conf.d/10-never-blank.conf" <<'CONF'
Section "ServerFlags"
  Option "BlankTime" "0"
  Option "StandbyTime" "0"
  Option "SuspendTime" "0"
  Option "OffTime" "0"
EndSection
CONF
cat >> "$root/etc/xdg/openbox/autostart" <<'CONF'
xset s off -dpms
dbus-update-activation-environment --systemd DISPLAY XAUTHORITY
/usr/lib/notification-daemon/notification-daemon &
lxpolkit &
light-locker &
CONF

cp "$root/boot/"vmlinuz-* "$work/vmlinuz"
cp "$root/boot/"initrd.img-* "$work/initrd.img"
chmod 644 "$work/vmlinuz" "$work/initrd.img"
truncate -s 6G "$work/disk.img"
# Nothing the build mounted goes into the image.
for mount in $(findmnt -rn -o TARGET | grep -F "$root/" | sort -r); do umount -l "$mount" || true; done
mkfs.ext4 -q -F -L nightfold-root -d "$root" "$work/disk.img"
rm -rf --one-file-system "$root"
echo "$(( $(date +%s) - started ))" > "$work/build-seconds"
mv "$work" "$dest"
trap - EXIT
# One image is kept: older keys' images go (a machine still running one keeps its open file).
for old in "$CACHE"/*/; do
  old=${old%/}
  [ "$old" = "$dest" ] || [ ! -f "$old/disk.img" ] || rm -rf --one-file-system "$old"
done
echo "desktop image built in $(cat "$dest/build-seconds") s" >&2
echo "$dest"
