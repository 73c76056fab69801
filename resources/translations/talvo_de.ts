<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>CEULADlg</name>
    <message>
        <source>Talvo QZ7 Firmware Update Utility</source>
        <translation>Talvo QZ7 Firmware-Update-Programm</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>I agree to terms of this End User Licensing Agreement.</source>
        <translation>Ich stimme den Bedingungen dieser Lizenzvereinbarung zu.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>End User License Agreement</source>
        <translation>Endbenutzer-Lizenzvereinbarung</translation>
    </message>
</context>
<context>
    <name>CFirmwareUpdateDlg</name>
    <message>
        <source>Sundrift Firmware Update Utility</source>
        <translation>Sundrift Firmware-Update-Programm</translation>
    </message>
    <message>
        <source>Install Update</source>
        <translation>Update installieren</translation>
    </message>
    <message>
        <source>This install is not on record: %1</source>
        <translation>Diese Installation ist nicht im Update-Verlauf eingetragen: %1</translation>
    </message>
    <message>
        <source>Your Headset Information</source>
        <translation>Informationen zu Ihrem Headset</translation>
    </message>
    <message>
        <source>Model Number:</source>
        <translation>Modellnummer:</translation>
    </message>
    <message>
        <source>Serial Number:</source>
        <translation>Seriennummer:</translation>
    </message>
    <message>
        <source>MCU Firmware:</source>
        <translation>MCU-Firmware:</translation>
    </message>
    <message>
        <source>DSP Firmware:</source>
        <translation>DSP-Firmware:</translation>
    </message>
    <message>
        <source>Firmware Updates</source>
        <translation>Firmware-Updates</translation>
    </message>
</context>
<context>
    <name>CMessageDlg</name>
    <message>
        <source>Sundrift Firmware Update Utility</source>
        <translation>Sundrift Firmware-Update-Programm</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
</context>
<context>
    <name>CProgressDlg</name>
    <message>
        <source>Sundrift Firmware Update Utility</source>
        <translation>Sundrift Firmware-Update-Programm</translation>
    </message>
    <message>
        <source>Installing Firmware Updates ...</source>
        <translation>Firmware-Updates werden installiert ...</translation>
    </message>
</context>
<context>
    <name>CUSB</name>
    <message>
        <source>the headset&apos;s USB port cannot be locked for the update: %1. Nothing was written to the headset.</source>
        <translation>der USB-Anschluss des Headsets kann für das Update nicht gesperrt werden: %1. Auf das Headset wurde nichts geschrieben.</translation>
    </message>
</context>
<context>
    <name>CliOptions</name>
    <message>
        <source>unknown command &quot;%1&quot;</source>
        <translation>unbekannter Befehl „%1“</translation>
    </message>
    <message>
        <source>(did you mean &quot;%1&quot;?)</source>
        <translation>(meinten Sie „%1“?)</translation>
    </message>
    <message>
        <source>(did you mean %1?)</source>
        <translation>(meinten Sie %1?)</translation>
    </message>
    <message>
        <source>Try &apos;%1&apos; for more information.</source>
        <translation>Mehr dazu mit „%1“.</translation>
    </message>
    <message>
        <source>no command given</source>
        <translation>kein Befehl angegeben</translation>
    </message>
    <message>
        <source>help takes one command at most</source>
        <translation>help nimmt höchstens einen Befehl</translation>
    </message>
    <message>
        <source>help takes a command, not &quot;%1&quot;</source>
        <translation>help nimmt einen Befehl, nicht „%1“</translation>
    </message>
    <message>
        <source>--serial needs a serial number</source>
        <translation>--serial braucht eine Seriennummer</translation>
    </message>
    <message>
        <source>--serial names one headset: give it once (or use --all)</source>
        <translation>--serial nennt ein Headset: geben Sie es einmal an (oder nehmen Sie --all)</translation>
    </message>
    <message>
        <source>--serial names one headset: give it once</source>
        <translation>--serial nennt ein Headset: geben Sie es einmal an</translation>
    </message>
    <message>
        <source>--since needs a date (YYYY-MM-DD)</source>
        <translation>--since braucht ein Datum (YYYY-MM-DD)</translation>
    </message>
    <message>
        <source>--since names one date: give it once</source>
        <translation>--since nennt ein Datum: geben Sie es einmal an</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a date: give --since YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS][Z]</source>
        <translation>„%1“ ist kein Datum: geben Sie --since YYYY-MM-DD oder YYYY-MM-DDTHH:MM[:SS][Z] an</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an option of %2</source>
        <translation>„%1“ ist keine Option von %2</translation>
    </message>
    <message>
        <source>--serial and --all exclude each other</source>
        <translation>--serial und --all schließen einander aus</translation>
    </message>
    <message>
        <source>--json and --csv exclude each other</source>
        <translation>--json und --csv schließen einander aus</translation>
    </message>
    <message>
        <source>Usage: talvo-qz7 update [--serial S | --all] [--yes] [--json] [--verbose]
Installs the release this tool carries where it is newer: on headset S, on
every attached headset (in parallel), or on the only one attached.

  --serial S                  the headset with serial number S only
  --all                       every attached headset
  -y, --yes, --assume-yes     install without asking (required when
                              standard input is not a terminal)
  --json                      JSON lines: progress, each result, a summary
  --verbose                   the diagnostic trace on standard error

Exit status: 0 installed or up to date, 1 an update failed, 2 refused,
3 no headset (or none with serial S), 4 the question was not answered yes,
130 stopped by a second Ctrl-C, 143 stopped by SIGTERM.
</source>
        <translation>Aufruf: talvo-qz7 update [--serial S | --all] [--yes] [--json] [--verbose]
Installiert das Release dieses Programms, wo es neuer ist: auf dem Headset S,
auf jedem angeschlossenen Headset (gleichzeitig) oder auf dem einzigen
angeschlossenen.

  --serial S                  nur das Headset mit der Seriennummer S
  --all                       jedes angeschlossene Headset
  -y, --yes, --assume-yes     installieren ohne Rückfrage (nötig, wenn die
                              Standardeingabe kein Terminal ist)
  --json                      JSON-Zeilen: Fortschritt, jedes Ergebnis,
                              eine Zusammenfassung
  --verbose                   die Diagnoseaufzeichnung auf der
                              Standardfehlerausgabe

Exit-Status: 0 installiert oder aktuell, 1 ein Update ist fehlgeschlagen,
2 abgelehnt, 3 kein Headset (oder keines mit der Seriennummer S), 4 die Frage
wurde nicht mit Ja beantwortet, 130 mit einem zweiten Strg-C abgebrochen,
143 mit SIGTERM abgebrochen.
</translation>
    </message>
    <message>
        <source>Usage: talvo-qz7 history [--serial S] [--since DATE] [--json | --csv] [--verbose]
