#!/bin/sh
# Checks a built nightfold .deb without installing it: the files it must hold,
# its dependencies, its installation and removal scripts and its PAM profile.
# Prints what is missing; status 1 then.
set -u
deb="$1"
[ -f "$deb" ] || { echo "check-deb: no package at $deb" >&2; exit 1; }
listing=$(dpkg-deb -c "$deb") || exit 1
contents=$(printf '%s\n' "$listing" | awk '{ print $6 }')
status=0
for path in \
    ./usr/lib/nightfold/Nightfold \
    ./usr/lib/nightfold/nightfold-authorization-helper \
    ./usr/lib/nightfold/nightfold-restore \
    ./usr/lib/nightfold/nightfold-time-left \
    ./usr/lib/nightfold/nightfold-share \
    ./usr/lib/nightfold/NightfoldStartup/NightfoldAgent \
    ./usr/lib/nightfold/NightfoldStartup/DozeOff \
    ./usr/lib/nightfold/Resources/ \
    ./usr/bin/nightfold \
    ./usr/bin/nightfold-time-left \
    ./usr/bin/nightfold-share \
    ./usr/share/applications/nightfold.desktop \
    ./usr/share/applications/nightfold-time-left.desktop \
    ./etc/xdg/autostart/nightfold-time-left.desktop \
    ./usr/share/icons/hicolor/128x128/apps/nightfold.png \
    ./usr/share/polkit-1/actions/org.nightfold.policy \
    ./usr/share/pam-configs/nightfold \
    ./usr/share/doc/nightfold/README.md \
    ./usr/share/doc/nightfold/linux.md; do
    printf '%s\n' "$contents" | grep -qxF "$path" || { echo "check-deb: $deb lacks $path" >&2; status=1; }
done
printf '%s\n' "$listing" | grep -q '^l.* \./usr/bin/nightfold -> /usr/lib/nightfold/Nightfold$' ||
    { echo "check-deb: /usr/bin/nightfold is not a link to /usr/lib/nightfold/Nightfold" >&2; status=1; }
depends=$(dpkg-deb -f "$deb" Depends)
for needed in 'cron | cron-daemon' dbus pkexec polkitd systemd passwd procps libqt6core6 libqt6widgets6 libqt6dbus6 \
    qt6-image-formats-plugins libpam-modules libpam-runtime; do
    case "$depends" in *"$needed"*) ;; *) echo "check-deb: Depends lacks $needed" >&2; status=1 ;; esac
done
[ "$(dpkg-deb -f "$deb" Recommends)" = accountsservice ] || { echo "check-deb: Recommends is not accountsservice" >&2; status=1; }
printf '%s\n' "$listing" | grep -q '^l.* \./usr/bin/nightfold-share -> /usr/lib/nightfold/nightfold-share$' ||
    { echo "check-deb: /usr/bin/nightfold-share is not a link to /usr/lib/nightfold/nightfold-share" >&2; status=1; }
printf '%s\n' "$listing" | grep -q '^l.* \./usr/bin/nightfold-time-left -> /usr/lib/nightfold/nightfold-time-left$' ||
    { echo "check-deb: /usr/bin/nightfold-time-left is not a link to /usr/lib/nightfold/nightfold-time-left" >&2; status=1; }
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./etc/xdg/autostart/nightfold-time-left.desktop 2>/dev/null |
    grep -q '^Exec=/usr/lib/nightfold/nightfold-time-left$' ||
    { echo "check-deb: the autostart entry does not start nightfold-time-left" >&2; status=1; }
dpkg-deb -I "$deb" conffiles | grep -qxF /etc/xdg/autostart/nightfold-time-left.desktop ||
    { echo "check-deb: the autostart entry is not a conffile" >&2; status=1; }
for script in postinst prerm; do
    dpkg-deb -I "$deb" "$script" | cmp -s - "$(dirname "$0")/debian/$script" ||
        { echo "check-deb: the package's $script is not packaging/debian/$script" >&2; status=1; }
done
# The profile in the package is the one the PAM tests ran.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/pam-configs/nightfold 2>/dev/null | cmp -s - "$(dirname "$0")/pam-configs/nightfold" ||
    { echo "check-deb: the package's PAM profile is not packaging/pam-configs/nightfold" >&2; status=1; }
[ "$status" -eq 0 ] && echo "check-deb: $deb holds everything it should"
exit "$status"
