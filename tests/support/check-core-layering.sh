#!/bin/sh
# The link (usb/) and the command layer (headset/) use Qt Core, D-Bus and SQL
# only: none of their sources includes a GUI or widget header, and none of
# the test binaries built from them loads Qt GUI or Widgets.
#   check-core-layering.sh SOURCE_DIR TEST_BINARY...
set -eu
src=$1
shift
status=0
if grep -rnE '#include <(QtGui|QtWidgets|QWidget|QApplication|QGuiApplication|QDialog|QPainter|QImage|QPixmap|QFont|QScreen)' \
    "$src/usb" "$src/headset"; then
    echo "check-core-layering: usb/ or headset/ includes a GUI header (above)"
    status=1
fi
for binary in "$@"; do
    if ldd "$binary" | grep -E 'libQt6(Gui|Widgets)\.so'; then
        echo "check-core-layering: $binary loads Qt GUI (above)"
        status=1
    fi
done
[ "$status" -ne 0 ] || echo "check-core-layering: $# test binaries, Qt Core only"
exit "$status"
