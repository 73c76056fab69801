#!/usr/bin/env bash
# talvo-qz7 on a real terminal (a tmux pane), inside qz7-sim --headsets 2:
#  1. the question, a progress line per headset (phase, percent, packets per
#     second, time left), the result lines and the summary;
#  2. Ctrl-C: the first warns and the update goes on, the second stops it
#     with status 130 and says how the headsets are left;
#  3. --json to a file: the question is still on the terminal, the
#     file holds JSON lines only;
#  4. Ctrl-C twice while a headset restarts: acted on at once, status 130,
#     the headset said to be left restarting;
#  5. the terminal closed in the DSP transfer (a hang-up): each headset ends
#     installed and its outcome is in the update history;
#  6. 60 columns: no line longer than the terminal; TERM=dumb: no cursor
#     codes at all.
#   terminal.sh TALVO_QZ7
set -euo pipefail
tool=$1
[ -n "${QZ7_SIM_CONTROL:-}" ] || { echo "terminal.sh: run inside qz7-sim --headsets 2"; exit 1; }
# The simulator's USB controller, as the tool shows its ports ("00:14.0").
ctl=${QZ7_SIM_CONTROLLER#0000:}
NAME=terminal
# shellcheck source=panes.sh
source "$(dirname "$0")/panes.sh"
sim() { python3 -c 'import os, socket, sys
s = socket.socket(socket.AF_UNIX); s.connect(os.environ["QZ7_SIM_CONTROL"])
s.sendall((sys.argv[1] + "\n").encode()); print(s.recv(65536).decode().strip())' "$1"; }
# Both headsets as they began, each restarting in 300 ms.
fresh() {
    sim reset >/dev/null
    sim "set reboot-ms ${1:-300}" >/dev/null
    sim "@2 set reboot-ms ${1:-300}" >/dev/null
}
# start [WIDTH] COMMAND: COMMAND in a new pane, its status shown after it.
start() {
    local width=150
    if [[ $1 =~ ^[0-9]+$ ]]; then width=$1; shift; fi
    pane "$width" 40 "$1"
}
fail() { echo "terminal.sh: $1; the terminal shows:"; screen; exit 1; }
mcu() { sim "@$1 state" | python3 -c 'import json, sys; print(json.loads(sys.stdin.read()[3:])["mcu"])'; }

# 1. The whole update, answered on the terminal.
start "$tool update --all"
wait_for 'Do not unplug a headset or stop this tool until the update is complete\. \[y/N\]' 30
screen | grep -A2 'Install MCU 01.01.06 and DSP 01.01.00.06 on 2 headsets:' | tr '\n' '|' |
    grep -q "^[^|]*|  QZ7-00012345-1  port ${ctl}-1|  QZ7-00012345-2  port ${ctl}-3|\$" \
    || fail "the question does not name the release and the headsets, one a line"
t send-keys -t qz7 y Enter
wait_for "QZ7-00012345-1 ${ctl}-1  DSP +[0-9]+ %" 30
wait_for 'packets/s +[0-9]+:[0-9]{2} left' 60
wait_for 'EXIT=' 180
s=$(screen)
grep -q 'EXIT=0' <<<"$s" || fail "the update did not end with status 0"
[ "$(grep -c 'Firmware Upgrade Successful\.' <<<"$s")" -eq 2 ] || fail "not two successes"
grep -q '2 installed, 0 up to date, 0 failed\.' <<<"$s" || fail "no summary"
# One line per headset, redrawn in place: no stack of progress lines.
[ "$(grep -c "${ctl}-1 " <<<"$s")" -le 2 ] || fail "the progress lines were not redrawn in place"

# 2. Ctrl-C once, then twice.
fresh
start "$tool update --all"
wait_for '\[y/N\]' 30
t send-keys -t qz7 y Enter
wait_for "${ctl}-1  DSP +[0-9]+ %" 30
t send-keys -t qz7 C-c
wait_for 'stopping now may leave a headset that needs the update run again; press Ctrl-C again to stop' 10
screen | grep -q 'EXIT=' && fail "the first Ctrl-C ended the tool"
t send-keys -t qz7 C-c
wait_for 'EXIT=' 120
s=$(screen)
grep -q 'EXIT=130' <<<"$s" || fail "the stopped update did not end with status 130"
grep -q 'stopping after the packet in flight' <<<"$s" || fail "no word on the stop"
grep -q "QZ7-00012345-1 on port ${ctl}-1 is not finished" <<<"$s" || fail "the unfinished headset is not named"
grep -q 'Stopped\. The headset is left as an unplug would leave it: run the update again\.' <<<"$s" \
    || fail "no stopped headset named"

# 3. Standard output to a file: the question stays on the terminal.
fresh
start "$tool update --all --json > $work/out.json"
wait_for 'Do not unplug a headset or stop this tool until the update is complete\. \[y/N\]' 30
t send-keys -t qz7 y Enter
wait_for 'EXIT=' 180
screen | grep -q 'EXIT=0' || fail "the update to a file did not end with status 0"
python3 - "$work/out.json" <<'PY' || fail "the file does not hold JSON lines only"
import json, os, sys
lines = open(sys.argv[1]).read().splitlines()
events = [json.loads(line) for line in lines]
assert all(e["schema"] == 1 for e in events), lines
phases = {e["phase"] for e in events if e["event"] == "progress"}
assert {"reading", "dsp", "mcu", "restart", "verify"} <= phases, phases
assert [e["result"] for e in events if e["event"] == "result"] == ["installed", "installed"], lines
PY

# 4. Ctrl-C twice while the headset restarts (it would stay away 30 s).
fresh 30000
start "$tool update --serial QZ7-00012345-1 --yes"
wait_for "QZ7-00012345-1 ${ctl}-1  restarting: waiting for the headset to come back" 60
t send-keys -t qz7 C-c
wait_for 'press Ctrl-C again to stop' 10
t send-keys -t qz7 C-c
wait_for 'EXIT=' 5
s=$(screen)
grep -q 'EXIT=130' <<<"$s" || fail "a stop in the restart did not end with status 130"
grep -q "QZ7-00012345-1 on port ${ctl}-1 is left restarting: it finishes the restart on its own" <<<"$s" \
    || fail "the headset is not said to be left restarting"
grep -q 'Stopped while the headset restarts' <<<"$s" || fail "the result does not say it was left restarting"

# 5. The terminal closed in the DSP transfer: the update goes on to its end.
fresh
start "$tool update --all --yes"
wait_for "${ctl}-3  DSP +[0-9]+ %" 30
t kill-server
for ((i = 0; i < 1800; ++i)); do
    installed=$("$tool" history --json | python3 -c 'import json, os, sys
print(sum(r["outcome"] == "installed" for r in json.load(sys.stdin)["records"]))')
    [ "$installed" -ge 6 ] && break
    sleep 0.1
done
# Two installs each from the first and third cases above, and these two.
[ "$installed" -ge 6 ] || { echo "terminal.sh: after the hang-up, $installed installs on record"; "$tool" history; exit 1; }
[ "$(mcu 1)" = 01.01.06 ] && [ "$(mcu 2)" = 01.01.06 ] || { echo "terminal.sh: not installed after the hang-up"; exit 1; }

# 6. 60 columns, then a dumb terminal.
fresh
start 60 "$tool update --all --yes"
wait_for 'EXIT=' 180
s=$(screen)
grep -q 'EXIT=0' <<<"$s" || fail "the update in 60 columns did not end with status 0"
long=$(awk 'length($0) > 60' <<<"$s")
[ -z "$long" ] || fail "lines longer than 60 columns: $long"
fresh
start "sleep 1; TERM=dumb $tool update --all --yes"
t pipe-pane -t qz7 -o "cat > $work/dumb.raw"
wait_for 'EXIT=' 180
s=$(screen)
grep -q 'EXIT=0' <<<"$s" || fail "the update on a dumb terminal did not end with status 0"
grep -q $'\e' "$work/dumb.raw" && fail "cursor codes on a dumb terminal: $(grep -c $'\e' "$work/dumb.raw") lines"
grep -q "QZ7-00012345-2 ${ctl}-3  DSP " "$work/dumb.raw" || fail "no progress on a dumb terminal"
[ "$(grep -c 'Firmware Upgrade Successful\.' "$work/dumb.raw")" -eq 2 ] || fail "not two successes on a dumb terminal"
echo "terminal.sh: ok"
