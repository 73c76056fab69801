#!/usr/bin/env bash
# talvo-qz7 with ten headsets, three of them failing, as a support desk runs
# it (inside qz7-sim --headsets 10), the simulator driven by `qz7-sim ctl`:
#  1. update --all on a terminal (tmux) of 80 and of 120 columns: the
#     reading is said while the silent headset holds it; the question names
#     first the headset that could not be read, with its port and why, then
#     lists one headset a line; no line is wider than the terminal; each
#     headset's result once; the failed ones last, with their ports;
#  2. check with one headset due and one silent exits 10, on a terminal of 80
#     columns its messages broken between words; README's fleet script then
#     updates the one it can and says not every headset was;
#  3. update piped into cat: plain lines, no JSON, no cursor codes; list in a
#     pipe: one record a line, or fitted to $COLUMNS when it is set;
#  4. usage mistakes: at most three lines, the suggestion, exit status 2;
#  5. the JSON's port keys, in the order of the ports;
#  6. --verbose: the trace on standard error;
#  7. qz7-sim ctl's exit statuses.
#   fleet.sh TALVO_QZ7 QZ7_SIM README
set -euo pipefail
tool=$1
simulator=$2
readme=$3
[ -n "${QZ7_SIM_CONTROL:-}" ] || { echo "fleet.sh: run inside qz7-sim --headsets 10"; exit 1; }
# The simulator's USB controller, as the tool shows its ports ("00:14.0"), and
# as a pattern.
ctl=${QZ7_SIM_CONTROLLER#0000:}
ctl_re=${ctl//./\\.}
NAME=fleet
# shellcheck source=panes.sh
source "$(dirname "$0")/panes.sh"

fail() { echo "fleet.sh: $1"; [ -z "${2:-}" ] || printf '%s\n' "$2"; exit 1; }
sim() { "$simulator" ctl "$@" >/dev/null || fail "qz7-sim ctl $* was refused"; }
# start WIDTH COMMAND: COMMAND in a new tmux pane WIDTH columns wide.
start() { pane "$1" 50 "$2"; }
# Every headset as it began, restarting in 300 ms; headsets 4, 7 and 9 fail:
# 4 in its DSP transfer, 7 answers nothing, 9 is pulled out in its MCU one.
three_failing() {
    sim reset
    for k in 1 2 3 4 5 6 7 8 9 10; do sim "@$k set reboot-ms 300"; done
    sim @4 fault 'nak@dsp:data#100'
    sim @7 fault silent
    sim @9 fault 'unplug@mcu:data#50'
}
port() { case $1 in 1) echo 1 ;; 9) echo 10.1 ;; 10) echo 10.2 ;; *) echo $(($1 + 1)) ;; esac; }

# 1. The whole update on a terminal of each width.
for width in 80 120; do
    three_failing
    start "$width" "$tool update --all"
    # The silent headset holds the reading for its 5 s: the terminal says so.
    wait_for '^Reading 10 headsets\.\.\.' 5
    wait_for '\[y/N\]' 30
    s=$(screen)
    grep -q '^Install MCU 01.01.06 and DSP 01.01.00.06 on 9 headsets:$' <<<"$s" ||
        fail "$width columns: the question does not name the nine headsets it can read" "$s"
    # Before them, the one that could not be read: its port and why.
    sed -n '/^1 headset could not be read and will not be updated:$/,/^Install MCU/p' <<<"$s" |
        grep -Eq "^  \\(not read\\) +port ${ctl_re}-8 +could not be read: Unable" ||
        fail "$width columns: the question does not name the unreadable headset first, with its port and why" "$s"
    asked=$(sed -n '/^Install MCU/,/\[y\/N\]/p' <<<"$s" | grep -E '^  (QZ7|\(not)' | awk '{ print $1 " " $3 }' | tr '\n' ' ')
    want=
    for k in 1 2 3 4 5 6 8 9 10; do want+="QZ7-00012345-$k ${ctl}-$(port "$k") "; done
    [ "$asked" = "$want" ] || fail "$width columns: not one headset a line in the order of their ports" "$s"
    t send-keys -t qz7 y Enter
    wait_for '^EXIT=' 180
    s=$(screen)
    grep -q '^EXIT=1$' <<<"$s" || fail "$width columns: not exit status 1" "$s"
    long=$(awk -v w="$width" 'length($0) >= w' <<<"$s")
    [ -z "$long" ] || fail "$width columns: lines as wide as the terminal" "$long"
    # Each headset's result once, in its row: serial, port, sentence.
    for k in 1 2 3 4 5 6 7 8 9 10; do
        who="QZ7-00012345-$k"
        [ "$k" = 7 ] && who='\(not read\)'
        n=$(grep -Ec "^$who +${ctl_re}-$(port "$k") +(Firmware Upgrade|Your Firmware)" <<<"$s" || true)
        [ "$n" = 1 ] || fail "$width columns: headset $k's result $n times" "$s"
    done
    [ "$(grep -o 'Firmware Upgrade Successful\.' <<<"$s" | wc -l)" = 7 ] || fail "$width columns: not seven successes" "$s"
    # Last, the failed ones: serial, port, what to do (lines wrapped under it).
    failed=$(sed -n '/^7 installed, 0 up to date, 3 failed\. What to do:$/,/^EXIT=/p' <<<"$s" |
        sed '1d;$d' | grep -v '^ ' | sed 's/^(not read)/(not-read)/' | awk '{ print $1 " " $2 " " $3 }' | tr '\n' '|')
    [ "$failed" = "QZ7-00012345-4 ${ctl}-5 Leave|(not-read) ${ctl}-8 Unplug|QZ7-00012345-9 ${ctl}-10.1 Plug|" ] ||
        fail "$width columns: the failed ones are not named last with their ports and what to do ($failed)" "$s"
