#!/usr/bin/env bash
# Sources the bash completion of talvo-qz7 and checks what it offers for a
# table of command lines. A stand-in talvo-qz7 on PATH answers `list --json`
# as the case asks: two headsets (JSON on one line or spread over many
# lines), nothing at all, a failure with half a document, no program, or
# headsets whose serial numbers are shell code, a pattern or hold a space or
# a quote (offered never, run never, globbed never: the cases run in a
# scratch folder that must stay as it is).
#   completion-test.sh COMPLETION_FILE WORK_DIR
set -uo pipefail
export LC_ALL=C

completion=$1
work=$2

rm -rf "$work"
mkdir -p "$work/bin"
cat >"$work/bin/talvo-qz7" <<'EOF'
#!/bin/sh
[ "$1 $2" = "list --json" ] || { echo "unexpected: $*" >&2; exit 2; }
case $STUB in
one-line)
    # As the program writes it: compact, keys sorted, a headset that could
    # not be read (here: busy) without a serial number.
    echo '{"headsets":[{"dsp":[{"slot":1,"valid":true,"version":"01.01.00.05"},{"slot":2,"valid":false,"version":null}],"due":{"dsp":true,"dsp_slot":2,"mcu":true},"mcu":"01.01.05","model":"QZ7","node":"/dev/hidraw0","readable":true,"serial":"QZ7-0042"},{"busy":true,"node":"/dev/hidraw1","readable":false},{"dsp":[{"slot":1,"valid":true,"version":"01.01.00.06"},{"slot":2,"valid":true,"version":"01.01.00.05"}],"due":{"dsp":false,"mcu":false},"mcu":"01.01.06","model":"QZ7","node":"/dev/hidraw2","readable":true,"serial":"QZ7-0107"}],"release":{"dsp":"01.01.00.06","mcu":"01.01.06","replace_slot":"0"}}' ;;
pretty)
    cat <<'JSON'
{
    "release": {
        "mcu": "01.01.06",
        "dsp": "01.01.00.06"
    },
    "headsets": [
        {
            "node": "/dev/hidraw0",
            "serial": "QZ7-0042",
            "due": "MCU, DSP slot 2"
        },
        {
            "node": "/dev/hidraw1",
            "serial" : "SIM-9",
            "due": "up to date"
        }
    ]
}
JSON
    ;;
nothing) exit 3 ;;
broken) printf '{"headsets":[{"serial":"QZ7-0042"},{"serial":"QZ7-01'; exit 1 ;;
hostile)
    # As the program writes them: JSON escapes only the quote.
    printf '{"headsets":[%s]}\n' "$(printf '{"serial":"%s"},' '$(>file)' '`>file`' '*' 'a;b' 'a b' 'a\"b' \
        "a'b" '$HOME' '~' 'a|b' 'a&b' 'QZ7-0042' 'SIM_9.1' 'x?' | sed 's/,$//')" ;;
*) echo "no STUB" >&2; exit 2 ;;
esac
EOF
chmod +x "$work/bin/talvo-qz7"

# shellcheck source=/dev/null
source "$completion" || { echo "FAIL  cannot source $completion"; exit 1; }

passed=0
failed=0