The updates on record on this computer, newest first.

  --serial S     of headset S only
  --since DATE   begun on or after DATE (YYYY-MM-DD, UTC, or an ISO time)
  --json         one JSON object
  --csv          comma-separated values with a header row
  --verbose      the diagnostic trace on standard error

Exit status: 0 done, 1 the update history could not be read.
</source>
        <translation>Aufruf: talvo-qz7 history [--serial S] [--since DATUM] [--json | --csv]
                         [--verbose]
Die Updates im Update-Verlauf dieses Computers, die neuesten zuerst.

  --serial S      nur die des Headsets S
  --since DATUM   begonnen am oder nach dem DATUM (YYYY-MM-DD, UTC, oder eine
                  ISO-Zeit)
  --json          ein JSON-Objekt
  --csv           durch Kommas getrennte Werte mit einer Kopfzeile
  --verbose       die Diagnoseaufzeichnung auf der Standardfehlerausgabe

Exit-Status: 0 erledigt, 1 der Update-Verlauf konnte nicht gelesen werden.
</translation>
    </message>
    <message>
        <source>Usage: talvo-qz7 version [--json]
This tool&apos;s version and the release it carries.

  --json   one JSON object
</source>
        <translation>Aufruf: talvo-qz7 version [--json]
Die Version dieses Programms und das Release, das es mitbringt.

  --json   ein JSON-Objekt
</translation>
    </message>
    <message>
        <source>Usage: talvo-qz7 list [--serial S]... [--json] [--verbose]
Every attached headset, by USB port: port, node, model, serial number, MCU
version, both DSP slots and what an update would install; then each headset
an update left unfinished that is not attached.

  --serial S  only the headset with serial number S (as often as needed),
              as soon as it has answered; when one is not found, also
              the headsets that could not be read
  --json      one JSON object instead of the table
  --verbose   the diagnostic trace on standard error

Exit status: 0 every headset was read, 1 a headset could not be read,
3 no headset is attached (with --serial: none with a serial number given).
</source>
        <translation>Aufruf: talvo-qz7 list [--serial S]... [--json] [--verbose]
Jedes angeschlossene Headset, nach USB-Anschluss: Anschluss, Gerätedatei,
Modell, Seriennummer, MCU-Version, beide DSP-Speicherplätze und was ein Update
installieren würde; danach jedes nicht angeschlossene Headset, das ein Update
unfertig hinterlassen hat.

  --serial S  nur das Headset mit der Seriennummer S (so oft wie nötig),
              sobald es geantwortet hat; wird eine nicht gefunden, auch
              die Headsets, die nicht ausgelesen werden konnten
  --json      ein JSON-Objekt statt der Tabelle
  --verbose   die Diagnoseaufzeichnung auf der Standardfehlerausgabe

Exit-Status: 0 jedes Headset wurde ausgelesen, 1 ein Headset konnte nicht
ausgelesen werden, 3 kein Headset ist angeschlossen (mit --serial: keines mit
einer angegebenen Seriennummer).
</translation>
    </message>
    <message>
        <source>Usage: talvo-qz7 check [--serial S]... [--json] [--verbose]
Whether an update is due on an attached headset, or on one an update left
unfinished; the table of list too, and a count of the headsets due, up to
date, unreadable, busy and left unfinished.

  --serial S  only the headset with serial number S, as list takes it
  --json      one JSON object, with &quot;status&quot; and &quot;counts&quot;
  --verbose   the diagnostic trace on standard error

Exit status, in this order: 10 an update is due on a headset, or one not
attached was left unfinished, whatever the others; 3 no headset is attached
(with --serial: none with a serial number given); 1 a headset could not be
read or is busy; 0 every attached headset is up to date.
</source>
        <translation>Aufruf: talvo-qz7 check [--serial S]... [--json] [--verbose]
Ob auf einem angeschlossenen Headset ein Update fällig ist oder auf einem, das
ein Update unfertig hinterlassen hat; dazu die Tabelle von list und die Zahl
der Headsets, die fällig, aktuell, nicht lesbar, belegt und unfertig sind.

  --serial S  nur das Headset mit der Seriennummer S, wie list sie nimmt
  --json      ein JSON-Objekt, mit "status" und "counts"
  --verbose   die Diagnoseaufzeichnung auf der Standardfehlerausgabe

Exit-Status, in dieser Reihenfolge: 10 auf einem Headset ist ein Update fällig
oder ein nicht angeschlossenes wurde unfertig hinterlassen, gleich wie es den
anderen geht; 3 kein Headset ist angeschlossen (mit --serial: keines mit einer
angegebenen Seriennummer); 1 ein Headset konnte nicht ausgelesen werden oder
ist belegt; 0 jedes angeschlossene Headset ist aktuell.
</translation>
    </message>
    <message>
        <source>Usage: talvo-qz7 COMMAND [OPTIONS]
Reads and updates the firmware of Talvo QZ7 headsets attached over USB.

Commands:
  list [--serial S]... [--json]
                        every attached headset, by USB port: port, node, model,
                        serial, MCU version, both DSP slots and what is due;
                        or only the headsets S
  check [--serial S]... [--json]
                        whether an update is due (see the exit status)
  update [--serial S | --all] [--yes] [--json]
                        installs the release on headset S, on every attached
                        headset (in parallel), or on the only one attached;
                        asks first unless --yes (required when standard input
                        is not a terminal)
  history [--serial S] [--since DATE] [--json | --csv]
                        the updates on record on this computer, newest first:
                        of headset S only, begun on or after DATE
                        (YYYY-MM-DD, UTC)
  version [--json]      this tool&apos;s version and the release it carries
  help [COMMAND]        this text, or the usage of COMMAND (also COMMAND --help)

--verbose (list, check, update, history) writes the diagnostic trace to
standard error.

Exit status:
  0    done; check: every attached headset is up to date
  1    a headset could not be read, or an update failed; history: the
       update history could not be read
  2    the command line is wrong, or an update was refused
  3    no headset is attached (or none with the serial number given)
  4    update: the question was not answered yes; nothing was installed
  10   check: an update is due on at least one headset, or one not attached
       was left unfinished, whatever the others
  130  update: stopped by a second Ctrl-C
  143  update: stopped by SIGTERM
</source>
        <translation>Aufruf: talvo-qz7 BEFEHL [OPTIONEN]
Liest und aktualisiert die Firmware von Talvo QZ7 Headsets, die über USB
angeschlossen sind.

