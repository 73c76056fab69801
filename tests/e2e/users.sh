#!/usr/bin/env bash
# The program where its users run it, through talvo-qz7 update and the
# windows (driven by drive_utility.sh under Xvfb), inside qz7-sim with one
# headset. Nothing of the simulator's sets anything for the program: each
# case runs in a mount namespace of its own with an empty /run, so that the
# computer's port lock folder is what the case makes it:
#   a. root, from the build folder, on a computer without the package: no
#      lock folder (the program makes it as the package does) -> installed;
#   b. a user at the seat in group plugdev, the folder made by the package's
#      tmpfiles line -> installed;
#   c. a user at the seat outside plugdev -> no-port-lock with the command
#      that adds them, nothing written to the headset;
#   d. a user at the seat after another user's download was killed (SIGKILL)
#      in its DSP transfer -> installed.
# Each checks the result or the message, the update history's last outcome
# (read by the user as the user), and the simulated headset's state.
#   users.sh TALVO_QZ7 UTILITY DRIVER TMPFILES_CONF QZ7_SIM
# USERS_FRONTS="cli" (or "windows") runs the cases of one front end alone.
# Exits 77 (skipped) with the reason where the machine cannot switch users
# or make mount namespaces.
set -euo pipefail
tool=$(realpath "$1") app=$(realpath "$2") driver=$(realpath "$3") conf=$(realpath "$4") simulator=$(realpath "$5")
[ -n "${QZ7_SIM_CONTROL:-}" ] || { echo "users.sh: run inside qz7-sim"; exit 1; }

skip() { echo "users.sh: skipped: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "needs root to switch users and to make mount namespaces (this is uid $(id -u))"
command -v setpriv >/dev/null || skip "setpriv is not installed"
unshare -m --propagation private true 2>/dev/null || skip "this machine does not allow mount namespaces"
command -v systemd-tmpfiles >/dev/null || skip "systemd-tmpfiles is not installed (it makes the package's lock folder)"
plugdev=$(getent group plugdev | cut -d: -f3) || skip "this computer has no group plugdev"
# Other users run the programs where they were built: a folder above them
# closed to others (a clone in a private temporary folder) keeps them out
# as it would keep out any user of this computer.
for program in "$tool" "$app"; do
    setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$program" ||
        skip "$program cannot be run by other users (a folder above it is closed to them)"
done

nobody=65534      # the user at the seat
other=4321        # another user (no account), whose download is killed
work=$(mktemp -d "${TMPDIR:-/tmp}/talvo-users.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
failures=0

fail() { echo "users.sh: $1: $2"; [ -z "${3:-}" ] || printf '%s\n' "$3"; failures=$((failures + 1)); }
sim() { "$simulator" ctl "$@" >/dev/null || { echo "users.sh: qz7-sim ctl $* was refused"; exit 1; }; }
state() { "$simulator" ctl state | cut -c4-; }
# field JSON KEY[/KEY...]: the value at that path, or nothing.
field() { python3 -c 'import json, sys; d = json.loads(sys.argv[1] or "{}")
for k in sys.argv[2].split("/"): d = d.get(k) if isinstance(d, dict) else None
print("" if d is None else d)' "$1" "$2"; }

# user_cmd WHO: sets cmd to the words that run a command as WHO (root,
# member, outsider, other), with a home and a state folder of its own (its
# update history); as WHO COMMAND...: runs COMMAND so.
user_cmd() {
    local uid groups
    case $1 in
    root) cmd=(env HOME="$work/home-root" XDG_STATE_HOME="$work/home-root/state"); return ;;
    member) uid=$nobody groups=--groups=$plugdev ;;
    outsider) uid=$nobody groups=--clear-groups ;;
    other) uid=$other groups=--groups=$plugdev ;;
    esac
    cmd=(setpriv --reuid="$uid" --regid="$uid" "$groups"
         env HOME="$work/home-$uid" XDG_STATE_HOME="$work/home-$uid/state" XAUTHORITY=)
}
as() {
    local cmd
    user_cmd "$1"
    shift
    "${cmd[@]}" "$@"
}
for uid in root $nobody $other; do
    mkdir -p "$work/home-$uid/state" "$work/home-$uid/instance" "$work/home-$uid/runtime"
    chmod 700 "$work/home-$uid/runtime"
    [ "$uid" = root ] || chown -R "$uid:$uid" "$work/home-$uid"
done

# The windows as WHO: a program that drive_utility.sh starts like the
# utility (the same process id all the way), with WHO's own instance and
# runtime folders.
wrapper() {
    local who=$1 uid=root cmd
    case $who in member | outsider) uid=$nobody ;; other) uid=$other ;; esac
    user_cmd "$who"
    {
        echo '#!/usr/bin/env bash'
        printf 'exec'
        printf ' %q' "${cmd[@]}" TALVO_INSTANCE_DIR="$work/home-$uid/instance" \
            XDG_RUNTIME_DIR="$work/home-$uid/runtime" "$app"
        echo ' "$@"'
    } >"$work/as-$who"
    chmod 755 "$work/as-$who"
    echo "$work/as-$who"
}