done

# 2. check with one headset due and one silent; then README's fleet script.
sim reset
for k in 2 3 4 5 6 7 8 9 10; do
    sim "@$k set mcu 01.01.06"
    sim "@$k set dsp2 01.01.00.06"
done
sim @3 fault silent
status=0
"$tool" check >"$work/check.out" 2>"$work/check.err" || status=$?
[ "$status" = 10 ] || fail "check with one due and one silent: status $status, not 10" "$(cat "$work/check.out" "$work/check.err")"
grep -q '^1 due, 8 up to date, 1 unreadable, 0 busy\.$' "$work/check.out" || fail "check: no count" "$(cat "$work/check.out")"
grep -q "the headset on port ${ctl}-4 (/dev/hidraw2) could not be read" "$work/check.err" ||
    fail "check: the silent headset is not named on standard error" "$(cat "$work/check.err")"
# On a terminal of 80 columns, standard error too is broken between words:
# no line the terminal had to wrap.
start 80 "$tool check"
wait_for '^EXIT=' 30
s=$(screen)
grep -q '^EXIT=10$' <<<"$s" || fail "check on a terminal: not exit status 10" "$s"
grep -q 'could not be read:' <<<"$s" || fail "check on a terminal: the silent headset not named" "$s"
long=$(awk 'length($0) >= 80' <<<"$s")
[ -z "$long" ] || fail "check on a terminal of 80 columns: lines it had to wrap" "$long"
awk '/^talvo-qz7 check$/ { on = 1 } on && /^```$/ { exit } on { print }' "$readme" >"$work/fleet-script.sh"
grep -q 'update --all --yes --json > update.log' "$work/fleet-script.sh" || fail "README's fleet script not found" "$(cat "$work/fleet-script.sh")"
status=0
(cd "$work" && PATH=$(dirname "$tool"):$PATH sh fleet-script.sh >script.out 2>script.err) || status=$?
[ "$status" = 1 ] || fail "README's fleet script: status $status, not 1" "$(cat "$work/script.out" "$work/script.err")"
grep -q 'not every headset was updated: see update.log' "$work/script.err" || fail "README's fleet script says nothing" "$(cat "$work/script.err")"
python3 - "$work/update.log" <<'PY' || fail "README's fleet script: update.log" "$(cat "$work/update.log")"
import json, os, sys
results = {e["serial"] or e["port"]: e["result"] for e in map(json.loads, open(sys.argv[1])) if e["event"] == "result"}
assert results["QZ7-00012345-1"] == "installed", results
assert results["usb-%s-4/input0" % os.environ["QZ7_SIM_CONTROLLER"]] == "no-communication", results
assert sum(r == "up-to-date" for r in results.values()) == 8, results
PY