Befehle:
  list [--serial S]... [--json]
                        jedes angeschlossene Headset, nach USB-Anschluss:
                        Anschluss, Gerätedatei, Modell, Seriennummer,
                        MCU-Version, beide DSP-Speicherplätze und was
                        fällig ist; oder nur die Headsets S
  check [--serial S]... [--json]
                        ob ein Update fällig ist (siehe den Exit-Status)
  update [--serial S | --all] [--yes] [--json]
                        installiert das Release auf dem Headset S, auf jedem
                        angeschlossenen Headset (gleichzeitig) oder auf dem
                        einzigen angeschlossenen; fragt vorher, außer mit
                        --yes (nötig, wenn die Standardeingabe kein Terminal
                        ist)
  history [--serial S] [--since DATUM] [--json | --csv]
                        die Updates im Update-Verlauf dieses Computers, die
                        neuesten zuerst: nur die des Headsets S, begonnen am
                        oder nach dem DATUM (YYYY-MM-DD, UTC)
  version [--json]      die Version dieses Programms und sein Release
  help [BEFEHL]         dieser Text oder der Aufruf von BEFEHL (auch BEFEHL
                        --help)

--verbose (list, check, update, history) schreibt die Diagnoseaufzeichnung auf
die Standardfehlerausgabe.

Exit-Status:
  0    erledigt; check: jedes angeschlossene Headset ist aktuell
  1    ein Headset konnte nicht ausgelesen werden oder ein Update ist
       fehlgeschlagen; history: der Update-Verlauf konnte nicht gelesen werden
  2    die Befehlszeile ist falsch, oder ein Update wurde abgelehnt
  3    kein Headset ist angeschlossen (oder keines mit der angegebenen
       Seriennummer)
  4    update: die Frage wurde nicht mit Ja beantwortet; nichts wurde
       installiert
  10   check: auf mindestens einem Headset ist ein Update fällig oder ein nicht
       angeschlossenes wurde unfertig hinterlassen, gleich wie es den anderen
       geht
  130  update: mit einem zweiten Strg-C abgebrochen
  143  update: mit SIGTERM abgebrochen
</translation>
    </message>
</context>
<context>
    <name>CliReport</name>
    <message>
        <source>busy (another program is reading it)</source>
        <translation>belegt (ein anderes Programm liest es aus)</translation>
    </message>
    <message>
        <source>busy (another program is updating it)</source>
        <translation>belegt (ein anderes Programm aktualisiert es)</translation>
    </message>
    <message>
        <source>unreadable</source>
        <translation>nicht lesbar</translation>
    </message>
    <message>
        <source>DSP slot %1</source>
        <translation>DSP-Speicherplatz %1</translation>
    </message>
    <message>
        <source>up to date</source>
        <translation>aktuell</translation>
    </message>
    <message>
        <source>PORT</source>
        <translation>ANSCHLUSS</translation>
    </message>
    <message>
        <source>NODE</source>
        <translation>GERÄTEDATEI</translation>
    </message>
    <message>
        <source>MODEL</source>
        <translation>MODELL</translation>
    </message>
    <message>
        <source>SERIAL</source>
        <translation>SERIENNUMMER</translation>
    </message>
    <message>
        <source>MCU</source>
        <translation>MCU</translation>
    </message>
    <message>
        <source>DSP 1</source>
        <translation>DSP 1</translation>
    </message>
    <message>
        <source>DSP 2</source>
        <translation>DSP 2</translation>
    </message>
    <message>
        <source>DUE</source>
        <translation>FÄLLIG</translation>
    </message>
    <message>
        <source>invalid</source>
        <translation>ungültig</translation>
    </message>
    <message>
        <source>restarting</source>
        <translation>Neustart</translation>
    </message>
    <message>
        <source>restarting: waiting for the headset to come back</source>
        <translation>Neustart: warten, bis das Headset wieder da ist</translation>
    </message>
    <message>
        <source>reading back</source>
        <translation>erneutes Auslesen</translation>
    </message>
    <message>
        <source>reading the headset back</source>
        <translation>Headset wird erneut ausgelesen</translation>
    </message>
    <message>
        <source>reading</source>
        <translation>Auslesen</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>noch %1</translation>
    </message>
    <message>
        <source>%1 packets/s</source>
        <translation>%1 Pakete/s</translation>
    </message>
    <message>
        <source>Stopped while the headset restarts: it finishes the restart on its own. Run talvo-qz7 check once it is back.</source>
        <translation>Während des Neustarts des Headsets abgebrochen: Es beendet den Neustart von selbst. Führen Sie talvo-qz7 check aus, sobald es wieder da ist.</translation>
    </message>
    <message>
        <source>Stopped before the headset was read back: run talvo-qz7 check to confirm the update.</source>
        <translation>Abgebrochen, bevor das Headset erneut ausgelesen wurde: Führen Sie talvo-qz7 check aus, um das Update zu bestätigen.</translation>
    </message>
    <message>
        <source>Run talvo-qz7 check once the headset is back from its restart.</source>
        <translation>Führen Sie talvo-qz7 check aus, sobald das Headset nach dem Neustart wieder da ist.</translation>
    </message>
    <message>
        <source>Run talvo-qz7 check to confirm the update.</source>
        <translation>Führen Sie talvo-qz7 check aus, um das Update zu bestätigen.</translation>
    </message>
    <message>
        <source>Run the update again.</source>
        <translation>Führen Sie das Update erneut aus.</translation>
    </message>
    <message>
        <source>installed</source>
        <translation>installiert</translation>
    </message>
    <message>
        <source>failed (%1)</source>
        <translation>fehlgeschlagen (%1)</translation>
    </message>
    <message>
        <source>(not read)</source>
        <translation>(nicht ausgelesen)</translation>
    </message>
    <message>
        <source>RESULT</source>
        <translation>ERGEBNIS</translation>
    </message>
    <message>
        <source>%1 installed, %2 up to date, %3 failed. What to do:</source>
        <translation>%1 installiert, %2 aktuell, %3 fehlgeschlagen. Was zu tun ist:</translation>
    </message>
    <message>
        <source>%1 installed, %2 up to date, %3 failed.</source>
        <translation>%1 installiert, %2 aktuell, %3 fehlgeschlagen.</translation>
    </message>
    <message>
        <source>is busy: another program is updating it.</source>
        <translation>ist belegt: Ein anderes Programm aktualisiert es.</translation>
    </message>
    <message>
        <source>Run the command again once it has finished.</source>
        <translation>Führen Sie den Befehl erneut aus, sobald es fertig ist.</translation>
    </message>
    <message>
        <source>is busy: another program kept reading it.</source>
        <translation>ist belegt: Ein anderes Programm hat es länger ausgelesen.</translation>
    </message>
    <message>
        <source>was unplugged while it was read.</source>
        <translation>wurde beim Auslesen abgezogen.</translation>
    </message>
    <message>
        <source>Plug it back in and run the command again.</source>
        <translation>Schließen Sie es wieder an und führen Sie den Befehl erneut aus.</translation>
    </message>
    <message>
        <source>could not be read: %1</source>
        <translation>konnte nicht ausgelesen werden: %1</translation>
    </message>
    <message>
        <source>%1 due, %2 up to date, %3 unreadable, %4 busy</source>
        <translation>%1 fällig, %2 aktuell, %3 nicht lesbar, %4 belegt</translation>
    </message>
    <message>
        <source>; %1 left unfinished, not attached.</source>
        <translation>; %1 unfertig hinterlassen, nicht angeschlossen.</translation>
    </message>
    <message>
        <source>The headset</source>
        <translation>Das Headset</translation>
    </message>
    <message>
        <source>an unknown port</source>
        <translation>einem unbekannten Anschluss</translation>
    </message>
    <message>
        <source>port %1</source>
        <translation>Anschluss %1</translation>
    </message>
    <message>
        <source>%1 on %2, left unfinished on %3 (%4): plug it in to finish.</source>
        <translation>%1 an %2, am %3 unfertig hinterlassen (%4): Schließen Sie es an, um das Update abzuschließen.</translation>
    </message>
    <message>
        <source>installed, not confirmed</source>
        <translation>installiert, nicht bestätigt</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>replace=0 (the DSP slot with the older image)</source>
        <translation>replace=0 (der DSP-Speicherplatz mit dem älteren Abbild)</translation>
    </message>
    <message>
        <source>replace=%1 (DSP slot %1)</source>
        <translation>replace=%1 (DSP-Speicherplatz %1)</translation>
    </message>
    <message>
        <source>no replace rule</source>
        <translation>keine replace-Regel</translation>
    </message>
    <message>
        <source>%1: cannot open the display (%2)</source>
        <translation>%1: die Anzeige kann nicht geöffnet werden (%2)</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>MCU firmware: %1</source>
        <translation>MCU-Firmware: %1</translation>
    </message>
    <message>
        <source>DSP firmware: %1</source>
        <translation>DSP-Firmware: %1</translation>
    </message>
    <message>
        <source>DSP slot: %1</source>
        <translation>DSP-Speicherplatz: %1</translation>
    </message>
    <message>
        <source>Stand-in images: yes. They are generated for development and tests; this is not a firmware release and no headset runs them.</source>
        <translation>Platzhalter-Abbilder: ja. Sie sind für Entwicklung und Tests erzeugt; dies ist kein Firmware-Release, und kein Headset führt sie aus.</translation>
    </message>
    <message>
        <source>Stand-in images: no</source>
        <translation>Platzhalter-Abbilder: nein</translation>
    </message>
    <message>
        <source>Usage: %1 [--version | --help]
