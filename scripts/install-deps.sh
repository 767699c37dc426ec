#!/bin/sh
# Installs every Debian package that building, testing and running need.
# Does nothing when all of them are present already.
set -eu

# dpkg-dev and file: cpack's Debian package (dpkg-shlibdeps, its ELF check).
# dbus-daemon: the tests' own session bus for the notification service.
# socat: the network benchmark's yardstick.
PACKAGES="cmake g++ make pkgconf qt6-base-dev qt6-base-dev-tools libgtest-dev \
libgmock-dev fonts-liberation qt6-translations-l10n dpkg-dev file dbus-daemon socat"

missing=""
for pkg in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $pkg"
    fi
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "installing:$missing"
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
    install -y -qq --no-install-recommends $missing
