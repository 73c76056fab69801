#!/usr/bin/env bash
# Drives the utility as a user would, through the X server with xdotool:
#   drive_utility.sh install|decline UTILITY WORKDIR
# It runs inside an X server (xvfb-run) inside qz7-sim. It prints what it
# saw as "e2e: KEY: VALUE" lines for the test to check, and fails with
# "e2e: error: ..." when a step does not happen in time. The utility's trace
# is in WORKDIR/trace.log.
#
#   install  ticks the agreement's box, presses Enter for OK, clicks
#            "Install Update", OK on the warning, waits for the final
#            message, clicks its OK and closes the main window with Esc.
#   decline  clicks the agreement's CANCEL and watches the process end.
#   term-in-dsp, hup-in-dsp
#            install, and send SIGTERM (SIGHUP) to the utility once the
#            simulated headset has taken 500 DSP packets; after SIGTERM it
#            watches the process end, after SIGHUP it goes on as install.
#   term-at-warning
#            clicks "Install Update" and sends SIGTERM while the warning is
#            open.
# The update history is WORKDIR/state's; its last record's outcome is
# reported ("record: OUTCOME"). QZ7_SIM_BIN names qz7-sim, whose control
# socket tells the headset's state.
#
# Positions are the controls' template rectangles at 96 DPI (one dialog unit
# is 1.5 pixels across and 1.625 down), relative to each window's client area.
set -euo pipefail

mode=$1 utility=$2 work=$3
trace=$work/trace.log

readonly MAIN_TITLE="Sundrift Firmware Update Utility"
# Agreement, template 103: check box (25,279,15,13), OK (186,301,90,20),
# CANCEL (85,301,90,20); the buttons take their face's size, 135 x 33.
readonly AGREE_CHECK="43 463" AGREE_CANCEL="194 505"
# Main window: "Install Update" at 475,265-610,298.
readonly INSTALL_BUTTON="542 281"
# Message, template 136: OK (236,76,90,22), 135 x 33.
readonly MESSAGE_OK="421 139"

say() { echo "e2e: $*"; }
fail()
{
    say "error: $*"
    local window
    echo "--- the utility's visible windows ---"
    for window in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        echo "$window \"$(xdotool getwindowname "$window")\" $(xdotool getwindowgeometry "$window" | tr -s ' \n' ' ')"
    done
    if [ -s "$trace" ]; then
        echo "--- utility trace ---"
        cat "$trace"
    fi
    exit 1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# wait_for SECONDS WHAT COMMAND...: runs COMMAND every 50 ms until it
# succeeds; fails the run with WHAT after SECONDS.
wait_for()
{
    local seconds=$1 what=$2
    shift 2
    local deadline=$(($(now_ms) + seconds * 1000))
    until "$@"; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "timed out after ${seconds} s waiting for $what"
        sleep 0.05
    done
}

alive() { kill -0 "$pid" 2>/dev/null; }

# The utility's visible windows whose title matches $1, one id a line.
windows_named() { xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null || true; }

# The agreement has no caption: its WM_NAME is empty, so it is found as the
# process's first visible window.
found_agreement() { agreement=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1); [ -n "$agreement" ]; }
found_main() { main=$(windows_named "$MAIN_TITLE" | head -n 1); [ -n "$main" ]; }
# The message and progress dialogs carry the main window's title too. A
# message is a visible one besides the main window that has not been seen
# before: the windows already handled are in $seen, one id a line (a closed
# window's unmap may still be on its way when the next message is traced).
seen=""
others() { windows_named "$MAIN_TITLE" | grep -vx "$main" || true; }
found_message() { message=$(others | grep -vxF "${seen:-none}" | head -n 1); [ -n "$message" ]; }
no_other_window() { [ -z "$(others)" ]; }
agreement_gone()
{
    local visible
    visible=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true)
    ! grep -qx "$agreement" <<<"$visible"
}
# While the download runs: true once the message after the warning is
# traced; until then notes the windows shown (the progress dialog). The list
# is taken before the trace is read, so a window listed in a round that ends
# without the trace was shown before the message was created.
progress_seen=no
download_ended()
{
    local shown window
    shown=$(others)
    more_messages_than "$1" && return 0
    for window in $shown; do
        if ! grep -qxF "$window" <<<"$seen"; then
            seen+="$window"$'\n'
            progress_seen=yes
        fi
    done
    return 1
}

messages_shown() { grep -c 'dialog: Message shown: ' "$trace" || true; }
more_messages_than() { [ "$(messages_shown)" -gt "$1" ]; }
# The Nth "Message shown" line as TITLE | DETAIL.
message_text()
{
    grep 'dialog: Message shown: ' "$trace" | sed -n "${1}p" |
        sed -E 's/.*dialog: Message shown: "(.*)" "(.*)"$/\1 | \2/'
}