Installs the firmware release built into this program on a Talvo QZ7 headset
plugged into USB. Without options it opens its windows.

  --version   print the version of the utility and of its firmware release
  -h, --help  print this help
</source>
        <translation>Aufruf: %1 [--version | --help]
Installiert das in dieses Programm eingebaute Firmware-Release auf einem
Talvo QZ7 Headset, das an USB angeschlossen ist. Ohne Optionen öffnet es
seine Fenster.

  --version   die Version des Programms und seines Firmware-Release ausgeben
  -h, --help  diese Hilfe ausgeben
</translation>
    </message>
    <message>
        <source>%1: unknown option &apos;%2&apos;; try &apos;%1 --help&apos;</source>
        <translation>%1: unbekannte Option „%2“; siehe „%1 --help“</translation>
    </message>
    <message>
        <source>%1: unexpected argument &apos;%2&apos;; try &apos;%1 --help&apos;</source>
        <translation>%1: unerwartetes Argument „%2“; siehe „%1 --help“</translation>
    </message>
    <message>
        <source>%1: no display to show the windows on (DISPLAY and WAYLAND_DISPLAY are unset); start it in a desktop session</source>
        <translation>%1: keine Anzeige für die Fenster (DISPLAY und WAYLAND_DISPLAY sind nicht gesetzt); starten Sie es in einer Desktop-Sitzung</translation>
    </message>
</context>
<context>
    <name>DeviceLock</name>
    <message>
        <source>user %1 (uid %2)</source>
        <translation>Benutzer %1 (uid %2)</translation>
    </message>
    <message>
        <source>uid %1</source>
        <translation>uid %1</translation>
    </message>
    <message>
        <source>a symbolic link</source>
        <translation>eine symbolische Verknüpfung</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>ein Ordner</translation>
    </message>
    <message>
        <source>a FIFO</source>
        <translation>eine FIFO</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>ein Socket</translation>
    </message>
    <message>
        <source>a device</source>
        <translation>ein Gerät</translation>
    </message>
    <message>
        <source>the folder %1 cannot be opened: %2</source>
        <translation>der Ordner %1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>%1 cannot be opened: %2</source>
        <translation>%1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>%1 cannot be made: %2</source>
        <translation>%1 kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>%1 cannot be looked at: %2</source>
        <translation>%1 kann nicht untersucht werden: %2</translation>
    </message>
    <message>
        <source>%1 cannot be locked: %2</source>
        <translation>%1 kann nicht gesperrt werden: %2</translation>
    </message>
    <message>
        <source>%1 keeps changing: other programs make and remove it</source>
        <translation>%1 ändert sich ständig: andere Programme legen sie an und entfernen sie</translation>
    </message>
    <message>
        <source>the folder %1 does not exist</source>
        <translation>der Ordner %1 existiert nicht</translation>
    </message>
    <message>
        <source>the folder %1 cannot be looked at: %2</source>
        <translation>der Ordner %1 kann nicht untersucht werden: %2</translation>
    </message>
    <message>
        <source>%1 is %2, not a lock file</source>
        <translation>%1 ist %2, keine Sperrdatei</translation>
    </message>
    <message>
        <source>%1 belongs to %2 and may not be opened by %3</source>
        <translation>%1 gehört %2 und darf von %3 nicht geöffnet werden</translation>
    </message>
    <message>
        <source>%1 cannot be made: %2 may not write to the folder %3</source>
        <translation>%1 kann nicht angelegt werden: %2 darf nicht in den Ordner %3 schreiben</translation>
    </message>
    <message>
        <source>the folder %1 may not be used by %2</source>
        <translation>der Ordner %1 darf von %2 nicht benutzt werden</translation>
    </message>
</context>
<context>
    <name>DspImageInfo</name>
    <message>
        <source>Invalid Image</source>
        <translation>Ungültiges Abbild</translation>
    </message>
</context>
<context>
    <name>FirmwareRelease</name>
    <message>
        <source>none in this release</source>
        <translation>keines in diesem Release</translation>
    </message>
    <message>
        <source>%1 bytes, SHA-256 %2</source>
        <translation>%1 Bytes, SHA-256 %2</translation>
    </message>
    <message>
        <source>MCU image: %1</source>
        <translation>MCU-Abbild: %1</translation>
    </message>
    <message>
        <source>DSP image: %1</source>
        <translation>DSP-Abbild: %1</translation>
    </message>
