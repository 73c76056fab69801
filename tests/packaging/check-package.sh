#!/usr/bin/env bash
# Builds the Debian package from a finished build tree and checks what it
# installs: the file list, the declared dependencies, the maintainer scripts,
# the desktop entry and metainfo (with the distribution's validators), and
# the udev rule, which must match the headset and nothing wider. Also stages
# `cmake --install` into a DESTDIR and checks that it installs the same files.
#   check-package.sh BUILD_DIR WORK_DIR
set -uo pipefail

build=$1
work=$2
app=talvo-firmware-update
cli=talvo-qz7
metainfo=com.talvo.qz7_firmware_update.metainfo.xml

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
fatal() {
    echo "FAIL  $*"
    echo "$passed passed, $((failed + 1)) failed"
    exit 1
}

rm -rf "$work"
mkdir -p "$work"

# --- the package --------------------------------------------------------------
(cd "$build" && cpack -G DEB -B "$work/cpack") >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fatal "cpack -G DEB"; }
debs=("$work"/cpack/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fatal "cpack made one .deb (found: ${debs[*]})"
deb=${debs[0]}
echo "package: $deb"

expected_files() { # the files the package installs, below /usr
    echo "./usr/bin/$app"
    echo "./usr/bin/$cli"
    echo "./usr/lib/udev/rules.d/70-talvo-qz7.rules"
    echo "./usr/lib/tmpfiles.d/talvo-qz7.conf"
    echo "./usr/share/applications/$app.desktop"
    for s in 16 24 32 48 64 128 256; do
        echo "./usr/share/icons/hicolor/${s}x${s}/apps/$app.png"
    done
    echo "./usr/share/metainfo/$metainfo"
    for lang in de fr; do
        echo "./usr/share/$app/translations/talvo_$lang.qm"
    done
    echo "./usr/share/man/man1/$app.1.gz"
    echo "./usr/share/man/man1/$cli.1.gz"
    echo "./usr/share/bash-completion/completions/$cli"
    echo "./usr/share/doc/$app/copyright"
    echo "./usr/share/doc/$app/changelog.gz"
    for f in README.md galaxy.yml meta/runtime.yml plugins/module_utils/talvo_qz7.py plugins/modules/firmware.py \
        plugins/modules/headsets.py; do
        echo "./usr/share/ansible/collections/ansible_collections/talvo/qz7/$f"
    done
}

# dpkg-deb -c: "perms owner/group size date time path"
dpkg-deb -c "$deb" >"$work/contents" || fatal "dpkg-deb -c"
check "file list is exactly the expected files" \
    diff <(expected_files | sort) <(awk '$1 ~ /^-/ { print $6 }' "$work/contents" | sort)
check "nothing but files and folders (no links, no devices)" \
    bash -c "! awk '\$1 !~ /^[-d]/' '$work/contents' | grep ."
check "everything belongs to root" \
    bash -c "! awk '\$2 != \"root/root\"' '$work/contents' | grep ."
mode_of() { awk -v p="$1" '$6 == p { print $1 }' "$work/contents"; }
for program in $app $cli; do
    check "$program is executable by all, writable by root only" \
        test "$(mode_of ./usr/bin/$program)" = "-rwxr-xr-x"
done
check "data files are read-only for all but root" \
    bash -c "! awk '\$1 ~ /^-/ && \$6 !~ /^\.\/usr\/bin\// && \$1 != \"-rw-r--r--\"' '$work/contents' | grep ."

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
has_dependency() { # the package name appears as a whole entry of Depends
    tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' | grep -qx "$1"
}
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6dbus6 libqt6sql6 \
    libqt6sql6-sqlite libhidapi-hidraw0 libudev1 qt6-qpa-plugins; do
    check "depends on $lib" has_dependency "$lib"
done
# Every dependency names a package of this distribution: here, one installed
# on the machine that built the program.
unknown_dependencies() {
    local p bad=0
    for p in $(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//'); do
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            { echo "not an installed package: $p"; bad=1; }
    done
    return $bad
}
check "every dependency is a package installed here" unknown_dependencies
check "architecture is this machine's" test "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)"
# The version names the utility and the firmware release; a build of the
# stand-ins says so in its version and its description.
version=$(dpkg-deb -f "$deb" Version)
echo "Version: $version"
check "package name" test "$(dpkg-deb -f "$deb" Package)" = "$app"
check "version is valid for Debian" dpkg --validate-version "$version"
release_dir=$(sed -n 's/^TALVO_RELEASE_DIR:PATH=//p' "$build/CMakeCache.txt")
if [ -z "$release_dir" ]; then
    check "version names the utility, the stand-in firmware and that it is a stand-in" \
        test "$version" = "1.0+mcu01.01.06+dsp01.01.00.06~standin"
    check "description says the images are stand-ins" \
        bash -c "dpkg-deb -f '$deb' Description | grep -q 'stand-in firmware images'"
else
    check "version names the utility and the firmware release" \
        bash -c "[[ '$version' =~ ^1\.0(\+mcu[0-9]{2}(\.[0-9]{2}){2})?(\+dsp[0-9]{2}(\.[0-9]{2}){3})?$ ]]"
    check "description says nothing of stand-ins" \
        bash -c "! dpkg-deb -f '$deb' Description | grep -qi 'stand-in'"
fi

# Maintainer scripts: present, executable, valid sh; where udev does not run
# they call no udevadm and succeed. postinst makes the lock folder through
# systemd-tmpfiles (a failing stand-in here: the test makes nothing in /run).
dpkg-deb -e "$deb" "$work/control" || fatal "dpkg-deb -e"
mkdir -p "$work/stub"
for tool in udevadm systemd-tmpfiles; do
    cat >"$work/stub/$tool" <<EOF
#!/bin/sh
echo "\$*" >>"$work/$tool.calls"
exit 1
EOF
    chmod +x "$work/stub/$tool"
done
run_script() { # run_script NAME ARG: runs it with a failing udevadm and systemd-tmpfiles on PATH
    rm -f "$work/udevadm.calls" "$work/systemd-tmpfiles.calls"
    PATH="$work/stub:$PATH" sh "$work/control/$1" "$2" || return 1
    if [ -S /run/udev/control ]; then
        # udev runs here: the rules were reloaded, the failing udevadm
        # notwithstanding.
        grep -qx 'control --reload-rules' "$work/udevadm.calls"
    else
        [ ! -e "$work/udevadm.calls" ]
    fi
}
for script in postinst postrm; do
    check "$script is executable" test -x "$work/control/$script"
    check "$script is valid sh" sh -n "$work/control/$script"
done
check "postinst configure succeeds and reloads udev only where it runs" run_script postinst configure
check "postinst configure makes the lock folder (systemd-tmpfiles, failing or not)" \
    grep -qx -- '--create talvo-qz7.conf' "$work/systemd-tmpfiles.calls"
check "postrm remove succeeds and reloads udev only where it runs" run_script postrm remove

# --- what is installed ----------------------------------------------------------
root=$work/root
dpkg-deb -x "$deb" "$root" || fatal "dpkg-deb -x"
DESTDIR="$work/destdir" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fatal "cmake --install with DESTDIR"; }
check "cmake --install stages the same files as the package" \
    diff <(cd "$root" && find . -type f | sort) <(cd "$work/destdir" && find . -type f | sort)
check "cmake --install into a DESTDIR leaves udev alone" \
    bash -c "! grep -i 'applying the headset' '$work/install.log'"

for tree in "$root" "$work/destdir"; do
    name=${tree#"$work"/}
    check "$name: desktop-file-validate" desktop-file-validate "$tree/usr/share/applications/$app.desktop"
    check "$name: appstreamcli validate" appstreamcli validate --no-net "$tree/usr/share/metainfo/$metainfo"
    check "$name: appstreamcli validate-tree" appstreamcli validate-tree --no-net "$tree"
done

desktop=$root/usr/share/applications/$app.desktop
entry() { sed -n "s/^$1=//p" "$desktop"; }
check "desktop entry starts the installed program" test -x "$root/usr/bin/$(entry Exec | cut -d' ' -f1)"
icons_are_pngs_of_their_size() {
    local s f bad=0
    for s in 16 24 32 48 64 128 256; do
        f=$root/usr/share/icons/hicolor/${s}x${s}/apps/$(entry Icon).png
        file -b "$f" | grep -q "^PNG image data, $s x $s," || { echo "$f: $(file -b "$f")"; bad=1; }
    done
    return $bad
}
check "desktop entry's icon is in every hicolor size" icons_are_pngs_of_their_size
check "metainfo launches the installed desktop entry" \
    grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" "$root/usr/share/metainfo/$metainfo"
check "metainfo's release is the package's version" \
    grep -q "<release version=\"$version\" date=\"[0-9-]*\">" "$root/usr/share/metainfo/$metainfo"
check "changelog's latest entry is the package's version" \
    bash -c "zcat '$root/usr/share/doc/$app/changelog.gz' | head -n 1 | grep -qF '$app ($version) '"

# The command line as installed: it runs, its manual page renders without a
# warning, and its completion registers for it.
check "$cli help runs from the package" "$root/usr/bin/$cli" help
# Both programs find their translations where the package puts them, from
# the locale alone; English in the C locale and where there is none.
check "$cli help in German from the package" \
    bash -c "LC_ALL=de_DE.UTF-8 '$root/usr/bin/$cli' help | head -n 1 | grep -qx 'Aufruf: talvo-qz7 BEFEHL \[OPTIONEN\]'"
check "$cli help in French from the package (LANG)" \
    bash -c "env -u LC_ALL -u LC_MESSAGES LANG=fr_FR.UTF-8 '$root/usr/bin/$cli' help | head -n 1 | grep -qx 'Usage.: talvo-qz7 COMMANDE \[OPTIONS\]'"
check "$cli help in English in the C locale and in Japanese" \
    bash -c "[ \"\$(LC_ALL=C '$root/usr/bin/$cli' help | head -n 1)\" = 'Usage: talvo-qz7 COMMAND [OPTIONS]' ] &&
             [ \"\$(LC_ALL=ja_JP.UTF-8 '$root/usr/bin/$cli' help | head -n 1)\" = 'Usage: talvo-qz7 COMMAND [OPTIONS]' ]"
check "$app --help in French from the package" \
    bash -c "LC_ALL=fr_FR.UTF-8 '$root/usr/bin/$app' --help | head -n 1 | grep -qx 'Usage.: $app \[--version | --help\]'"
for page in $app $cli; do
    check "$page.1.gz renders without a warning" \
        bash -c "out=\$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l '$root/usr/share/man/man1/$page.1.gz' 2>&1 >/dev/null) && [ -z \"\$out\" ] || { echo \"\$out\"; exit 1; }"
done
check "the completion registers for $cli" \
    bash --norc --noprofile -c "source '$root/usr/share/bash-completion/completions/$cli' && complete -p $cli | grep -q -- '-F '"

# --- the folder of the ports' lock files ------------------------------------------
# Exactly one folder, in /run (where no one but root can make a name before
# it is made), for root and the group that may update headsets; setgid, so
# that every lock file is the group's (one left behind blocks no one), and
# sticky, so that each removes only their own lock files. Made by systemd-tmpfiles from
# the installed file as at boot, in a root of the test's own.
tmpfiles=$root/usr/lib/tmpfiles.d/talvo-qz7.conf
check "tmpfiles.d: one line, the lock folder 3770 root:plugdev" \
    test "$(grep -v '^[[:space:]]*#' "$tmpfiles" | grep -v '^[[:space:]]*$')" = "d /run/talvo-qz7 3770 root plugdev -"
if [ "$(id -u)" -eq 0 ] && command -v systemd-tmpfiles >/dev/null && getent group plugdev >/dev/null; then
    made_by_tmpfiles() {
        rm -rf "$work/tmpfiles-root"
        mkdir -p "$work/tmpfiles-root/run" "$work/tmpfiles-root/etc"
        # The names of users and groups, as that root would have them.
        getent passwd >"$work/tmpfiles-root/etc/passwd"
        getent group >"$work/tmpfiles-root/etc/group"
        systemd-tmpfiles --root="$work/tmpfiles-root" --create "$tmpfiles" || return 1
        local got
        got=$(stat -c '%a %U %G %F' "$work/tmpfiles-root/run/talvo-qz7") || return 1
        [ "$got" = "3770 root plugdev directory" ] || { echo "made: $got"; return 1; }
    }
    check "systemd-tmpfiles makes the lock folder 3770 root:plugdev" made_by_tmpfiles
else
    echo "skip  systemd-tmpfiles making the lock folder: needs root, systemd-tmpfiles and the group plugdev"
fi
check "the programs lock the ports in that folder" \
    bash -c "strings -e l '$root/usr/bin/$cli' | grep -q '/run/talvo-qz7\$' &&
             strings -e l '$root/usr/bin/$app' | grep -q '/run/talvo-qz7\$'"

# The Ansible collection as installed: where ansible-core looks by default,
# and ansible-doc renders its modules from there without a warning (Ansible
# kept to the work folder).
ansible_in_work() { # COMMAND...: an Ansible command that reads and writes nothing outside the work folder
    mkdir -p "$work/ansible-home" "$work/ansible/tmp"
    : >"$work/ansible.cfg"
    env HOME="$work/ansible-home" ANSIBLE_CONFIG="$work/ansible.cfg" ANSIBLE_HOME="$work/ansible" \
        ANSIBLE_LOCAL_TEMP="$work/ansible/tmp" "$@"
}
searched_by_default() {
    ansible_in_work ansible-config dump | grep '^COLLECTIONS_PATHS' | grep -F "'/usr/share/ansible/collections'"
}
renders_from_package() { # MODULE
    local out
    out=$(ansible_in_work env ANSIBLE_COLLECTIONS_PATH="$root/usr/share/ansible/collections" \
        ansible-doc "talvo.qz7.$1" 2>&1 >"$work/ansible-doc.txt") && [ -z "$out" ] || { echo "$out"; return 1; }
    grep -qF "> TALVO.QZ7.${1^^}    ($root/usr/share/ansible/collections/" "$work/ansible-doc.txt" ||
        { head -n 1 "$work/ansible-doc.txt"; return 1; }
}
if command -v ansible-doc >/dev/null; then
    check "the collection is where ansible-core looks for collections by default" searched_by_default
    for module in headsets firmware; do
        check "ansible-doc talvo.qz7.$module renders from the package without a warning" renders_from_package $module
    done
else
    echo "skip  ansible-doc is not installed (scripts/install-deps installs it)"
fi

# --- Debian's own check ---------------------------------------------------------
# Errors and warnings fail; overrides, if any, carry their reason.
lintian_clean() {
    local out rc
    out=$(lintian --fail-on error,warning "$deb" 2>&1)
    rc=$?
    [ -n "$out" ] && echo "$out"
    [ $rc -eq 0 ] && ! grep -q '^[EW]:' <<<"$out"
}
if command -v lintian >/dev/null; then
    check "lintian reports no error and no warning" lintian_clean
else
    echo "skip  lintian is not installed (scripts/install-deps installs it)"
fi

# --- the udev rule ----------------------------------------------------------------
# Every rule (a non-comment line, continuations joined) must match the
# headset's hidraw node exactly, SUBSYSTEM=="hidraw", ATTRS{idVendor}=="03eb",
# ATTRS{idProduct}=="2402", with no pattern in any value, and do nothing but
# TAG+="uaccess". Anything else in a rule fails.
check_rules() {
    local file=$1 rules=0 bad=0 line
    while IFS= read -r line; do
        rules=$((rules + 1))
        local rest=$line keys=()
        # KEY or KEY{attr}, an operator, a quoted value; comma separated.
        local re='^[[:space:]]*([A-Z_]+(\{[^}]*\})?)[[:space:]]*(==|!=|\+=|-=|:=|=)[[:space:]]*"([^"]*)"[[:space:]]*(,|$)'
        while [ -n "${rest//[[:space:]]/}" ]; do
            if [[ $rest =~ $re ]]; then
                local key=${BASH_REMATCH[1]} op=${BASH_REMATCH[3]} value=${BASH_REMATCH[4]}
                if [[ $value == *[\*\?\[\|]* ]]; then
                    echo "pattern in $key$op\"$value\": $line"
                    bad=1
                fi
                keys+=("$key$op\"$value\"")
                rest=${rest:${#BASH_REMATCH[0]}}
            else
                echo "cannot read rule at: $rest"
                bad=1
                break
            fi
        done
        local sorted
        sorted=$(printf '%s\n' "${keys[@]}" | sort | tr '\n' ' ')
        local want='ATTRS{idProduct}=="2402" ATTRS{idVendor}=="03eb" SUBSYSTEM=="hidraw" TAG+="uaccess" '
        if [ "$sorted" != "$want" ]; then
            echo "rule is not exactly the headset's: $line"
            bad=1
        fi
    done < <(sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$file" | grep -v '^[[:space:]]*#' | grep -v '^[[:space:]]*$')
    [ $rules -gt 0 ] || { echo "no rule in $file"; bad=1; }
    return $bad
}
rule_files=("$root"/usr/lib/udev/rules.d/*)
check "one udev rule file, sorted before 73-seat-late (uaccess)" \
    bash -c "[ ${#rule_files[@]} -eq 1 ] && [[ \$(basename '${rule_files[0]}') < 73 ]]"
check "udev rule matches the headset's hidraw node and nothing wider" check_rules "${rule_files[0]}"

# The rule checker itself must refuse wider rules.
mkdir -p "$work/wider"
wider=(
    'SUBSYSTEM=="hidraw", TAG+="uaccess"'
    'SUBSYSTEM=="hidraw", ATTRS{idVendor}=="03eb", TAG+="uaccess"'
    'SUBSYSTEM=="hidraw", ATTRS{idVendor}=="03eb", ATTRS{idProduct}=="24*", TAG+="uaccess"'
    'KERNEL=="hidraw*", ATTRS{idVendor}=="03eb", ATTRS{idProduct}=="2402", TAG+="uaccess"'
    'SUBSYSTEM=="hidraw", ATTRS{idVendor}=="03eb", ATTRS{idProduct}=="2402", TAG+="uaccess", MODE="0666"'
    'SUBSYSTEM=="hidraw", ATTRS{idVendor}=="03eb", ATTRS{idProduct}=="2402", TAG+="uaccess"
SUBSYSTEM=="hidraw", MODE="0666"'
    '# only a comment'
)
refuses_wider() {
    local i=0 r
    for r in "${wider[@]}"; do
        i=$((i + 1))
        printf '%s\n' "$r" >"$work/wider/$i.rules"
        if check_rules "$work/wider/$i.rules" >/dev/null; then
            echo "accepted: $r"
            return 1
        fi
    done
}
check "rule check refuses rules wider than the headset" refuses_wider

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
