#!/bin/sh
# The layers and what each may reach:
# - the link (usb/) and the command layer (headset/) use Qt Core, D-Bus and
#   SQL only: none of their sources includes a GUI or widget header, and none of
#   the test binaries built from them loads Qt GUI or Widgets;
# - includes go down only: app/ -> ui/ -> headset/ -> usb/, cli/ -> headset/;
#   the link is headset/'s own: nothing in ui/, cli/ or app/ includes a usb/
#   header or touches CCommands::m_pUSB.
#   check-core-layering.sh SOURCE_DIR TEST_BINARY...
set -eu
src=$1
shift
status=0
# refuse DIR PATTERN WHAT: no source under DIR may match PATTERN.
refuse() {
    [ -d "$src/$1" ] || return 0
    if grep -rnE "$2" "$src/$1" --include='*.h' --include='*.cpp'; then
        echo "check-core-layering: $1/ $3 (above)"
        status=1
    fi
}
gui='#include <(QtGui|QtWidgets|QWidget|QApplication|QGuiApplication|QDialog|QPainter|QImage|QPixmap|QFont|QScreen)'
refuse usb "$gui" "includes a GUI header"
refuse headset "$gui" "includes a GUI header"
refuse usb '#include "(headset|ui|cli|app)/' "includes a layer above the link"
refuse headset '#include "(ui|cli|app)/' "includes a layer above the command layer"
refuse ui '#include "(usb|cli|app)/' "includes the link or another front end"
refuse cli '#include "(usb|ui|app)/' "includes the link or another front end"
refuse app '#include "(usb|cli)/' "includes the link or the command line"
for dir in ui cli app; do
    refuse "$dir" 'm_pUSB' "reaches past headset/ into the link"
done
for binary in "$@"; do
    if ldd "$binary" | grep -E 'libQt6(Gui|Widgets)\.so'; then
        echo "check-core-layering: $binary loads Qt GUI (above)"
        status=1
    fi
done
[ "$status" -ne 0 ] || echo "check-core-layering: layers in order, $# test binaries, Qt Core only"
exit "$status"
