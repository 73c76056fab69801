#!/usr/bin/env bash
# The example playbook ansible/examples/update-headsets.yml against an
# inventory of three workstations, each its own simulated machine (a qz7-sim
# of its own, with its own headsets, port locks and update history):
#   ws1  three headsets, the second one unreadable (its model's reply cut)
#   ws2  one headset
#   ws3  one headset
# in batches of two (-e qz7_batch=2): ws1 and ws2, then ws3.
#  1. --check --diff: nothing is written; ws1 warns of its unreadable headset and
#     does not fail, and the diff shows the versions ws1's two readable
#     headsets, ws2's and ws3's would have; the summary names all three.
#  2. A run: ws1 fails (one of its headsets), half of the first batch, more
#     than the playbook's fifth: ws3 is never started. The summary still
#     comes, and says what was installed on ws1 and ws2 and why ws3 was not
#     reached; ws1 is a failed host, and the run's status is not 0.
#   workstations-test.sh SOURCE_DIR TALVO_QZ7 QZ7_SIM WORK
set -euo pipefail
src=$1 tool=$2 simulator=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/environment.sh"
fail=0
say() { echo "workstations-test.sh: $*"; fail=1; }

# The Python that runs ansible-playbook runs the modules too, on each
# workstation inside its own simulator: its environment is the simulator's.
python=$(sed -n '1s/^#! *//p' "$(command -v ansible-playbook)")
mkdir -p "$work/bin"
ln -s "$tool" "$work/bin/talvo-qz7"
pids=()
stop() {
    touch "$work/stop"
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop EXIT
inventory=$work/inventory.yml
printf 'all:\n  children:\n    qz7_workstations:\n      hosts:\n' >"$inventory"
for k in 1 2 3; do
    ws=$work/ws$k
    mkdir -p "$ws/state"
    headsets=1
    [ "$k" = 1 ] && headsets=3
    # The machine's environment, written for its "python" to take up, then
    # kept until the test ends.
    "$simulator" --quiet --headsets "$headsets" --reboot-ms 300 -- bash -c '
        for v in UMOCKDEV_DIR LD_PRELOAD QZ7_SIM_CONTROL QZ7_SIM_CONTROLLER; do printf "export %s=%q\n" "$v" "${!v}"; done >"$1.tmp"
        mv "$1.tmp" "$1"
        while [ ! -e "$2" ]; do sleep 0.2; done' machine "$ws/env" "$work/stop" &
    pids+=($!)
    cat >"$ws/python" <<EOF
#!/bin/sh
. "$ws/env"
export XDG_STATE_HOME="$ws/state" PATH="$work/bin:\$PATH"
exec "$python" "\$@"
EOF
    chmod +x "$ws/python"
    printf '        ws%s:\n          ansible_connection: local\n          ansible_python_interpreter: %s\n' "$k" "$ws/python" \
        >>"$inventory"
done
for k in 1 2 3; do
    for _ in $(seq 100); do [ -e "$work/ws$k/env" ] && break; sleep 0.1; done
    [ -e "$work/ws$k/env" ] || { echo "workstations-test.sh: simulator $k did not start"; exit 1; }
done
# Workstation 1's USB controller as the tool shows its ports: each
# simulator has one of its own, as each workstation has.
ws1=$(. "$work/ws1/env" && echo "${QZ7_SIM_CONTROLLER#0000:}")
# qz7-sim ctl on workstation K.
ctl() { (. "$work/ws$1/env" && shift && "$simulator" ctl "$@"); }
# Headset H of workstation K: its MCU version, and how many commands that
# write it received.
mcu() { ctl "$1" "@$2 state" | sed 's/^ok //' | python3 -c 'import json, sys; print(json.load(sys.stdin)["mcu"])'; }
writes() {
    ctl "$1" "@$2 state" | sed 's/^ok //' | python3 -c 'import json, sys
c = json.load(sys.stdin)["commands"]
print(sum(c.get(p + "." + s, 0) for p in ("dsp", "mcu") for s in ("start", "data", "end", "finish")))'
}
# Each reading of ws1's second headset has its model's reply cut (a fault
# fires once): unreadable at once, where a silent one would cost each reading
# its 5 s.
for n in 1 2 3 4 5 6; do ctl 1 "@2 fault short=0@mcu:model#$n" >/dev/null; done

play() { # LOG ARGS...: the example playbook; its status
    local log=$1 status=0
    shift
    (cd "$work" && ansible-playbook -i "$inventory" -e qz7_batch=2 -e qz7_become=false "$@" \
        "$src/ansible/examples/update-headsets.yml") >"$log" 2>&1 || status=$?
    cat "$log"
    return "$status"
}
count() { grep -cF -- "$2" "$1" || true; }
# Whether LOG holds TEXT, lines joined (Ansible wraps its warnings).
holds() { tr -s '\n ' '  ' <"$1" | grep -qF -- "$2"; }

# 1. The dry run.
status=0
play "$work/check.log" --check --diff || status=$?
[ "$status" = 0 ] || say "--check --diff: status $status"
for line in 'ws1: 2 would be installed, 0 up to date, 1 could not be read (a run reads it again) (check mode)' \
    'ws2: 1 would be installed, 0 up to date (check mode)' 'ws3: 1 would be installed, 0 up to date (check mode)'; do
    [ "$(count "$work/check.log" "\"msg\": \"$line\"")" = 1 ] || say "--check: the summary does not say '$line'"
done
holds "$work/check.log" "[WARNING]: the headset (serial number not read) on port $ws1-3 (/dev/hidraw1): The headset could not be read: Unable to communicate with headset. Unplug the headset, plug it back in and run the command again." ||
    say "--check: no warning of ws1's unreadable headset"
# The versions each readable headset would have: ws1's first and third, ws2's
# and ws3's (each the simulator's first headset, MCU 01.01.05).
[ "$(count "$work/check.log" '+  mcu: 01.01.06')" = 4 ] || say "--check --diff: not four headsets' versions to be"
for serial in QZ7-00012345-1 QZ7-00012345-3; do
    grep -q "^ $serial on port $ws1-[14]:" "$work/check.log" || say "--check --diff: $serial of ws1 not in the diff"
done
for k in 1 2 3; do
    for h in $(seq "$([ "$k" = 1 ] && echo 3 || echo 1)"); do
        [ "$(writes "$k" "$h")" = 0 ] || say "--check: ws$k headset $h written to"
    done
done

# 2. The run: the first batch (ws1, ws2) is half failed; ws3 is not started.
status=0
play "$work/run.log" || status=$?
[ "$status" != 0 ] || say "the run with a failed workstation: status 0"
grep -q "\"msg\": \"ws1: failed: 1 of 3 headset(s) failed: the headset (serial number not read) on port $ws1-3 (/dev/hidraw1): no-communication: .* Installed on 2: QZ7-00012345-1 on port $ws1-1 (/dev/hidraw[0-9]*), QZ7-00012345-3 on port $ws1-4 (/dev/hidraw[0-9]*)\.\"" \
    "$work/run.log" || say "the run: the summary does not say what failed and what was installed on ws1"
grep -q '"msg": "ws2: 1 installed, 0 up to date"' "$work/run.log" || say "the run: ws2 not installed in the summary"
grep -q '"msg": "ws3: not reached: 1 of the 2 workstation(s) of a batch failed (ws1), more than 20 %: no further batch was started"' \
    "$work/run.log" || say "the run: the summary does not say why ws3 was not reached"
grep -Eq '^ws1 +: .*failed=1' "$work/run.log" || say "the run: ws1 is not a failed host"
grep -Eq '^ws2 +: .*failed=0' "$work/run.log" || say "the run: ws2 is a failed host"
[ "$(mcu 1 1)" = 01.01.06 ] || say "the run: ws1's first headset not installed"
[ "$(mcu 2 1)" = 01.01.06 ] || say "the run: ws2 not installed"
[ "$(writes 3 1)" = 0 ] || say "the run: ws3 was written to after the brake"
home_untouched workstations-test.sh || fail=1
[ "$fail" = 0 ] && echo "workstations-test.sh: the brake held, and the summary came, with and without --check"
exit "$fail"