# complete_line STUB LINE: the sorted offers for LINE, whose words are split
# at spaces; "_" is the empty word being completed at the end. STUB "absent"
# takes the stand-in off PATH.
complete_line() {
    local stub=$1 line=$2 path=$work/bin:$PATH
    [ "$stub" = absent ] && path=/usr/bin:/bin
    read -ra COMP_WORDS <<<"$line"
    [ "${COMP_WORDS[-1]}" = _ ] && COMP_WORDS[-1]=
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=(unchanged)
    STUB=$stub PATH=$path _talvo_qz7
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

# STUB | command line | offers, sorted, space separated
cases=(
    "one-line|talvo-qz7 _|--help --version check help history list update version"
    "one-line|talvo-qz7 h|help history"
    "one-line|talvo-qz7 u|update"
    "one-line|talvo-qz7 --v|--version"
    "one-line|talvo-qz7 list _|--json --serial --verbose"
    "one-line|talvo-qz7 check --|--json --serial --verbose"
    "one-line|talvo-qz7 check --json _|--serial --verbose"
    "one-line|talvo-qz7 list --verbose --|--json --serial"
    # list and check name as many headsets as wanted.
    "one-line|talvo-qz7 list --serial QZ7-0042 _|--json --serial --verbose"
    "one-line|talvo-qz7 check --serial _|QZ7-0042 QZ7-0107"
    "one-line|talvo-qz7 list --serial=QZ7-0042 --serial=Q|--serial=QZ7-0042 --serial=QZ7-0107"
    "hostile|talvo-qz7 list --serial _|QZ7-0042 SIM_9.1"
    "one-line|talvo-qz7 version _|--json"
    "one-line|talvo-qz7 help _|check history list update version"
    "one-line|talvo-qz7 help u|update"
    "one-line|talvo-qz7 help list _|"
    "one-line|talvo-qz7 frobnicate _|"
    "one-line|talvo-qz7 update _|--all --json --serial --verbose --yes"
    "one-line|talvo-qz7 update --y|--yes"
    "one-line|talvo-qz7 update --yes _|--all --json --serial --verbose"
    "one-line|talvo-qz7 update --all _|--json --verbose --yes"
    "one-line|talvo-qz7 update --serial QZ7-0042 _|--json --verbose --yes"
    "one-line|talvo-qz7 update --serial=QZ7-0042 --json --verbose _|--yes"
    "one-line|talvo-qz7 update --serial _|QZ7-0042 QZ7-0107"
    "one-line|talvo-qz7 update --serial QZ7-01|QZ7-0107"
    "one-line|talvo-qz7 update --yes --serial _|QZ7-0042 QZ7-0107"
    "pretty|talvo-qz7 update --serial _|QZ7-0042 SIM-9"
    "pretty|talvo-qz7 update --serial = _|QZ7-0042 SIM-9"
    "pretty|talvo-qz7 update --serial =|QZ7-0042 SIM-9"
    "pretty|talvo-qz7 update --serial = S|SIM-9"
    "pretty|talvo-qz7 update --serial=|--serial=QZ7-0042 --serial=SIM-9"
    "pretty|talvo-qz7 update --serial=Q|--serial=QZ7-0042"
    "nothing|talvo-qz7 update --serial _|"
    "nothing|talvo-qz7 update _|--all --json --serial --verbose --yes"
    "broken|talvo-qz7 update --serial _|QZ7-0042"
    "absent|talvo-qz7 update --serial _|"
    "absent|talvo-qz7 l|list"
    "hostile|talvo-qz7 update --serial _|QZ7-0042 SIM_9.1"
    "hostile|talvo-qz7 update --serial=|--serial=QZ7-0042 --serial=SIM_9.1"
    "hostile|talvo-qz7 update --serial = _|QZ7-0042 SIM_9.1"
    "hostile|talvo-qz7 update --serial S|SIM_9.1"
    "hostile|talvo-qz7 update --serial a|"
    "hostile|talvo-qz7 update --serial *|"
    "hostile|talvo-qz7 update --serial x|"
    "hostile|talvo-qz7 update --serial \$|"
    # history: its options, each once, --json or --csv; the values of
    # --serial and --since are typed (no attached headsets offered).
    "one-line|talvo-qz7 history _|--csv --json --serial --since --verbose"
    "one-line|talvo-qz7 history --s|--serial --since"
    "one-line|talvo-qz7 history --json _|--serial --since --verbose"
    "one-line|talvo-qz7 history --csv --serial S1 _|--since --verbose"
    "one-line|talvo-qz7 history --since=2026-01-01 --serial=S1 --verbose _|--csv --json"
    "one-line|talvo-qz7 history --serial _|"
    "one-line|talvo-qz7 history --serial = _|"
    "one-line|talvo-qz7 history --serial=|"
    "one-line|talvo-qz7 history --since _|"
    "one-line|talvo-qz7 history --since 2026|"
)
# A scratch folder with one file, where the cases run: a serial that runs
# code would create "file" here, one that is globbed would offer "decoy".
mkdir -p "$work/scratch"
: >"$work/scratch/decoy"
cd "$work/scratch" || exit 1
for c in "${cases[@]}"; do
    IFS='|' read -r stub line want <<<"$c"
    got=$(complete_line "$stub" "$line")
    if [ "$got" = "$want" ]; then
        passed=$((passed + 1))
        echo "ok    [$stub] $line -> $want"
    else
        failed=$((failed + 1))
        echo "FAIL  [$stub] $line"
        echo "      want: $want"
        echo "      got:  $got"
    fi
done

if [ "$(ls -A "$work/scratch")" = decoy ] && [ ! -e "$work/bin/file" ]; then
    passed=$((passed + 1))
    echo "ok    no serial number ran code: the scratch folder holds only its decoy"
else
    failed=$((failed + 1))
    echo "FAIL  a serial number ran code: the scratch folder holds $(ls -A "$work/scratch" | tr '\n' ' ')"
fi

# The program typed with its path is the one asked for serial numbers, also
# when it is not on PATH.
got=$(export STUB=one-line PATH=/usr/bin:/bin
      read -ra COMP_WORDS <<<"$work/bin/talvo-qz7 update --serial _"
      COMP_WORDS[-1]=
      COMP_CWORD=3
      _talvo_qz7
      echo "${COMPREPLY[*]}")
if [ "$got" = "QZ7-0042 QZ7-0107" ]; then
    passed=$((passed + 1))
    echo "ok    the program typed with its path lists the serials"
else
    failed=$((failed + 1))
    echo "FAIL  the program typed with its path lists the serials: got '$got'"
fi

if complete -p talvo-qz7 2>/dev/null | grep -q -- '-F _talvo_qz7'; then
    passed=$((passed + 1))
    echo "ok    registered for talvo-qz7"
else
    failed=$((failed + 1))
    echo "FAIL  registered for talvo-qz7: $(complete -p talvo-qz7 2>&1)"
fi

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
