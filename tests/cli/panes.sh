# Sourced by the tests of talvo-qz7 on a terminal (terminal.sh, fleet.sh):
# a work folder with an update history of its own, and a tmux server of its
# own for each part (a server being killed may still answer a new client,
# which then sees it exit under it); both removed at the end. NAME, set
# before, names the script in its messages.
work=$(mktemp -d "${TMPDIR:-/tmp}/talvo-$NAME.XXXXXX")
# The records of the script's updates, apart from every other test's.
export XDG_STATE_HOME=$work/state
base=$work/tmux
part=0
sock=$base.0
t() { tmux -S "$sock" "$@"; }
trap 'for s in "$base".*; do tmux -S "$s" kill-server 2>/dev/null || true; done; rm -rf "$work"' EXIT

screen() { t capture-pane -p -J -t qz7 -S -200; }
# Waits up to $2 seconds for the pane to show the extended regular expression $1.
wait_for() {
    local i
    for ((i = 0; i < $2 * 10; ++i)); do
        screen | grep -Eq -- "$1" && return 0
        sleep 0.1
    done
    echo "$NAME.sh: no '$1' within $2 s; the terminal shows:"
    screen
    exit 1
}
# pane WIDTH HEIGHT COMMAND: COMMAND in a new pane, its status shown after it.
pane() {
    part=$((part + 1))
    sock=$base.$part
    t new-session -d -s qz7 -x "$1" -y "$2" "$3; echo EXIT=\$?; sleep 600"
}