</context>
<context>
    <name>HistoryReport</name>
    <message>
        <source>command line</source>
        <translation>Befehlszeile</translation>
    </message>
    <message>
        <source>windows</source>
        <extracomment>The front end of an update: the utility&apos;s windows (not the operating system).</extracomment>
        <translation>Fenster</translation>
    </message>
    <message>
        <source>STARTED (UTC)</source>
        <translation>BEGONNEN (UTC)</translation>
    </message>
    <message>
        <source>SERIAL</source>
        <translation>SERIENNUMMER</translation>
    </message>
    <message>
        <source>MODEL</source>
        <translation>MODELL</translation>
    </message>
    <message>
        <source>PORT</source>
        <translation>ANSCHLUSS</translation>
    </message>
    <message>
        <source>BY</source>
        <translation>ÜBER</translation>
    </message>
    <message>
        <source>RELEASE</source>
        <translation>RELEASE</translation>
    </message>
    <message>
        <source>MCU</source>
        <translation>MCU</translation>
    </message>
    <message>
        <source>DSP 1</source>
        <translation>DSP 1</translation>
    </message>
    <message>
        <source>DSP 2</source>
        <translation>DSP 2</translation>
    </message>
    <message>
        <source>SLOT</source>
        <translation>SPEICHERPLATZ</translation>
    </message>
    <message>
        <source>TIME</source>
        <translation>DAUER</translation>
    </message>
    <message>
        <source>OUTCOME</source>
        <translation>ERGEBNIS</translation>
    </message>
</context>
<context>
    <name>MessageText</name>
    <message>
        <source>Do not unplug your headset or close this utility until the update is complete.</source>
        <translation>Ziehen Sie Ihr Headset nicht ab und schließen Sie dieses Programm nicht, bevor das Update abgeschlossen ist.</translation>
    </message>
    <message>
        <source>Talvo QZ7 headset not detected.</source>
        <translation>Talvo QZ7 Headset nicht erkannt.</translation>
    </message>
    <message>
        <source>Please connect your headset to USB.</source>
        <translation>Bitte schließen Sie Ihr Headset an USB an.</translation>
    </message>
    <message>
        <source>Your Firmware is Up-To-Date.</source>
        <translation>Ihre Firmware ist aktuell.</translation>
    </message>
    <message>
        <source>Your headset already has the latest firmware available.</source>
        <translation>Ihr Headset hat bereits die neueste verfügbare Firmware.</translation>
    </message>
    <message>
        <source>Firmware Upgrade Successful.</source>
        <translation>Firmware-Update erfolgreich.</translation>
    </message>
    <message>
        <source>Your headset is updated with the latest firmware. Unplug your headset from USB and power it on.</source>
        <translation>Ihr Headset ist auf die neueste Firmware aktualisiert. Ziehen Sie Ihr Headset von USB ab und schalten Sie es ein.</translation>
    </message>
    <message>
        <source>Firmware Upgrade Failure.</source>
        <translation>Firmware-Update fehlgeschlagen.</translation>
    </message>
    <message>
        <source>DSP firmware upgrade failure.</source>
        <translation>Update der DSP-Firmware fehlgeschlagen.</translation>
    </message>
    <message>
        <source>MCU firmware upgrade failure.</source>
        <translation>Update der MCU-Firmware fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Headset disconnected during update.</source>
        <translation>Headset während des Updates getrennt.</translation>
    </message>
    <message>
        <source>Unable to communicate with headset.</source>
        <translation>Keine Verbindung zum Headset.</translation>
    </message>
    <message>
        <source>Another program is updating this headset. Nothing was installed.</source>
        <translation>Ein anderes Programm aktualisiert dieses Headset. Es wurde nichts installiert.</translation>
    </message>
    <message>
        <source>Another program is reading this headset. Nothing was installed.</source>
        <translation>Ein anderes Programm liest dieses Headset aus. Es wurde nichts installiert.</translation>
    </message>
    <message>
        <source>This computer does not let the update lock the headset&apos;s USB port. Nothing was installed.</source>
        <translation>Dieser Computer erlaubt dem Update nicht, den USB-Anschluss des Headsets zu sperren. Es wurde nichts installiert.</translation>
    </message>
    <message>
        <source>Firmware Upgrade Not Confirmed.</source>
        <translation>Firmware-Update nicht bestätigt.</translation>
    </message>
    <message>
        <source>The update was sent, but your headset did not answer when it was read back. Unplug your headset from USB and plug it back in to read it again.</source>
        <translation>Das Update wurde gesendet, aber Ihr Headset hat beim erneuten Auslesen nicht geantwortet. Ziehen Sie Ihr Headset von USB ab und schließen Sie es wieder an, um es erneut auszulesen.</translation>
    </message>
</context>
<context>
    <name>OutcomeTable</name>
    <message>
        <source>Run the update again once the other program has finished.</source>
        <translation>Führen Sie das Update erneut aus, sobald das andere Programm fertig ist.</translation>
    </message>
    <message>
        <source>Run the command again once the other program has finished reading it.</source>
        <translation>Führen Sie den Befehl erneut aus, sobald das andere Programm das Auslesen beendet hat.</translation>
    </message>
    <message>
        <source>Plug it in (straight into the computer) and run the command again.</source>
        <translation>Schließen Sie es an (direkt am Computer) und führen Sie den Befehl erneut aus.</translation>
    </message>
    <message>
        <source>Unplug the headset, plug it back in and run the command again.</source>
        <translation>Ziehen Sie das Headset ab, schließen Sie es wieder an und führen Sie den Befehl erneut aus.</translation>
    </message>
    <message>
        <source>Leave the headset plugged in and run the update again.</source>
        <translation>Lassen Sie das Headset angeschlossen und führen Sie das Update erneut aus.</translation>
    </message>
    <message>
        <source>Plug the headset back in and run the update again.</source>
        <translation>Schließen Sie das Headset wieder an und führen Sie das Update erneut aus.</translation>
    </message>
    <message>
        <source>Stopped. The headset is left as an unplug would leave it: run the update again.</source>
        <translation>Abgebrochen. Das Headset bleibt, wie Abziehen es hinterlassen würde: Führen Sie das Update erneut aus.</translation>
    </message>
    <message>
        <source>See PORT LOCK in talvo-qz7(1), then run the update again.</source>
        <translation>Siehe PORT LOCK in talvo-qz7(1), dann führen Sie das Update erneut aus.</translation>
    </message>
    <message>
        <source>Installed, not confirmed: the headset did not answer when it was read back after the update.</source>
        <translation>Installiert, nicht bestätigt: Das Headset hat beim erneuten Auslesen nach dem Update nicht geantwortet.</translation>
    </message>
    <message>
        <source>Run talvo-qz7 check to confirm the update (unplug the headset and plug it back in if it still does not answer).</source>
        <translation>Führen Sie talvo-qz7 check aus, um das Update zu bestätigen (ziehen Sie das Headset ab und schließen Sie es wieder an, wenn es weiter nicht antwortet).</translation>
    </message>
