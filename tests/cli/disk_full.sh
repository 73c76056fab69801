#!/usr/bin/env bash
# The update history's disk fills while talvo-qz7 updates a headset, inside
# a mount namespace of its own (unshare -m): the history is on a small tmpfs
# that is filled once the DSP transfer is under way, and emptied again
# afterwards.
#   disk_full.sh TALVO_QZ7 QZ7_SIM SERIAL
# Run inside qz7-sim, as root. Prints "disk-full: KEY: VALUE" lines: the
# update's status and JSON result, its warnings, history's answer while the
# disk is full, and the record once it is not. Exits 77 with a reason when
# the tmpfs cannot be mounted.
set -uo pipefail

tool=$1 sim=$2 serial=$3
say() { echo "disk-full: $*"; }

work=$(mktemp -d)
trap 'umount "$work/state" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/state"
if ! mount -t tmpfs -o size=1m,mode=0700 tmpfs "$work/state" 2>"$work/mount.err"; then
    echo "disk_full.sh: cannot mount a tmpfs: $(cat "$work/mount.err")" >&2
    exit 77
fi
export XDG_STATE_HOME=$work/state
# This machine's users have a runtime folder of their own; a fresh one here.
mkdir -p /run/user/"$(id -u)"
mount -t tmpfs -o size=1m,mode=0700 tmpfs /run/user/"$(id -u)" || exit 77

taken()
{
    "$sim" ctl @1 state | sed 's/^ok //' |
        python3 -c 'import json, sys; print(json.load(sys.stdin)["commands"].get(sys.argv[1], 0))' "$1"
}

"$tool" update --serial "$serial" --yes --json >"$work/update.out" 2>"$work/update.err" &
pid=$!
for _ in $(seq 600); do
    [ "$(taken dsp.data)" -gt 500 ] && break
    sleep 0.05
done
# The history was begun; now nothing more fits.
dd if=/dev/zero of="$work/state/fill" bs=64k 2>/dev/null
status=0
wait "$pid" || status=$?
say "update-status: $status"
say "result: $(grep '"event":"result"' "$work/update.out" | python3 -c 'import json, sys; print(json.loads(sys.stdin.read())["result"])')"
tr '\n' ' ' <"$work/update.err" | sed 's/^/disk-full: update-stderr: /'
echo

status=0
"$tool" history --json >"$work/history.out" 2>"$work/history.err" || status=$?
say "history-while-full-status: $status"
tr '\n' ' ' <"$work/history.err" | sed 's/^/disk-full: history-while-full: /'
echo

rm -f "$work/state/fill"
status=0
"$tool" history --json >"$work/history.out" 2>"$work/history.err" || status=$?
say "history-status: $status"
say "records: $(python3 -c 'import json, sys; print(" ".join(r["outcome"] + "/" + str(r["mcu_after"]) for r in json.load(open(sys.argv[1]))["records"]))' "$work/history.out")"
