#!/usr/bin/env bash
# Release folders through the build's release check (release-check/, the
# rule of cmake/TalvoRelease.cmake with the built talvo-check-release): a
# good folder builds and yields its versions; each bad folder of the table
# fails the build with its own message, naming the file and line. A folder
# name with control characters is refused when configuring, and `make
# configure RELEASE=...` takes the name as it is.
#   bad-release-dirs.sh CHECKER GEN_FIRMWARE WORK_DIR
set -uo pipefail

checker=$(realpath "$1")
gen=$(realpath "$2")
work=$3
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
mkdir -p "$work"
passed=0
failed=0
ok() { passed=$((passed + 1)); echo "ok    $1"; }
bad() { failed=$((failed + 1)); echo "FAIL  $1"; shift; [ $# -gt 0 ] && sed 's/^/      /' <<<"$*"; }

# hexrec ADDRESS TYPE [BYTE...]: one Intel HEX record (hex numbers), CR LF.
hexrec() {
    local addr=$((16#$1)) type=$((16#$2)) sum n=$(($# - 2)) out b
    shift 2
    out=$(printf ':%02X%04X%02X' "$n" "$addr" "$type")
    sum=$((n + (addr >> 8) + (addr & 255) + type))
    for b in "$@"; do
        out+=$(printf '%02X' $((16#$b)))
        sum=$((sum + 16#$b))
    done
    printf '%s%02X\r\n' "$out" $(((256 - sum % 256) % 256))
}

# The good folder: other sizes and versions than the stand-ins.
good=$work/good
mkdir -p "$good"
"$gen" dsp "$good/dsp.bin" 70001 3 && "$gen" mcu "$good/mcu.hex" 03.01.02 40 || { bad "gen_firmware"; exit 1; }
printf '%s\r\n' "% test release" "New firmware revision MCU=03.01.02" "New firmware revision DSP=03.00.00.01" \
    "Which DSP firmware image to replace=2" >"$good/manifest.txt"

# build DIR: configures and builds the check of DIR; its output in DIR.log.
build() {
    cmake -S "$here/release-check" -B "$1.build" -G Ninja -DTALVO_RELEASE_DIR="$1" \
        -DTALVO_CHECKER="$checker" >"$1.log" 2>&1 && cmake --build "$1.build" >>"$1.log" 2>&1
}

if build "$good" && grep -qx 'set(TALVO_RELEASE_MCU "03.01.02")' "$good.build/release/release.cmake" &&
    grep -qx 'set(TALVO_RELEASE_DSP "03.00.00.01")' "$good.build/release/release.cmake" &&
    grep -qx 'set(TALVO_RELEASE_REPLACE "2")' "$good.build/release/release.cmake"; then
    ok "a good release folder builds and yields its versions"
else
    bad "a good release folder builds and yields its versions" "$(cat "$good.log" "$good.build/release/release.cmake" 2>&1)"
fi

# A good folder whose name holds line ends and CMake code, through the check
# as the build runs it (not through a whole build: Ninja takes no line end
# in a path): the file it writes includes cleanly, sets the versions and runs
# none of that code (a FATAL_ERROR would fail the include, the TOUCH would
# leave a file in the folder the include runs in, the set() would change the
# MCU version).
evil="$work/evil
message(FATAL_ERROR \"pwned\")
file(TOUCH pwned)
set(TALVO_RELEASE_MCU 99.99.99)
#"
cp -r "$good" "$evil"
mkdir -p "$work/include"
printf '%s\n' 'include("${INFO}")' 'message(STATUS "read ${TALVO_RELEASE_MCU} ${TALVO_RELEASE_DSP} ${TALVO_RELEASE_REPLACE}")' \
    >"$work/include/include.cmake"
info=$work/evil-release.cmake
if ! "$checker" "$evil/manifest.txt" "$evil/dsp.bin" "$evil/mcu.hex" "$info" >"$work/evil.log" 2>&1; then
    bad "a folder name with CMake code: the check refused it" "$(cat "$work/evil.log")"
elif ! included=$(cd "$work/include" && cmake -DINFO="$info" -P include.cmake 2>&1); then
    bad "a folder name with CMake code: the release file does not include" "$included" "$(cat "$info")"
elif [ "$included" != "-- read 03.01.02 03.00.00.01 2" ] || [ "$(ls -A "$work/include")" != include.cmake ]; then
    bad "a folder name with CMake code: including the release file ran it" "$included" \
        "$(ls -A "$work/include")" "$(cat "$info")"
else
    ok "a folder name with CMake code: the release file includes cleanly and runs none of it"
fi

# Folder names with control characters: refused when configuring, naming
# TALVO_RELEASE_DIR, and nothing is built. With a line break the name would
# otherwise become rules of build.ninja: the twin folder, named as Ninja
# reads the name back, lets such a build get as far as running them.
control_names=(
    "a line break@$work/ctl-nl
  COMMAND = touch pwned
  #"
    "a carriage return@$work/ctl-cr"$'\r'"  COMMAND = touch pwned"
    "a tab@$work/ctl-tab"$'\t'"x"
    "an escape sequence@$work/ctl-esc"$'\e'"]0;title"$'\a'
)
i=0
for c in "${control_names[@]}"; do
    name=${c%%@*}
    dir=${c#*@}
    i=$((i + 1))
    cp -r "$good" "$dir"
    twin=$(tr -d '\n' <<<"$dir")
    [ "$twin" = "$dir" ] || cp -r "$good" "$twin"
    # The build folder's name is plain: only the release folder's is tried.
    b=$work/control$i.build
    cmake -S "$here/release-check" -B "$b" -G Ninja -DTALVO_RELEASE_DIR="$dir" -DTALVO_CHECKER="$checker" \
        >"$b.log" 2>&1 && cmake --build "$b" >>"$b.log" 2>&1
    built=$?
    if [ -n "$(find "$b" -name pwned)" ]; then
        bad "release folder name with $name: the build ran the name's rules" "$(find "$b" -name pwned)"
    elif [ $built -eq 0 ]; then
        bad "release folder name with $name: the build succeeded" "$(cat -A "$b.log")"
    elif ! tr -s " \n" "  " <"$b.log" | grep -q "TALVO_RELEASE_DIR: .* holds a control character"; then
        bad "release folder name with $name: not refused as such" "$(cat -A "$b.log")"
    elif [ -e "$b/build.ninja" ]; then
        bad "release folder name with $name: a build.ninja was written"
    else
        ok "release folder name with $name: refused when configuring"
    fi
done

# `make configure RELEASE=...` passes the folder's name to cmake as it is,
# from the command line or the environment: make expands none of it (a
# "$(shell ...)" in it runs nothing). The folder does not exist: the
# configure stops there, with the name it was given in its cache.
src=$(cd "$here/../.." && pwd)
make_names=(
    "on the command line@cmdline"
    "in the environment@env"
)
for c in "${make_names[@]}"; do
    name=${c%%@*}
    how=${c#*@}
    rel="$work/make-$how"'$(shell touch '"$work/pwned-make-$how"')${shell touch '"$work/pwned-make-$how"'}'
    log=$work/make-$how.log
    # Not the make that may run this test: its variables and jobs are not
    # this one's.
    if [ "$how" = env ]; then
        env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL RELEASE="$rel" make -s -C "$src" configure BUILD="$work/make-$how.build" \
            >"$log" 2>&1
    else
        env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C "$src" configure BUILD="$work/make-$how.build" \
            RELEASE="$rel" >"$log" 2>&1
    fi
    if [ -e "$work/pwned-make-$how" ]; then
        bad "make configure with \$(shell ...) in RELEASE $name: make ran it"
    elif ! grep -qxF -- "TALVO_RELEASE_DIR:PATH=$rel" "$work/make-$how.build/CMakeCache.txt"; then
        bad "make configure with \$(shell ...) in RELEASE $name: cmake did not get the name as it is" "$(cat "$log")"
    else
        ok "make configure with \$(shell ...) in RELEASE $name: passed as it is, nothing run"
    fi
done

# manifest LINE TEXT: line LINE of the manifest becomes TEXT ("-" deletes it).
manifest() {
    if [ "$2" = - ]; then sed -i "$1d" manifest.txt; else sed -i "$1s/.*/$2\r/" manifest.txt; fi
}
# hexline LINE RECORD: line LINE of the HEX image becomes RECORD.
hexline() { local r; r=$(tr -d '\r\n' <<<"$2"); sed -i "$1s/.*/$r\r/" mcu.hex; }
last_line() { wc -l <mcu.hex; }

# name | what to do inside the folder | the message (FILE is the folder's path)
cases=(
    "no replace=@manifest 4 -@manifest.txt: no replace= line"
    "replace digit 3@manifest 4 'replace=3'@manifest.txt:4: replace= is not followed by one digit 0, 1 or 2"
    "version with one-digit slots@manifest 2 'MCU=3.1.2'@manifest.txt:2: MCU= is not followed by a version nn.nn.nn"
    "space after the equals sign@manifest 3 'DSP= 03.00.00.01'@manifest.txt:3: DSP= is not followed by a version nn.nn.nn.nn"
    "key in lower case@manifest 2 'mcu=03.01.02'@manifest.txt:2: \"mcu=\" is not a key"
    "space before the equals sign@manifest 3 'DSP =03.00.00.01'@manifest.txt:3: \"DSP =\" is not a key"
    "version running on@manifest 2 'MCU=03.01.023'@manifest.txt:2: \"MCU=03.01.023\" runs on past a version nn.nn.nn"
    "key given twice@echo 'MCU=03.01.03' >>manifest.txt@manifest.txt:5: MCU= given again (first on line 2)"
    "third DSP slot used@manifest 3 'DSP=03.00.01.01'@manifest.txt:3: DSP=03.00.01.01: the third slot is not used"
    "version zero@manifest 2 'MCU=00.00.00'@manifest.txt:2: MCU=00.00.00 is never newer"
    "no version at all@manifest 2 -; manifest 2 -; rm dsp.bin mcu.hex@manifest.txt: neither MCU= nor DSP="
    "no manifest@rm manifest.txt@manifest.txt: missing"
    "version without its image@rm mcu.hex@manifest.txt:2: MCU=03.01.02 is announced, but the MCU image"
    "image without its version@manifest 3 -@dsp.bin: a DSP image without its version"
    "empty DSP image@: >dsp.bin@dsp.bin: empty"
    "HEX checksum@hexline 5 \"\$(hexrec 0040 00 01 02 03 | sed 's/..\r\$/00/')\"@mcu.hex:5: checksum does not match"
    "HEX line too long for a packet@hexline 3 \"\$(hexrec 0020 00 \$(seq -f %02g 1 25))\"@mcu.hex:3: line too long for one packet"
    "HEX record length@hexline 4 ':0500300001020304F3'@mcu.hex:4: length does not match the record"
    "HEX record type@hexline 6 \"\$(hexrec 0000 07 01)\"@mcu.hex:6: unknown record type"
    "HEX not hexadecimal@hexline 7 ':02007000GG0086'@mcu.hex:7: not a hexadecimal digit"
    "HEX end record not last@hexrec 0300 00 01 >>mcu.hex@mcu.hex:43: text after the end-of-file record"
    "HEX without end record@sed -i '\$d' mcu.hex@mcu.hex:41: no end-of-file record"
    "too many progress units@head -c 4000000 /dev/zero >dsp.bin@dsp.bin: the images need 65775 progress units"
)
for c in "${cases[@]}"; do
    IFS='@' read -r name action message <<<"$c"
    dir=$work/case$((passed + failed))
    cp -r "$good" "$dir"
    (cd "$dir" && eval "$action") || { bad "$name: could not make the folder"; continue; }
    if build "$dir"; then
        bad "$name: the build succeeded" "$(cat "$dir.log")"
    elif ! grep -qF -- "$dir/$message" "$dir.log"; then
        bad "$name: no \"$dir/$message\"" "$(cat "$dir.log")"
    elif grep -q 'release.cmake' <<<"$(ls "$dir.build/release" 2>/dev/null)"; then
        bad "$name: the refused release left its release.cmake"
    else
        ok "$name"
    fi
done

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
