#!/bin/sh
# The layering check passes on the sources and refuses a tree where a window
# includes the link, the command line touches m_pUSB or the command layer
# includes a window.
#   check-core-layering-test.sh SOURCE_DIR WORK_DIR
set -u
src=$1
work=$2
check="$src/tests/support/check-core-layering.sh"
failed=0
rm -rf "$work"
mkdir -p "$work"
if ! sh "$check" "$src" >"$work/sources.log" 2>&1; then
    cat "$work/sources.log"
    echo "FAIL  the sources themselves"
    failed=1
fi
# case NAME FILE LINE: a tree of one file holding LINE must be refused.
case_refused() {
    tree="$work/$1"
    mkdir -p "$tree/$(dirname "$2")"
    printf '%s\n' "$3" >"$tree/$2"
    if sh "$check" "$tree" >"$tree.log" 2>&1; then
        echo "FAIL  $1: not refused"
        failed=1
    else
        echo "ok    $1: $(tail -1 "$tree.log")"
    fi
}
case_refused window_includes_link ui/CWindow.cpp '#include "usb/CUSB.h"'
case_refused tool_touches_link cli/Tool.cpp 'int n = commands.m_pUSB->Arrivals();'
case_refused app_includes_link app/main.cpp '#include "usb/DeviceLock.h"'
case_refused core_includes_window headset/Core.h '#include "ui/CMessageDlg.h"'
case_refused link_includes_commands usb/Link.h '#include "headset/CCommands.h"'
case_refused core_includes_gui headset/Core.cpp '#include <QPainter>'
[ "$failed" -eq 0 ] && echo "check-core-layering-test: every case refused"
exit "$failed"