</context>
<context>
    <name>PortLock</name>
    <message>
        <source>the folder %1 does not exist, and it cannot be made as the package makes it: group %2 does not exist</source>
        <translation>der Ordner %1 existiert nicht und kann nicht so angelegt werden, wie das Paket ihn anlegt: Die Gruppe %2 existiert nicht</translation>
    </message>
    <message>
        <source>Make group %1 as root (sudo groupadd --system %1), then run the update again.</source>
        <translation>Legen Sie als root die Gruppe %1 an (sudo groupadd --system %1), dann führen Sie das Update erneut aus.</translation>
    </message>
    <message>
        <source>the folder %1 cannot be made as the package makes it (root:%2, mode %3): %4</source>
        <translation>der Ordner %1 kann nicht so angelegt werden, wie das Paket ihn anlegt (root:%2, Modus %3): %4</translation>
    </message>
    <message>
        <source>the user with uid %1</source>
        <translation>der Benutzer mit der uid %1</translation>
    </message>
    <message>
        <source>Make the port lock folder as root (%1), then run the update again.</source>
        <translation>Legen Sie als root den Ordner der Anschlusssperren an (%1), dann führen Sie das Update erneut aus.</translation>
    </message>
    <message>
        <source>Make the folder %1 that TALVO_LOCK_DIR names, or unset TALVO_LOCK_DIR, then run the update again.</source>
        <translation>Legen Sie den Ordner %1 an, den TALVO_LOCK_DIR nennt, oder entfernen Sie TALVO_LOCK_DIR, dann führen Sie das Update erneut aus.</translation>
    </message>
    <message>
        <source>Give the port lock folder back its owner and mode as root (%1), then run the update again.</source>
        <translation>Geben Sie als root dem Ordner der Anschlusssperren seinen Besitzer und Modus zurück (%1), dann führen Sie das Update erneut aus.</translation>
    </message>
    <message>
        <source>Let %1 write to the folder %2 that TALVO_LOCK_DIR names, or unset TALVO_LOCK_DIR, then run the update again.</source>
        <translation>Erlauben Sie %1, in den Ordner %2 zu schreiben, den TALVO_LOCK_DIR nennt, oder entfernen Sie TALVO_LOCK_DIR, dann führen Sie das Update erneut aus.</translation>
    </message>
    <message>
        <source>Log in again (%1 was added to group %2 after this session began), then run the update again.</source>
        <translation>Melden Sie sich erneut an (%1 wurde nach Beginn dieser Sitzung zur Gruppe %2 hinzugefügt), dann führen Sie das Update erneut aus.</translation>
    </message>
    <message>
        <source>Add %1 to group %2 (sudo adduser %3 %4) and log in again.</source>
        <translation>Fügen Sie %1 zur Gruppe %2 hinzu (sudo adduser %3 %4) und melden Sie sich erneut an.</translation>
    </message>
    <message>
        <source>Add %1 to group %2 and log in again.</source>
        <translation>Fügen Sie %1 zur Gruppe %2 hinzu und melden Sie sich erneut an.</translation>
    </message>
    <message>
        <source>Remove %1 as root (sudo rm %2%1), then run the update again.</source>
        <translation>Entfernen Sie als root %1 (sudo rm %2%1), dann führen Sie das Update erneut aus.</translation>
    </message>
    <message>
        <source>Remove %1 as root (sudo rm %1) while no update runs on this port, then run the update again.</source>
        <translation>Entfernen Sie als root %1 (sudo rm %1), während an diesem Anschluss kein Update läuft, dann führen Sie das Update erneut aus.</translation>
    </message>
</context>
<context>
    <name>RecordKeeper</name>
    <message>
        <source>%1 It is kept, and written to the history as soon as it can be.</source>
        <translation>%1 Der Eintrag wird aufbewahrt und in den Update-Verlauf geschrieben, sobald das möglich ist.</translation>
    </message>
    <message>
        <source>%1 It could not be kept for later either.</source>
        <translation>%1 Der Eintrag konnte auch nicht für später aufbewahrt werden.</translation>
    </message>
</context>
<context>
    <name>SleepInhibitor</name>
    <message>
        <source>Talvo QZ7 Firmware Update Utility</source>
        <translation>Talvo QZ7 Firmware-Update-Programm</translation>
    </message>
    <message>
        <source>Firmware update in progress</source>
        <translation>Firmware-Update läuft</translation>
    </message>