# The whole case inside its own mount namespace: /run empty, the lock folder
# as SETUP makes it (none, package), KILLED: another user's download killed
# first; then WHO updates through FRONT (cli, windows). Prints what it saw
# as KEY=VALUE lines.
in_namespace() {
    local setup=$1 killed=$2 who=$3 front=$4 out=$5
    mount -t tmpfs -o mode=0755 tmpfs /run
    if [ "$setup" = package ]; then systemd-tmpfiles --create "$conf"; fi
    if [ "$killed" = yes ]; then
        # A headset slow enough to be caught in its DSP transfer.
        sim set reply-us 2000
        sim seat-user "$other"
        # Started as a plain command (not through a function's subshell):
        # its process id is the tool's.
        local cmd pid i
        user_cmd other
        "${cmd[@]}" "$tool" update --yes --json >"$out.killed" 2>&1 &
        pid=$!
        for ((i = 0; i < 300; ++i)); do
            [ "$(field "$(state)" commands/dsp.data)" -gt 100 ] 2>/dev/null && break
            sleep 0.05
        done
        kill -KILL "$pid"
        wait "$pid" 2>/dev/null || true
        sim set reply-us 0
        echo "killed_at=$(field "$(state)" commands/dsp.data)"
        echo "left=$(ls /run/talvo-qz7 | tr '\n' ' ')"
    fi
    case $who in root) sim seat-user none ;; other) sim seat-user "$other" ;; *) sim seat-user "$nobody" ;; esac
    local status=0
    if [ "$front" = cli ]; then
        as "$who" "$tool" update --yes --json >"$out.json" 2>"$out.err" || status=$?
    else
        xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -ac" \
            bash "$driver" install "$(wrapper "$who")" "$out.windows" >"$out.drive" 2>&1 || status=$?
    fi
    echo "status=$status"
    echo "folder=$(stat -c '%a %U %G' /run/talvo-qz7 2>/dev/null || echo none)"
    echo "outcome=$(as "$who" "$tool" history --json 2>/dev/null | python3 -c 'import json, sys
records = json.load(sys.stdin)["records"]  # newest first
print(records[0]["outcome"] if records else "none")')"
}

# case NAME SETUP KILLED WHO FRONT WANT_RESULT WANT_TEXT WANT_MCU
run_case() {
    local name=$1 setup=$2 killed=$3 who=$4 front=$5 want=$6 text=$7 mcu=$8
    local out=$work/$name
    mkdir -p "$out.windows"
    chmod 777 "$out.windows"
    sim reset
    sim set reboot-ms 300
    local before seen
    before=$(state)
    export -f user_cmd as sim state field wrapper in_namespace
    export tool app driver conf simulator work nobody other plugdev
    seen=$(unshare -m --propagation private bash -c 'in_namespace "$@"' _ "$setup" "$killed" "$who" "$front" "$out") ||
        { fail "$name" "the case did not run" "$seen"; return; }
    local after status folder outcome
    after=$(state)
    status=$(sed -n 's/^status=//p' <<<"$seen")
    folder=$(sed -n 's/^folder=//p' <<<"$seen")
    outcome=$(sed -n 's/^outcome=//p' <<<"$seen")
    [ "$outcome" = "$want" ] || fail "$name" "the history's last outcome is '$outcome', not '$want'" "$seen"
    [ "$(field "$after" mcu)" = "$mcu" ] || fail "$name" "the headset holds MCU $(field "$after" mcu), not $mcu"
    if [ "$want" != installed ]; then
        [ "$(field "$after" commands/dsp.start)" = 0 ] && [ "$(field "$after" commands/mcu.start)" = 0 ] ||
            fail "$name" "something was written to the headset" "$after"
    fi
    if [ "$killed" = yes ]; then
        [ "$(sed -n 's/^killed_at=//p' <<<"$seen")" -gt 100 ] 2>/dev/null ||
            fail "$name" "the other user's download was not killed in its DSP transfer" "$seen"
    fi
    if [ "$setup" = none ] && [ "$who" = root ]; then
        [ "$folder" = "3770 root plugdev" ] || fail "$name" "the lock folder is '$folder', not as the package makes it"
    fi
    if [ "$front" = cli ]; then
        local result next
        result=$(grep '"event":"result"' "$out.json" | tail -n 1 || true)
        [ "$(field "$result" result)" = "$want" ] ||
            fail "$name" "result '$(field "$result" result)', not '$want'" "$(cat "$out.json" "$out.err")"
        [ "$want" = installed ] && { [ "$status" = 0 ] || fail "$name" "exit status $status"; }
        [ "$want" != installed ] && { [ "$status" = 1 ] || fail "$name" "exit status $status, not 1"; }
        [ -z "$text" ] || [ "$(field "$result" next_step)" = "$text" ] ||
            fail "$name" "next step '$(field "$result" next_step)', not '$text'"
    else
        local message
        message=$(sed -n 's/^e2e: final-message: //p' "$out.drive")
        grep -qF -- "$text" <<<"$message" || fail "$name" "the message says '$message', not '$text'" "$(cat "$out.drive")"
    fi
    echo "users.sh: $name: $outcome ($(wc -l <<<"$seen") lines seen)"
}

installed_mcu=01.01.06
start_mcu=$(field "$(state)" mcu)
add="Add nobody to group plugdev (sudo adduser nobody plugdev) and log in again."
success="Firmware Upgrade Successful."
for front in ${USERS_FRONTS:-cli windows}; do
    [ "$front" = cli ] && ok="" || ok=$success
    run_case "$front-a-root-no-folder" none no root "$front" installed "$ok" "$installed_mcu"
    run_case "$front-b-member-package-folder" package no member "$front" installed "$ok" "$installed_mcu"
    if [ "$front" = cli ]; then text=$add; else text="Firmware Upgrade Failure. | This computer does not let the update lock the headset's USB port. Nothing was installed. $add"; fi
    run_case "$front-c-outsider" package no outsider "$front" no-port-lock "$text" "$start_mcu"
    run_case "$front-d-after-a-killed-download" package yes member "$front" installed "$ok" "$installed_mcu"
done
[ "$failures" = 0 ] || { echo "users.sh: $failures failed"; exit 1; }
echo "users.sh: every case as expected"
