#!/usr/bin/env bash
# Optional, not part of `make test` (it downloads from the Debian mirror and
# needs root): installs the package with apt into a fresh Debian 12 root made
# by debootstrap, then runs the installed utility there inside the simulated
# headset and installs the release through its windows.
#   tests/packaging/debian12-install.sh BUILD_DIR [ROOT]
# BUILD_DIR holds a finished build and its package (`make package`). ROOT
# (default /tmp/talvo-debian12) is made once and reused; delete it for a
# fresh one. Needs debootstrap (apt-get install debootstrap).
#
# The package is installed with --no-install-recommends, so that its Depends
# alone must bring everything the utility needs. The simulator (qz7-sim), the
# X server and the driver of the end-to-end tests are added afterwards, for
# the run only.
set -euo pipefail

build=$(realpath "$1")
root=${2:-/tmp/talvo-debian12}
source_dir=$(realpath "$(dirname "$0")/../..")
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}

say() { echo "debian12-install: $*"; }
[ "$(id -u)" -eq 0 ] || { say "run as root (debootstrap, chroot)"; exit 1; }
command -v debootstrap >/dev/null || { say "debootstrap is missing: apt-get install debootstrap"; exit 1; }
debs=("$build"/talvo-firmware-update_*.deb)
[ -f "${debs[0]}" ] || { say "no package in $build: run make package"; exit 1; }
deb=${debs[0]}

if [ ! -x "$root/usr/bin/apt-get" ]; then
    say "debootstrap bookworm into $root"
    debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
        { tail -20 "$root.debootstrap.log"; exit 1; }
fi

mounted=()
cleanup()
{
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}" 2>/dev/null || true
    done
}
trap cleanup EXIT
bind() { mount --bind "$1" "$root$1" && mounted+=("$root$1"); }
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
bind /dev
bind /dev/pts
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

# No udev runs in the root: the package's scripts must notice and succeed.
say "apt install ${deb##*/} (without recommends)"
cp "$deb" "$root/tmp/"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "/tmp/${deb##*/}" >"$root.install.log" 2>&1 ||
    { tail -30 "$root.install.log"; exit 1; }
in_root dpkg-query -W -f='${Package} ${Version} ${Status}\n' talvo-firmware-update

say "the installed files"
in_root sh -c 'for f in $(dpkg -L talvo-firmware-update); do [ -f "$f" ] && echo "  $f"; done'
missing=$(in_root sh -c 'ldd /usr/bin/talvo-firmware-update | grep "not found" || true')
[ -z "$missing" ] || { say "libraries missing: $missing"; exit 1; }
# The update history's SQLite driver is a plugin no library links to: the
# package's Depends must bring it (without it, history fails and says so).
history=$(in_root env XDG_STATE_HOME=/tmp/talvo-state talvo-qz7 history 2>&1) ||
    { say "talvo-qz7 history failed: $history"; exit 1; }
say "talvo-qz7 history: $history"

say "add the simulator and the X server for the run"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    umockdev libumockdev0 xvfb xauth x11-xserver-utils xdotool >>"$root.install.log" 2>&1 ||
    { tail -30 "$root.install.log"; exit 1; }
mkdir -p "$root/opt/talvo-check"
cp "$build/bin/qz7-sim" "$source_dir/tests/e2e/drive_utility.sh" "$root/opt/talvo-check/"

say "run the installed utility inside qz7-sim and install the release"
rm -rf "$root/tmp/talvo-run"
mkdir -p "$root/tmp/talvo-run"
set +e
in_root env QT_ENABLE_HIGHDPI_SCALING=0 \
    /opt/talvo-check/qz7-sim --mcu 01.01.05 --dsp1 01.01.00.05 --dsp2 01.01.00.04 \
    --state-out /tmp/talvo-run/state.json -- \
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
    /opt/talvo-check/drive_utility.sh install /usr/bin/talvo-firmware-update /tmp/talvo-run \
    >"$root.run.log" 2>&1
status=$?
set -e
sed -n 's/^e2e: /  /p' "$root.run.log"
if [ $status -ne 0 ] || ! grep -q '^e2e: .*Firmware Upgrade Successful' "$root.run.log"; then
    cat "$root.run.log"
    say "FAILED (status $status)"
    exit 1
fi
say "the headset afterwards: $(tr -d ' \n' <"$root/tmp/talvo-run/state.json" | head -c 400)"
say "passed: installed with apt into a fresh Debian 12 root, the update ran through the windows"