</context>
<context>
    <name>TalvoCli</name>
    <message>
        <source>no Talvo QZ7 headset is attached: plug it straight into the computer; if it is plugged in, see TROUBLESHOOTING in talvo-qz7(1) (lsusb, the udev rule, getfacl, replugging)</source>
        <translation>kein Talvo QZ7 Headset ist angeschlossen: Schließen Sie es direkt am Computer an; ist es angeschlossen, siehe TROUBLESHOOTING in talvo-qz7(1) (lsusb, die udev-Regel, getfacl, erneutes Anschließen)</translation>
    </message>
    <message>
        <source>oldest (the slot with the older image)</source>
        <translation>ältester (der Speicherplatz mit dem älteren Abbild)</translation>
    </message>
    <message>
        <source>MCU firmware: %1</source>
        <translation>MCU-Firmware: %1</translation>
    </message>
    <message>
        <source>DSP firmware: %1</source>
        <translation>DSP-Firmware: %1</translation>
    </message>
    <message>
        <source>DSP slot: %1</source>
        <translation>DSP-Speicherplatz: %1</translation>
    </message>
    <message>
        <source>Stand-in images: yes</source>
        <translation>Platzhalter-Abbilder: ja</translation>
    </message>
    <message>
        <source>Stand-in images: no</source>
        <translation>Platzhalter-Abbilder: nein</translation>
    </message>
    <message>
        <source>An update is due (release: MCU %1, DSP %2).</source>
        <translation>Ein Update ist fällig (Release: MCU %1, DSP %2).</translation>
    </message>
    <message>
        <source>1 headset</source>
        <translation>1 Headset</translation>
    </message>
    <message>
        <source>%1 headsets</source>
        <translation>%1 Headsets</translation>
    </message>
    <message>
        <source>Install MCU %1 and DSP %2 on %3:</source>
        <translation>MCU %1 und DSP %2 auf %3 installieren:</translation>
    </message>
    <message>
        <source>yes</source>
        <extracomment>The answer &quot;yes&quot; to the question of the update, in lower case.</extracomment>
        <translation>ja</translation>
    </message>
    <message>
        <source>y</source>
        <extracomment>The short answer &quot;y&quot; to the question of the update, in lower case.</extracomment>
        <translation>j</translation>
    </message>
    <message>
        <source>no attached headset has the serial number %1</source>
        <translation>kein angeschlossenes Headset hat die Seriennummer %1</translation>
    </message>
    <message>
        <source>%1 attached headsets have the serial number %2: nothing was installed; attach only the one to update</source>
        <translation>%1 angeschlossene Headsets haben die Seriennummer %2: Es wurde nichts installiert; schließen Sie nur das zu aktualisierende an</translation>
    </message>
    <message>
        <source>%1 headsets are attached: name one with --serial S, or update all with --all</source>
        <translation>%1 Headsets sind angeschlossen: Nennen Sie eines mit --serial S oder aktualisieren Sie alle mit --all</translation>
    </message>
    <message>
        <source>standard input is not a terminal: give --yes to update without asking</source>
        <translation>die Standardeingabe ist kein Terminal: Geben Sie --yes an, um ohne Rückfrage zu aktualisieren</translation>
    </message>
    <message>
        <source>Nothing was installed.</source>
        <translation>Es wurde nichts installiert.</translation>
    </message>
    <message>
        <source>stopping after the packet in flight; a headset not finished is left as an unplug would leave it: run the update again</source>
        <translation>Abbruch nach dem laufenden Paket; ein nicht fertiges Headset bleibt, wie Abziehen es hinterlassen würde: Führen Sie das Update erneut aus</translation>
    </message>
    <message>
        <source>stopping now may leave a headset that needs the update run again; press Ctrl-C again to stop</source>
        <translation>ein Abbruch jetzt kann ein Headset hinterlassen, auf dem das Update erneut laufen muss; drücken Sie zum Abbrechen noch einmal Strg-C</translation>
    </message>
    <message>
        <source>warning: %1</source>
        <translation>Warnung: %1</translation>
    </message>
    <message>
        <source>%1 on %2</source>
        <translation>%1 an %2</translation>
    </message>
    <message>
        <source>the headset on %1</source>
        <translation>das Headset an %1</translation>
    </message>
    <message>
        <source>%1 is left restarting: it finishes the restart on its own; run talvo-qz7 check once it is back</source>
        <translation>%1 bleibt im Neustart: Es beendet den Neustart von selbst; führen Sie talvo-qz7 check aus, sobald es wieder da ist</translation>
    </message>
    <message>
        <source>%1 is installed but not read back: run talvo-qz7 check</source>
        <translation>%1 ist installiert, aber nicht erneut ausgelesen: Führen Sie talvo-qz7 check aus</translation>
    </message>
    <message>
        <source>%1 is not finished (%2 firmware, %3 %): run the update again</source>
        <translation>%1 ist nicht fertig (%2-Firmware, %3 %): Führen Sie das Update erneut aus</translation>
    </message>
    <message>
        <source>port %1</source>
        <translation>Anschluss %1</translation>
    </message>
    <message>
        <source>(not read)</source>
        <translation>(nicht ausgelesen)</translation>
    </message>
    <message>
        <source>No update on record in %1.</source>
        <translation>Kein Update im Update-Verlauf %1.</translation>
    </message>
    <message>
        <source>Reading the headset...</source>
        <translation>Headset wird ausgelesen ...</translation>
    </message>
    <message>
        <source>Reading %1 headsets...</source>
        <translation>%1 Headsets werden ausgelesen ...</translation>
    </message>
    <message>
        <source>warning: %1 Headsets an update left unfinished cannot be named.</source>
        <translation>Warnung: %1 Headsets, die ein Update unfertig hinterlassen hat, können nicht genannt werden.</translation>
    </message>
    <message>
        <source>the headset on %1 %2 %3</source>
        <translation>das Headset an %1 %2 %3</translation>
    </message>
    <message>
        <source>Every attached headset is up to date.</source>
        <translation>Jedes angeschlossene Headset ist aktuell.</translation>
    </message>
    <message>
        <source>1 headset could not be read and will not be updated:</source>
        <translation>1 Headset konnte nicht ausgelesen werden und wird nicht aktualisiert:</translation>
    </message>
    <message>
        <source>%1 headsets could not be read and will not be updated:</source>
        <translation>%1 Headsets konnten nicht ausgelesen werden und werden nicht aktualisiert:</translation>
    </message>
    <message>
        <source>Do not unplug a headset or stop this tool until the update is complete. [y/N]</source>
        <extracomment>The answers the question takes are &quot;yes&quot; and &quot;y&quot; and their translations below.</extracomment>
        <translation>Ziehen Sie kein Headset ab und beenden Sie dieses Programm nicht, bevor das Update abgeschlossen ist. [j/N]</translation>
    </message>
    <message numerus="yes">
        <source>no headset that could be read has the serial number %1, and %n attached headset(s) are busy: another program is using them, and one may be it. Nothing was installed: run the update again once it has finished.</source>
        <translation>
            <numerusform>kein auslesbares Headset hat die Seriennummer %1, und %n angeschlossenes Headset ist belegt: Ein anderes Programm benutzt es, und es könnte das gesuchte sein. Es wurde nichts installiert: Führen Sie das Update erneut aus, sobald es fertig ist.</numerusform>
            <numerusform>kein auslesbares Headset hat die Seriennummer %1, und %n angeschlossene Headsets sind belegt: Ein anderes Programm benutzt sie, und eines könnte das gesuchte sein. Es wurde nichts installiert: Führen Sie das Update erneut aus, sobald es fertig ist.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>no headset that could be read has the serial number %1, and %n attached headset(s) could not be read: one may be it. Nothing was installed.</source>
        <translation>
            <numerusform>kein auslesbares Headset hat die Seriennummer %1, und %n angeschlossenes Headset konnte nicht ausgelesen werden: Es könnte das gesuchte sein. Es wurde nichts installiert.</numerusform>
            <numerusform>kein auslesbares Headset hat die Seriennummer %1, und %n angeschlossene Headsets konnten nicht ausgelesen werden: Eines könnte das gesuchte sein. Es wurde nichts installiert.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>UnfinishedUpdates</name>
    <message>
        <source>unable to communicate with the headset</source>
        <translation>keine Verbindung zum Headset</translation>
    </message>
    <message>
        <source>DSP firmware upgrade failure</source>
        <translation>Update der DSP-Firmware fehlgeschlagen</translation>
    </message>
    <message>
        <source>MCU firmware upgrade failure</source>
        <translation>Update der MCU-Firmware fehlgeschlagen</translation>
    </message>
    <message>
        <source>disconnected during update</source>
        <translation>während des Updates getrennt</translation>
    </message>
    <message>
        <source>stopped before the end</source>
        <translation>vor dem Ende abgebrochen</translation>
    </message>
    <message>
        <source>the program ended during the update</source>
        <translation>das Programm endete während des Updates</translation>
    </message>
    <message>
        <source>not confirmed: it did not answer when read back</source>
        <translation>nicht bestätigt: Es hat beim erneuten Auslesen nicht geantwortet</translation>
    </message>