# 3. Piped into cat: the lines of a terminal that cannot move the cursor.
three_failing
start 120 "$tool update --all --yes | cat > $work/pipe.txt"
wait_for '^EXIT=' 180
grep -q '^{' "$work/pipe.txt" && fail "update | cat: JSON" "$(cat "$work/pipe.txt")"
grep -q $'\e' "$work/pipe.txt" && fail "update | cat: cursor codes" "$(cat -v "$work/pipe.txt")"
grep -q '^7 installed, 0 up to date, 3 failed\. What to do:$' "$work/pipe.txt" || fail "update | cat: no results" "$(cat "$work/pipe.txt")"
# list in a pipe: a header and one record a line, whole; with $COLUMNS, lines
# that fit it, broken between words.
sim reset
env -u COLUMNS "$tool" list | cat >"$work/list.txt"
[ "$(wc -l <"$work/list.txt")" = 11 ] && [ "$(grep -c 'QZ7-00012345-[0-9]* .* DSP slot 2$' "$work/list.txt")" = 10 ] ||
    fail "list | cat: not one record a line" "$(cat "$work/list.txt")"
COLUMNS=72 "$tool" list | cat >"$work/list72.txt"
long=$(awk 'length($0) >= 72' "$work/list72.txt")
[ -z "$long" ] && [ "$(grep -c '^    MCU, DSP slot 2$' "$work/list72.txt")" = 10 ] ||
    fail "COLUMNS=72 list | cat: not fitted to 72 columns between fields" "$(cat "$work/list72.txt")"

# 4. Usage mistakes: the reason, the nearest option, where to find help.
for line in "list --jsn|did you mean --json?" "update --all --yse|did you mean --yes?" \
    "chekc|did you mean \"check\"?" "history --sinse 2026-01-01|did you mean --since?"; do
    IFS='|' read -r args says <<<"$line"
    status=0
    # shellcheck disable=SC2086
    out=$("$tool" $args 2>&1) || status=$?
    [ "$status" = 2 ] && [ "$(wc -l <<<"$out")" -le 3 ] && grep -qF -- "$says" <<<"$out" && grep -q -- '--help' <<<"$out" ||
        fail "talvo-qz7 $args: status $status" "$out"
done

# 5. The JSON's port keys, in the order of the ports.
sim reset
"$tool" list --json | python3 -c '
import json, os, sys
headsets = json.load(sys.stdin)["headsets"]
ports = [h["port"] for h in headsets]
want = ["usb-%s-%s/input0" % (os.environ["QZ7_SIM_CONTROLLER"], p) for p in ["1", "3", "4", "5", "6", "7", "8", "9", "10.1", "10.2"]]
assert ports == want, ports
assert [h["serial"] for h in headsets] == ["QZ7-00012345-%d" % k for k in range(1, 11)], headsets
' || fail "list --json: not the ports in their order"
three_failing
"$tool" update --all --yes --json >"$work/update.json" || true
python3 - "$work/update.json" <<'PY' || fail "update --json: the ports" "$(cat "$work/update.json")"
import json, os, sys
events = [json.loads(line) for line in open(sys.argv[1])]
results = [e for e in events if e["event"] == "result"]
assert sorted(e["port"] for e in results if e["result"] != "installed") == \
    ["usb-%s-%s/input0" % (os.environ["QZ7_SIM_CONTROLLER"], p) for p in ["10.1", "5", "8"]], results
assert all(e["port"] == e["headset"]["port"] for e in results), results
assert all(e["port"] for e in events if e["event"] == "progress"), events
PY

# 6. --verbose: the trace on standard error, nothing of it without.
sim reset
"$tool" list --verbose 2>"$work/verbose.err" >/dev/null
grep -q 'CUSB.cpp:[0-9]* usb: ' "$work/verbose.err" || fail "list --verbose: no trace" "$(head "$work/verbose.err")"
"$tool" list 2>"$work/quiet.err" >/dev/null
[ ! -s "$work/quiet.err" ] || fail "list: a trace without --verbose" "$(head "$work/quiet.err")"

# 7. qz7-sim ctl: 0 done, 1 refused, 2 no simulator.
for line in "0|@10 state" "1|@11 unplug" "1|set mcu 1.2" "2|--socket $work/none state"; do
    IFS='|' read -r want args <<<"$line"
    status=0
    # shellcheck disable=SC2086
    "$simulator" ctl $args >/dev/null 2>&1 || status=$?
    [ "$status" = "$want" ] || fail "qz7-sim ctl $args: status $status, not $want"
done
[ "$(printf '@2 unplug\n@2 plug\n' | "$simulator" ctl)" = $'ok\nok' ] || fail "qz7-sim ctl: requests from standard input"

echo "fleet.sh: ok"
