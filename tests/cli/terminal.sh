#!/usr/bin/env bash
# talvo-qz7 on a real terminal (a tmux pane), inside qz7-sim --headsets 2:
# the question, a progress line per headset (percent, packets per second,
# time left), the result lines and the summary; then an update stopped by
# Ctrl-C: the first warns and the update goes on, the second stops it with
# status 130 and says how the headsets are left.
#   terminal.sh TALVO_QZ7
set -euo pipefail
tool=$1
[ -n "${QZ7_SIM_CONTROL:-}" ] || { echo "terminal.sh: run inside qz7-sim --headsets 2"; exit 1; }
# A tmux server of its own for each part: a server being killed may still
# answer a new client, which then sees it exit under it.
base=$(mktemp -u "${TMPDIR:-/tmp}/talvo-tmux.XXXXXX")
part=0
sock=$base.0
t() { tmux -S "$sock" "$@"; }
trap 'for s in "$base".*; do tmux -S "$s" kill-server 2>/dev/null || true; rm -f "$s"; done' EXIT

screen() { t capture-pane -p -J -t qz7 -S -200; }
# Waits up to $2 seconds for the pane to show the extended regular expression $1.
wait_for() {
    local i
    for ((i = 0; i < $2 * 10; ++i)); do
        screen | grep -Eq -- "$1" && return 0
        sleep 0.1
    done
    echo "terminal.sh: no '$1' within $2 s; the terminal shows:"
    screen
    exit 1
}
sim() { python3 -c 'import os, socket, sys
s = socket.socket(socket.AF_UNIX); s.connect(os.environ["QZ7_SIM_CONTROL"])
s.sendall((sys.argv[1] + "\n").encode()); print(s.recv(65536).decode().strip())' "$1"; }
start() {
    part=$((part + 1))
    sock=$base.$part
    t new-session -d -s qz7 -x 150 -y 40 "$tool update --all; echo EXIT=\$?; sleep 600"
}
fail() { echo "terminal.sh: $1; the terminal shows:"; screen; exit 1; }

# 1. The whole update, answered on the terminal.
start
wait_for 'Do not unplug a headset or stop this tool until the update is complete\. \[y/N\]' 30
screen | grep -q 'Install MCU 01.01.06 and DSP 01.01.00.06 on 2 headset(s): QZ7-00012345-1 on /dev/hidraw0, QZ7-00012345-2 on /dev/hidraw1?' \
    || fail "the question does not name the release and the headsets"
t send-keys -t qz7 y Enter
wait_for 'QZ7-00012345-1 /dev/hidraw0 +[0-9]+ %' 30
wait_for 'packets/s +[0-9]+:[0-9]{2} left' 60
wait_for 'EXIT=' 180
s=$(screen)
grep -q 'EXIT=0' <<<"$s" || fail "the update did not end with status 0"
[ "$(grep -c 'Firmware Upgrade Successful\.' <<<"$s")" -eq 2 ] || fail "not two successes"
grep -q '2 installed, 0 up to date, 0 failed\.' <<<"$s" || fail "no summary"
# One line per headset, redrawn in place: no stack of progress lines.
[ "$(grep -c '/dev/hidraw0' <<<"$s")" -le 2 ] || fail "the progress lines were not redrawn in place"

# 2. Ctrl-C once, then twice.
sim reset >/dev/null
sim "set reboot-ms 300" >/dev/null
sim "@2 set reboot-ms 300" >/dev/null
start
wait_for '\[y/N\]' 30
t send-keys -t qz7 y Enter
wait_for '/dev/hidraw0 +[0-9]+ %' 30
t send-keys -t qz7 C-c
wait_for 'stopping now may leave a headset that needs the update run again; press Ctrl-C again to stop' 10
screen | grep -q 'EXIT=' && fail "the first Ctrl-C ended the tool"
t send-keys -t qz7 C-c
wait_for 'EXIT=' 120
s=$(screen)
grep -q 'EXIT=130' <<<"$s" || fail "the stopped update did not end with status 130"
grep -q 'stopping after the packet in flight' <<<"$s" || fail "no word on the stop"
grep -q 'Stopped\. The headset is left as an unplug would leave it: run the update again\.' <<<"$s" \
    || fail "no stopped headset named"
echo "terminal.sh: ok"
