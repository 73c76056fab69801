#!/usr/bin/env bash
# The manual pages render without a warning, and talvo-qz7's manual page and
# bash completion describe the commands and exit codes the program's own
# help names (so that neither falls behind the program).
#   check-docs.sh PACKAGING_DIR TALVO_QZ7
# (groff and man come with lintian, which scripts/install-deps installs.)
set -uo pipefail
export LC_ALL=C.UTF-8 MANWIDTH=80

packaging=$1
tool=$2
page=$packaging/talvo-qz7.1
completion=$packaging/talvo-qz7.bash-completion

passed=0
failed=0
check() { # check NAME COMMAND...: runs COMMAND, counts and reports it
    local name=$1
    shift
    local out
    if out=$("$@" 2>&1); then
        passed=$((passed + 1))
        echo "ok    $name"
    else
        failed=$((failed + 1))
        echo "FAIL  $name"
        [ -n "$out" ] && sed 's/^/      /' <<<"$out"
    fi
}
# silent COMMAND...: succeeds when COMMAND succeeds and writes nothing to
# standard error (its standard output, the rendered page, is dropped).
silent() {
    local err
    err=$("$@" 2>&1 >/dev/null) || { echo "$err"; return 1; }
    [ -z "$err" ] || { echo "$err"; return 1; }
}

pages=("$packaging"/*.1)
for p in "${pages[@]}"; do
    name=$(basename "$p")
    check "$name: groff -ww -man -z gives no warning" silent groff -ww -man -z "$p"
    check "$name: man -l renders it without a warning" silent man --warnings -l "$p"
    check "$name: its gzipped form renders the same" \
        bash -c "cmp <(gzip -9nc '$p' | man -l - 2>&1) <(man -l '$p' 2>&1)"
done
check "talvo-qz7.1 is among the pages" test -f "$page"

# What the program's help names: the commands (two spaces, a word at the
# start of a line under "Commands:") and the exit codes (under "Exit status:").
help=$("$tool" help) || { echo "FAIL  $tool help"; exit 1; }
commands=$(awk '/^Commands:/ { on = 1; next } /^$/ { on = 0 } on && /^  [a-z]/ { print $1 }' <<<"$help" | sort -u)
codes=$(awk '/^Exit status:/ { on = 1; next } /^$/ { on = 0 } on && /^  [0-9]/ { print $1 }' <<<"$help" | sort -u)
check "the help names the commands" test "$(wc -w <<<"$commands")" -ge 5
check "the help names the exit codes" test "$(wc -w <<<"$codes")" -ge 6

# The tags (.TP, then .B or .BR) of one section of the page: their first word.
section_tags() {
    awk -v s="$1" '
        /^\.SH / { on = ($0 == ".SH " s); next }
        on && prev == ".TP" && /^\.BR? / { print $2 }
        { prev = $1 }' "$page" | tr -d '",' | sort -u
}
check "the page's COMMANDS are the help's" diff <(echo "$commands") <(section_tags COMMANDS)
check "the page's EXIT STATUS codes are the help's" diff <(echo "$codes") <(section_tags "EXIT STATUS")
check "the SYNOPSIS names every command" \
    diff <(echo "$commands") <(sed -n 's/^\.B talvo-qz7 \([a-z]*\)$/\1/p' "$page" | sort -u)

# The fleet script of the page's EXAMPLES is README's (which the fleet test
# runs).
readme_script() { awk '/^talvo-qz7 check$/ { on = 1 } on && /^```$/ { exit } on { print }' "$packaging/../README.md"; }
page_script() { awk '/^talvo\\-qz7 check$/ { on = 1 } on && /^\.EE$/ { exit } on { print }' "$page" | sed 's/\\-/-/g'; }
check "the page's fleet script is README's" diff <(readme_script) <(page_script)
check "README has the fleet script" test "$(readme_script | wc -l)" -ge 5

# The completion offers the help's commands first.
offered() {
    bash --norc --noprofile -c '
        source "$1" || exit 1
        COMP_WORDS=(talvo-qz7 "")
        COMP_CWORD=1
        _talvo_qz7
        printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" | grep -v '^-' | sort -u
}
check "the completion offers the help's commands" diff <(echo "$commands") <(offered)

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
