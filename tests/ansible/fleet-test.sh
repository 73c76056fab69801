#!/usr/bin/env bash
# The collection talvo.qz7 with Debian's ansible-core, against localhost
# (connection local) inside qz7-sim --headsets 3: fleet.yml's plays (reading,
# check mode, a run and the same run again, serials, a silent headset, a busy
# one, the port's spelling, a hostile serial number, the arguments, headsets
# left unfinished, a time-out), then the diff the plays printed, with no
# control character of a headset in it; then the example playbook
# ansible/examples/update-headsets.yml.
#   fleet-test.sh SOURCE_DIR TALVO_QZ7 WORK
set -euo pipefail
src=$1 tool=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
[ -n "${QZ7_SIM_CONTROL:-}" ] || { echo "fleet-test.sh: run inside qz7-sim --headsets 3"; exit 1; }
. "$here/environment.sh"
# The tool the modules find in PATH, as on an installed host.
mkdir -p "$work/bin"
ln -s "$tool" "$work/bin/talvo-qz7"
export PATH="$work/bin:$PATH"
# The update history of these runs, apart from every other test's.
export XDG_STATE_HOME="$work/state"

# The plays name the ports of the first USB controller (00:14.0); this
# simulator's may be another (two simulators at once are two controllers):
# they run as written for it, from a copy beside their modules.
ctl=${QZ7_SIM_CONTROLLER#0000:}
ctl_re=${ctl//./\\.}
mkdir -p "$work/plays"
ln -s "$here/library" "$work/plays/library"
for play in fleet.yml unfinished-case.yml; do
    python3 - "$here/$play" "$work/plays/$play" "$ctl" <<'PY'
import sys
text = open(sys.argv[1]).read()
ctl = sys.argv[3]
# A pattern's escaped dot first, then the plain text.
text = text.replace("00:14\\.0", ctl.replace(".", "\\.")).replace("00:14.0", ctl)
open(sys.argv[2], "w").write(text)
PY
done

log=$work/playbook.log
status=0
(cd "$work" && ansible-playbook -i "$here/inventory.yml" "$work/plays/fleet.yml") > "$log" 2>&1 || status=$?
cat "$log"
[ "$status" -eq 0 ] || { echo "fleet-test.sh: ansible-playbook exited with status $status"; exit 1; }

fail=0
# The diff as a person reads it, printed by check mode and by the run (all
# three headsets), by the dry run with headset 2 silent (1 and 3) and by the
# one with a hostile serial number (1): each headset's MCU and DSP slot 2
# before and after, the DSP slot 1 kept.
expect() { # LINE TIMES
    local n
    n=$(grep -cxF -- "$1" "$log" || true)
    [ "$n" -eq "$2" ] || { echo "fleet-test.sh: '$1' printed $n times, expected $2"; fail=1; }
}
for k in 1 2 3; do
    times=$((k == 1 ? 4 : k == 2 ? 2 : 3))
    expect "-  mcu: 01.01.0$((6 - k))" "$times"
    expect "-  dsp2: 01.01.00.0$((6 - k))" "$times"
    expect "   dsp1: 01.01.00.0$((6 - k))" "$times"
done
expect '+  mcu: 01.01.06' 9
expect '+  dsp2: 01.01.00.06' 9
grep -q '^--- before: Talvo QZ7 headsets$' "$log" || { echo "fleet-test.sh: no diff header"; fail=1; }
# What reaches the terminal carries no control character of a headset's.
if grep -q $'\e' "$log"; then echo "fleet-test.sh: an escape character reached the terminal"; fail=1; fi
# The modules warn only of what the plays expect (and check): a headset not
# read, one left unfinished.
if grep -n 'WARNING' "$log" | grep -v -e "\[WARNING\]: the headset (serial number not read) on port $ctl_re-[134]" \
    -e "\[WARNING\]: QZ7-00012345-2 on port $ctl_re-3, left unfinished"; then
    echo "fleet-test.sh: ansible-playbook warned"
    fail=1
fi

# The example playbook on the headsets as they began: one batch, the
# headsets read, three installed, the summary.
python3 -c 'import os, socket
s = socket.socket(socket.AF_UNIX); s.connect(os.environ["QZ7_SIM_CONTROL"]); s.sendall(b"reset\n")
assert s.recv(100).startswith(b"ok")'
example=$work/example.log
status=0
(cd "$work" && ansible-playbook -i "$here/inventory.yml" -e qz7_become=false "$src/ansible/examples/update-headsets.yml") \
    > "$example" 2>&1 || status=$?
cat "$example"
[ "$status" -eq 0 ] || { echo "fleet-test.sh: the example playbook exited with status $status"; fail=1; }
grep -q '"msg": "localhost: 3 installed, 0 up to date"' "$example" ||
    { echo "fleet-test.sh: the example's summary does not say 3 installed"; fail=1; }
if grep -n 'WARNING' "$example"; then echo "fleet-test.sh: the example playbook warned"; fail=1; fi
home_untouched fleet-test.sh || fail=1
[ "$fail" -eq 0 ] && echo "fleet-test.sh: every play passed"
exit "$fail"