click() # WINDOW "X Y"
{
    # shellcheck disable=SC2086
    xdotool mousemove --window "$1" $2 click 1
}

# The pixels of the layout above are those of 96 DPI.
echo "Xft.dpi: 96" | xrdb -merge

mkdir -p "$work/instance" "$work/runtime"
chmod 700 "$work/runtime"
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="dialog.debug=true;app.debug=true" \
    TALVO_INSTANCE_DIR="$work/instance" XDG_RUNTIME_DIR="$work/runtime" XDG_STATE_HOME="$work/state" \
    "$utility" >"$work/utility.out" 2>"$trace" &
pid=$!
# Whatever happens to this script, the utility does not outlive it.
trap 'kill "$pid" 2>/dev/null || true' EXIT

started=$(now_ms)
wait_for 15 "the agreement dialog" found_agreement
say "agreement: $(xdotool getwindowname "$agreement")"

finish()
{
    wait_for 15 "the utility to end" eval '! alive'
    local status=0
    wait "$pid" || status=$?
    say "exit: $status"
    say "elapsed-ms: $(($(now_ms) - started))"
    say "record: $(python3 -c 'import sqlite3, sys
try:
    row = sqlite3.connect(sys.argv[1]).execute("SELECT outcome FROM updates ORDER BY id DESC LIMIT 1").fetchone()
    print("none" if row is None else row[0] or "interrupted")
except sqlite3.Error:
    print("none")' "$work/state/talvo/history.sqlite")"
}

# The number of COMMAND ("dsp.data") the simulated headset has taken.
taken()
{
    "${QZ7_SIM_BIN:?}" ctl state | sed 's/^ok //' |
        python3 -c 'import json, sys; print(json.load(sys.stdin)["commands"].get(sys.argv[1], 0))' "$1"
}
dsp_under_way() { [ "$(taken dsp.data)" -gt 500 ]; }

# Accepts the agreement and waits for the main window.
open_main()
{
    click "$agreement" "$AGREE_CHECK"
    # OK is the default button: Enter presses it once the box is ticked.
    xdotool key --clearmodifiers Return
    wait_for 15 "the main window" found_main
    wait_for 5 "the agreement to close" agreement_gone
    say "main-window: $(xdotool getwindowname "$main")"
}

# Clicks "Install Update" until the warning comes (the button is enabled
# once the headset has been read); BEFORE is the count of messages before.
ask_install()
{
    local deadline=$(($(now_ms) + 15000))
    until more_messages_than "$before"; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "Install Update brought no warning within 15 s"
        click "$main" "$INSTALL_BUTTON"
        for _ in $(seq 20); do
            more_messages_than "$before" && break
            sleep 0.05
        done
    done
    say "warning: $(message_text $((before + 1)))"
    wait_for 10 "the warning's window" found_message
    seen+="$message"$'\n'
}

case $mode in
decline)
    click "$agreement" "$AGREE_CANCEL"
    # Until the process has ended, no main window may appear.
    deadline=$(($(now_ms) + 10000))
    main_seen=no
    while alive && [ "$(now_ms)" -lt "$deadline" ]; do
        main=none
        if found_main; then main_seen=yes; fi
        sleep 0.05
    done
    say "main-window: $main_seen"
    finish
    ;;
install | hup-in-dsp)
    open_main
    before=$(messages_shown)
    ask_install
    click "$message" "$MESSAGE_OK"
    if [ "$mode" = hup-in-dsp ]; then
        wait_for 60 "the DSP transfer" dsp_under_way
        kill -HUP "$pid"
        say "signal: HUP"
    fi

    # The download, the headset's restart and the read-back.
    wait_for 60 "the final message" download_ended $((before + 1))
    say "progress-dialog: $progress_seen"
    say "final-message: $(message_text $((before + 2)))"
    wait_for 10 "the final message's window" found_message
    click "$message" "$MESSAGE_OK"
    wait_for 10 "the final message to close" no_other_window

    # Close the main window: Esc ends it, as the close box would.
    xdotool windowfocus --sync "$main" key --clearmodifiers Escape
    finish
    ;;
term-in-dsp | term-at-warning)
    open_main
    before=$(messages_shown)
    ask_install
    if [ "$mode" = term-in-dsp ]; then
        click "$message" "$MESSAGE_OK"
        wait_for 60 "the DSP transfer" dsp_under_way
    fi
    signalled=$(now_ms)
    kill -TERM "$pid"
    wait_for 15 "the utility to end" eval '! alive'
    say "ended-ms: $(($(now_ms) - signalled))"
    # Ended by itself, not killed by the signal.
    if grep -q 'app: Signal 15: the utility ends at the next safe point' "$trace"; then
        say "signal-handled: yes"
    else
        say "signal-handled: no"
    fi
    say "messages-after-warning: $(($(messages_shown) - before - 1))"
    finish
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
