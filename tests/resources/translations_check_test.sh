#!/usr/bin/env bash
# translations_check.py refuses each kind of fault it is there for, each
# made in a copy of the sources; and passes on the copy as it is.
#   translations_check_test.sh SOURCE_DIR LUPDATE LRELEASE WORK_DIR
set -uo pipefail
src=$1 lupdate=$2 lrelease=$3 work=$4
check=$src/tests/resources/translations_check.py
passed=0
failed=0

# fresh: a copy of the folders the check reads, in $work/src.
fresh() {
    rm -rf "$work/src"
    mkdir -p "$work/src"
    for d in app ui cli headset usb resources; do cp -r "$src/$d" "$work/src/"; done
}
# expect NAME PATTERN: the check fails on the copy, saying PATTERN.
expect() {
    local out
    out=$(/usr/bin/python3 "$check" "$work/src" "$lupdate" "$lrelease" "$work/check" 2>&1)
    if [ $? -ne 0 ] && grep -qE "$2" <<<"$out"; then
        passed=$((passed + 1))
        echo "ok    $1"
    else
        failed=$((failed + 1))
        echo "FAIL  $1: the check did not refuse it with /$2/"
        sed 's/^/      /' <<<"$out" | tail -n 15
    fi
}
# translation LANG FROM TO: the translation FROM becomes TO in talvo_LANG.ts.
translation() {
    python3 - "$work/src/resources/translations/talvo_$1.ts" "$2" "$3" <<'PY'
import sys
path, old, new = sys.argv[1:]
text = open(path, encoding="utf-8").read()
old = f"<translation>{old}</translation>"
assert old in text, old
open(path, "w", encoding="utf-8").write(text.replace(old, new, 1))
PY
}

fresh
if /usr/bin/python3 "$check" "$work/src" "$lupdate" "$lrelease" "$work/check" >"$work/clean.log" 2>&1; then
    passed=$((passed + 1))
    echo "ok    the sources as they are pass"
else
    failed=$((failed + 1))
    echo "FAIL  the sources as they are do not pass:"
    tail -n 15 "$work/clean.log"
fi

fresh
echo 'const QString kShown = QStringLiteral("Unplug the headset now");' >>"$work/src/ui/CMessageDlg.cpp"
expect "a sentence left outside tr()" "ui/CMessageDlg.cpp: not marked for translation: 'Unplug the headset now'"

fresh
echo 'const char *kMarked = QT_TRANSLATE_NOOP("MessageText", "A sentence new to the sources.");' \
    >>"$work/src/headset/MessageText.cpp"
expect "a text marked but not in the translations" "talvo_de.ts: 1 text\\(s\\) of the sources are not in it"

fresh
translation de "Fehler" '<translation type="unfinished">Fehler</translation>'
expect "an unfinished translation" "talvo_de.ts: 1 unfinished translation"

fresh
translation fr "Erreur" '<translation>Erreur</translation>
    </message>
    <message>
        <source>A text the sources no longer have</source>
        <translation type="vanished">Un texte</translation>'
expect "an obsolete translation" "talvo_fr.ts: 1 obsolete text"

fresh
translation fr "%1 octets, SHA-256 %2" "<translation>%1 octets, SHA-265 %2</translation>"
expect "a number changed in a translation" "keeps .*SHA-265"

fresh
translation de "%1 Pakete/s" "<translation>Pakete/s</translation>"
expect "a placeholder dropped" "placeholders differ"

fresh
translation de "Firmware-Update läuft" "<translation>Firmware-Update läuft </translation>"
expect "a space added at an end" "spaces or line breaks at its ends differ"

fresh
python3 - "$work/src/resources/translations/talvo_de.ts" <<'PY'
import sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
old = "  --json   ein JSON-Objekt\n"
assert old in text
open(path, "w", encoding="utf-8").write(text.replace(old, "  --json   ein JSON-Objekt, wie es ein Programm liest, das die Ausgabe weiterverarbeitet\n", 1))
PY
expect "a usage line of 80 columns or more" "a line of [0-9]+ columns"

fresh
# "CANCEL" stands in two windows; one of them says it otherwise.
translation fr "ANNULER" "<translation>ABANDONNER</translation>"
expect "one source translated two ways" "'CANCEL' is .* but .* in"

fresh
echo 'ui/CMessageDlg.cpp: A text the sources do not hold' >>"$work/src/resources/translations/untranslated.txt"
expect "an entry of untranslated.txt the sources no longer hold" "untranslated.txt lists ui/CMessageDlg.cpp"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