</context>
<context>
    <name>UpdateHistory</name>
    <message>
        <source>user %1 (uid %2)</source>
        <translation>Benutzer %1 (uid %2)</translation>
    </message>
    <message>
        <source>uid %1</source>
        <translation>uid %1</translation>
    </message>
    <message>
        <source>a symbolic link</source>
        <translation>eine symbolische Verknüpfung</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>ein Ordner</translation>
    </message>
    <message>
        <source>a FIFO</source>
        <translation>eine FIFO</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>ein Socket</translation>
    </message>
    <message>
        <source>a device</source>
        <translation>ein Gerät</translation>
    </message>
    <message>
        <source>a file of %1</source>
        <translation>eine Datei von %1</translation>
    </message>
    <message>
        <source>The update history %1 is not open.</source>
        <translation>Der Update-Verlauf %1 ist nicht geöffnet.</translation>
    </message>
    <message>
        <source>The update history %1 is held by another program for longer than %2 s (%3): %4. Close the program that holds it (an sqlite3 session, another talvo-qz7).</source>
        <translation>Der Update-Verlauf %1 wird länger als %2 s von einem anderen Programm gehalten (%3): %4. Schließen Sie das Programm, das ihn hält (eine sqlite3-Sitzung, ein anderes talvo-qz7).</translation>
    </message>
    <message>
        <source>The update history %1 is not writable (%2): %3. Check the permissions of the file and its folder.</source>
        <translation>Der Update-Verlauf %1 ist nicht beschreibbar (%2): %3. Prüfen Sie die Rechte der Datei und ihres Ordners.</translation>
    </message>
    <message>
        <source>The update history %1 cannot grow: its disk is full (%2): %3. Free some space on it.</source>
        <translation>Der Update-Verlauf %1 kann nicht wachsen: Sein Datenträger ist voll (%2): %3. Geben Sie dort Platz frei.</translation>
    </message>
    <message>
        <source>The update history %1 could not be written (%2): %3.</source>
        <translation>Der Update-Verlauf %1 konnte nicht geschrieben werden (%2): %3.</translation>
    </message>
    <message>
        <source>The update history %1 cannot be read: it is damaged or not this utility&apos;s history (%2). It is left as it is: move it aside (or put back a copy) and a new history is started.</source>
        <translation>Der Update-Verlauf %1 kann nicht gelesen werden: Er ist beschädigt oder nicht der Verlauf dieses Programms (%2). Er bleibt, wie er ist: Verschieben Sie ihn (oder stellen Sie eine Kopie zurück), dann wird ein neuer Verlauf begonnen.</translation>
    </message>
    <message>
        <source>The update history %1 cannot be used: %2 cannot be looked at (%3). Check the permissions of its folder.</source>
        <translation>Der Update-Verlauf %1 kann nicht benutzt werden: %2 kann nicht untersucht werden (%3). Prüfen Sie die Rechte seines Ordners.</translation>
    </message>
    <message>
        <source>The update history %1 cannot be used: %2 is %3, not a file of your own. It is left as it is: move it aside and a new history is started.</source>
        <translation>Der Update-Verlauf %1 kann nicht benutzt werden: %2 ist %3, keine eigene Datei. Er bleibt, wie er ist: Verschieben Sie ihn, dann wird ein neuer Verlauf begonnen.</translation>
    </message>
    <message>
        <source>The update history %1 cannot be kept: Qt&apos;s SQLite driver is missing. Install the package libqt6sql6-sqlite.</source>
        <translation>Der Update-Verlauf %1 kann nicht geführt werden: Der SQLite-Treiber von Qt fehlt. Installieren Sie das Paket libqt6sql6-sqlite.</translation>
    </message>
    <message>
        <source>The update history %1 cannot be kept: its folder cannot be made (%2). Make the folder writable, or set XDG_STATE_HOME to one that is.</source>
        <translation>Der Update-Verlauf %1 kann nicht geführt werden: Sein Ordner kann nicht angelegt werden (%2). Machen Sie den Ordner beschreibbar oder setzen Sie XDG_STATE_HOME auf einen beschreibbaren.</translation>
    </message>
    <message>
        <source>The update history %1 cannot be made (%2). Check that its folder can be written, or set XDG_STATE_HOME to one that can.</source>
        <translation>Der Update-Verlauf %1 kann nicht angelegt werden (%2). Prüfen Sie, ob sein Ordner beschreibbar ist, oder setzen Sie XDG_STATE_HOME auf einen beschreibbaren.</translation>
    </message>
    <message>
        <source>The update history %1 cannot be opened (%2). Check the file&apos;s permissions.</source>
        <translation>Der Update-Verlauf %1 kann nicht geöffnet werden (%2). Prüfen Sie die Rechte der Datei.</translation>
    </message>
    <message>
        <source>The update history %1 was written by a newer version of this utility (schema %2). It is left as it is: use the newer version, or move the file aside and a new history is started.</source>
        <translation>Der Update-Verlauf %1 wurde von einer neueren Version dieses Programms geschrieben (Schema %2). Er bleibt, wie er ist: Benutzen Sie die neuere Version oder verschieben Sie die Datei, dann wird ein neuer Verlauf begonnen.</translation>
    </message>
    <message>
        <source>schema %1 with the tables %2</source>
        <translation>Schema %1 mit den Tabellen %2</translation>
    </message>
    <message>
        <source>The update history %1 was given an outcome it does not know (&quot;%2&quot;).</source>
        <translation>Der Update-Verlauf %1 hat ein Ergebnis erhalten, das er nicht kennt („%2“).</translation>
    </message>
    <message>
        <source>The update history %1 has no unfinished record %2.</source>
        <translation>Der Update-Verlauf %1 hat keinen offenen Eintrag %2.</translation>
    </message>
    <message>
        <source>The update history %1 cannot be read (%2). It is left as it is: if this happens again, move it aside (or put back a copy) and a new history is started.</source>
        <translation>Der Update-Verlauf %1 kann nicht gelesen werden (%2). Er bleibt, wie er ist: Geschieht das erneut, verschieben Sie ihn (oder stellen Sie eine Kopie zurück), dann wird ein neuer Verlauf begonnen.</translation>
    </message>
    <message>
        <source>The update history %1 is held by another program (%2): %3. Close the program that holds it (an sqlite3 session, another talvo-qz7).</source>
        <translation>Der Update-Verlauf %1 wird von einem anderen Programm gehalten (%2): %3. Schließen Sie das Programm, das ihn hält (eine sqlite3-Sitzung, ein anderes talvo-qz7).</translation>
    </message>
    <message>
        <source>nothing can be put on record now</source>
        <translation>jetzt kann nichts eingetragen werden</translation>
    </message>
    <message>
        <source>it cannot be read now</source>
        <translation>er kann jetzt nicht gelesen werden</translation>
    </message>
    <message>
        <source>this update is not on record yet</source>
        <translation>dieses Update ist noch nicht eingetragen</translation>
    </message>
    <message>
        <source>this update&apos;s outcome is not on record yet</source>
        <translation>das Ergebnis dieses Updates ist noch nicht eingetragen</translation>
    </message>
</context>
</TS>
