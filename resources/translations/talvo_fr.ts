<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en">
<context>
    <name>CEULADlg</name>
    <message>
        <source>Talvo QZ7 Firmware Update Utility</source>
        <translation>Mise à jour du micrologiciel Talvo QZ7</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>I agree to terms of this End User Licensing Agreement.</source>
        <translation>J’accepte les conditions de ce contrat de licence.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ANNULER</translation>
    </message>
    <message>
        <source>End User License Agreement</source>
        <translation>Contrat de licence utilisateur final</translation>
    </message>
</context>
<context>
    <name>CFirmwareUpdateDlg</name>
    <message>
        <source>Sundrift Firmware Update Utility</source>
        <translation>Mise à jour du micrologiciel Sundrift</translation>
    </message>
    <message>
        <source>Install Update</source>
        <translation>Installer la mise à jour</translation>
    </message>
    <message>
        <source>This install is not on record: %1</source>
        <translation>Cette installation n’est pas inscrite dans l’historique&#xa0;: %1</translation>
    </message>
    <message>
        <source>Your Headset Information</source>
        <translation>Informations sur votre casque</translation>
    </message>
    <message>
        <source>Model Number:</source>
        <translation>N° de modèle&#xa0;:</translation>
    </message>
    <message>
        <source>Serial Number:</source>
        <translation>N° de série&#xa0;:</translation>
    </message>
    <message>
        <source>MCU Firmware:</source>
        <translation>Version MCU&#xa0;:</translation>
    </message>
    <message>
        <source>DSP Firmware:</source>
        <translation>Version DSP&#xa0;:</translation>
    </message>
    <message>
        <source>Firmware Updates</source>
        <translation>Mises à jour du micrologiciel</translation>
    </message>
</context>
<context>
    <name>CMessageDlg</name>
    <message>
        <source>Sundrift Firmware Update Utility</source>
        <translation>Mise à jour du micrologiciel Sundrift</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ANNULER</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
</context>
<context>
    <name>CProgressDlg</name>
    <message>
        <source>Sundrift Firmware Update Utility</source>
        <translation>Mise à jour du micrologiciel Sundrift</translation>
    </message>
    <message>
        <source>Installing Firmware Updates ...</source>
        <translation>Installation du micrologiciel ...</translation>
    </message>
</context>
<context>
    <name>CUSB</name>
    <message>
        <source>the headset&apos;s USB port cannot be locked for the update: %1. Nothing was written to the headset.</source>
        <translation>le port USB du casque ne peut pas être verrouillé pour la mise à jour&#xa0;: %1. Rien n’a été écrit sur le casque.</translation>
    </message>
</context>
<context>
    <name>CliOptions</name>
    <message>
        <source>unknown command &quot;%1&quot;</source>
        <translation>commande inconnue «&#xa0;%1&#xa0;»</translation>
    </message>
    <message>
        <source>(did you mean &quot;%1&quot;?)</source>
        <translation>(vouliez-vous dire «&#xa0;%1&#xa0;»&#xa0;?)</translation>
    </message>
    <message>
        <source>(did you mean %1?)</source>
        <translation>(vouliez-vous dire %1&#xa0;?)</translation>
    </message>
    <message>
        <source>Try &apos;%1&apos; for more information.</source>
        <translation>Essayez «&#xa0;%1&#xa0;» pour en savoir plus.</translation>
    </message>
    <message>
        <source>no command given</source>
        <translation>aucune commande donnée</translation>
    </message>
    <message>
        <source>help takes one command at most</source>
        <translation>help prend une commande au plus</translation>
    </message>
    <message>
        <source>help takes a command, not &quot;%1&quot;</source>
        <translation>help prend une commande, pas «&#xa0;%1&#xa0;»</translation>
    </message>
    <message>
        <source>--serial needs a serial number</source>
        <translation>--serial demande un numéro de série</translation>
    </message>
    <message>
        <source>--serial names one headset: give it once (or use --all)</source>
        <translation>--serial désigne un casque&#xa0;: donnez-le une seule fois (ou utilisez --all)</translation>
    </message>
    <message>
        <source>--serial names one headset: give it once</source>
        <translation>--serial désigne un casque&#xa0;: donnez-le une seule fois</translation>
    </message>
    <message>
        <source>--since needs a date (YYYY-MM-DD)</source>
        <translation>--since demande une date (YYYY-MM-DD)</translation>
    </message>
    <message>
        <source>--since names one date: give it once</source>
        <translation>--since désigne une date&#xa0;: donnez-la une seule fois</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a date: give --since YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS][Z]</source>
        <translation>«&#xa0;%1&#xa0;» n’est pas une date&#xa0;: donnez --since YYYY-MM-DD ou YYYY-MM-DDTHH:MM[:SS][Z]</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an option of %2</source>
        <translation>«&#xa0;%1&#xa0;» n’est pas une option de %2</translation>
    </message>
    <message>
        <source>--serial and --all exclude each other</source>
        <translation>--serial et --all s’excluent</translation>
    </message>
    <message>
        <source>--json and --csv exclude each other</source>
        <translation>--json et --csv s’excluent</translation>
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
        <translation>Usage&#xa0;: talvo-qz7 update [--serial S | --all] [--yes] [--json] [--verbose]
Installe la version fournie avec cet outil là où elle est plus récente&#xa0;: sur
le casque S, sur chaque casque branché (en parallèle) ou sur le seul casque
branché.

  --serial S                  seulement le casque de numéro de série S
  --all                       chaque casque branché
  -y, --yes, --assume-yes     installer sans demander (obligatoire quand
                              l’entrée standard n’est pas un terminal)
  --json                      lignes JSON&#xa0;: progression, chaque résultat,
                              un résumé
  --verbose                   la trace de diagnostic sur la sortie d’erreur
                              standard

Code de sortie&#xa0;: 0 installé ou à jour, 1 une mise à jour a échoué, 2 refusé,
3 aucun casque (ou aucun de numéro de série S), 4 la question n’a pas reçu
la réponse oui, 130 arrêté par un second Ctrl-C, 143 arrêté par SIGTERM.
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
        <translation>Usage&#xa0;: talvo-qz7 history [--serial S] [--since DATE] [--json | --csv]
                          [--verbose]
Les mises à jour inscrites dans l’historique de cet ordinateur, les plus
récentes d’abord.

  --serial S     seulement celles du casque S
  --since DATE   commencées le DATE ou après (YYYY-MM-DD, UTC, ou une heure
                 ISO)
  --json         un objet JSON
  --csv          valeurs séparées par des virgules, avec une ligne d’en-tête
  --verbose      la trace de diagnostic sur la sortie d’erreur standard

Code de sortie&#xa0;: 0 terminé, 1 l’historique des mises à jour n’a pas pu être
lu.
</translation>
    </message>
    <message>
        <source>Usage: talvo-qz7 version [--json]
This tool&apos;s version and the release it carries.

  --json   one JSON object
</source>
        <translation>Usage&#xa0;: talvo-qz7 version [--json]
La version de cet outil et la version fournie qu’il contient.

  --json   un objet JSON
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
        <translation>Usage&#xa0;: talvo-qz7 list [--serial S]... [--json] [--verbose]
Chaque casque branché, par port USB&#xa0;: port, nœud, modèle, numéro de série,
version MCU, les deux emplacements DSP et ce qu’une mise à jour installerait&#xa0;;
puis chaque casque non branché qu’une mise à jour a laissé inachevé.

  --serial S  seulement le casque de numéro de série S (autant de fois que
              nécessaire), dès qu’il a répondu&#xa0;; si l’un n’est pas trouvé,
              aussi les casques qui n’ont pas pu être lus
  --json      un objet JSON au lieu du tableau
  --verbose   la trace de diagnostic sur la sortie d’erreur standard

Code de sortie&#xa0;: 0 chaque casque a été lu, 1 un casque n’a pas pu être lu,
3 aucun casque n’est branché (avec --serial&#xa0;: aucun avec un numéro de série
donné).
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
        <translation>Usage&#xa0;: talvo-qz7 check [--serial S]... [--json] [--verbose]
Si une mise à jour est à faire sur un casque branché, ou sur un casque qu’une
mise à jour a laissé inachevé&#xa0;; aussi le tableau de list, et le nombre de
casques à mettre à jour, à jour, illisibles, occupés et inachevés.

  --serial S  seulement le casque de numéro de série S, comme list le prend
  --json      un objet JSON, avec "status" et "counts"
  --verbose   la trace de diagnostic sur la sortie d’erreur standard

Code de sortie, dans cet ordre&#xa0;: 10 une mise à jour est à faire sur un casque,
ou un casque non branché a été laissé inachevé, quels que soient les autres&#xa0;;
3 aucun casque n’est branché (avec --serial&#xa0;: aucun avec un numéro de série
donné)&#xa0;; 1 un casque n’a pas pu être lu ou est occupé&#xa0;; 0 chaque casque
branché est à jour.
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
        <translation>Usage&#xa0;: talvo-qz7 COMMANDE [OPTIONS]
Lit et met à jour le micrologiciel des casques Talvo QZ7 branchés en USB.

Commandes&#xa0;:
  list [--serial S]... [--json]
                        chaque casque branché, par port USB&#xa0;: port, nœud,
                        modèle, numéro de série, version MCU, les deux
                        emplacements DSP et ce qui est à faire&#xa0;; ou
                        seulement les casques S
  check [--serial S]... [--json]
                        si une mise à jour est à faire (voir le code de sortie)
  update [--serial S | --all] [--yes] [--json]
                        installe la version fournie sur le casque S, sur
                        chaque casque branché (en parallèle) ou sur le seul
                        casque branché&#xa0;; demande d’abord, sauf avec --yes
                        (obligatoire quand l’entrée standard n’est pas un
                        terminal)
  history [--serial S] [--since DATE] [--json | --csv]
                        les mises à jour inscrites dans l’historique de cet
                        ordinateur, les plus récentes d’abord&#xa0;: seulement
                        celles du casque S, commencées le DATE ou après
                        (YYYY-MM-DD, UTC)
  version [--json]      la version de cet outil et la version fournie
  help [COMMANDE]       ce texte, ou l’usage de COMMANDE (aussi
                        COMMANDE --help)

--verbose (list, check, update, history) écrit la trace de diagnostic sur la
sortie d’erreur standard.

Code de sortie&#xa0;:
  0    terminé&#xa0;; check&#xa0;: chaque casque branché est à jour
  1    un casque n’a pas pu être lu, ou une mise à jour a échoué&#xa0;; history&#xa0;:
       l’historique des mises à jour n’a pas pu être lu
  2    la ligne de commande est erronée, ou une mise à jour a été refusée
  3    aucun casque n’est branché (ou aucun avec le numéro de série donné)
  4    update&#xa0;: la question n’a pas reçu la réponse oui&#xa0;; rien n’a été installé
  10   check&#xa0;: une mise à jour est à faire sur au moins un casque, ou un casque
       non branché a été laissé inachevé, quels que soient les autres
  130  update&#xa0;: arrêté par un second Ctrl-C
  143  update&#xa0;: arrêté par SIGTERM
</translation>
    </message>
</context>
<context>
    <name>CliReport</name>
    <message>
        <source>busy (another program is reading it)</source>
        <translation>occupé (un autre programme le lit)</translation>
    </message>
    <message>
        <source>busy (another program is updating it)</source>
        <translation>occupé (un autre programme le met à jour)</translation>
    </message>
    <message>
        <source>unreadable</source>
        <translation>illisible</translation>
    </message>
    <message>
        <source>DSP slot %1</source>
        <translation>emplacement DSP %1</translation>
    </message>
    <message>
        <source>up to date</source>
        <translation>à jour</translation>
    </message>
    <message>
        <source>PORT</source>
        <translation>PORT</translation>
    </message>
    <message>
        <source>NODE</source>
        <translation>NŒUD</translation>
    </message>
    <message>
        <source>MODEL</source>
        <translation>MODÈLE</translation>
    </message>
    <message>
        <source>SERIAL</source>
        <translation>N° DE SÉRIE</translation>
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
        <translation>À FAIRE</translation>
    </message>
    <message>
        <source>invalid</source>
        <translation>non valide</translation>
    </message>
    <message>
        <source>restarting</source>
        <translation>redémarrage</translation>
    </message>
    <message>
        <source>restarting: waiting for the headset to come back</source>
        <translation>redémarrage&#xa0;: attente du retour du casque</translation>
    </message>
    <message>
        <source>reading back</source>
        <translation>relecture</translation>
    </message>
    <message>
        <source>reading the headset back</source>
        <translation>relecture du casque</translation>
    </message>
    <message>
        <source>reading</source>
        <translation>lecture</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>reste %1</translation>
    </message>
    <message>
        <source>%1 packets/s</source>
        <translation>%1 paquets/s</translation>
    </message>
    <message>
        <source>Stopped while the headset restarts: it finishes the restart on its own. Run talvo-qz7 check once it is back.</source>
        <translation>Arrêté pendant le redémarrage du casque&#xa0;: il termine seul son redémarrage. Lancez talvo-qz7 check dès son retour.</translation>
    </message>
    <message>
        <source>Stopped before the headset was read back: run talvo-qz7 check to confirm the update.</source>
        <translation>Arrêté avant la relecture du casque&#xa0;: lancez talvo-qz7 check pour confirmer la mise à jour.</translation>
    </message>
    <message>
        <source>Run talvo-qz7 check once the headset is back from its restart.</source>
        <translation>Lancez talvo-qz7 check dès que le casque est revenu de son redémarrage.</translation>
    </message>
    <message>
        <source>Run talvo-qz7 check to confirm the update.</source>
        <translation>Lancez talvo-qz7 check pour confirmer la mise à jour.</translation>
    </message>
    <message>
        <source>Run the update again.</source>
        <translation>Relancez la mise à jour.</translation>
    </message>
    <message>
        <source>installed</source>
        <translation>installé</translation>
    </message>
    <message>
        <source>failed (%1)</source>
        <translation>échec (%1)</translation>
    </message>
    <message>
        <source>(not read)</source>
        <translation>(non lu)</translation>
    </message>
    <message>
        <source>RESULT</source>
        <translation>RÉSULTAT</translation>
    </message>
    <message>
        <source>%1 installed, %2 up to date, %3 failed. What to do:</source>
        <translation>%1 installé(s), %2 à jour, %3 en échec. Que faire&#xa0;:</translation>
    </message>
    <message>
        <source>%1 installed, %2 up to date, %3 failed.</source>
        <translation>%1 installé(s), %2 à jour, %3 en échec.</translation>
    </message>
    <message>
        <source>is busy: another program is updating it.</source>
        <translation>est occupé&#xa0;: un autre programme le met à jour.</translation>
    </message>
    <message>
        <source>Run the command again once it has finished.</source>
        <translation>Relancez la commande quand il a terminé.</translation>
    </message>
    <message>
        <source>is busy: another program kept reading it.</source>
        <translation>est occupé&#xa0;: un autre programme l’a lu trop longtemps.</translation>
    </message>
    <message>
        <source>was unplugged while it was read.</source>
        <translation>a été débranché pendant sa lecture.</translation>
    </message>
    <message>
        <source>Plug it back in and run the command again.</source>
        <translation>Rebranchez-le et relancez la commande.</translation>
    </message>
    <message>
        <source>could not be read: %1</source>
        <translation>n’a pas pu être lu&#xa0;: %1</translation>
    </message>
    <message>
        <source>%1 due, %2 up to date, %3 unreadable, %4 busy</source>
        <translation>%1 à mettre à jour, %2 à jour, %3 illisible(s), %4 occupé(s)</translation>
    </message>
    <message>
        <source>; %1 left unfinished, not attached.</source>
        <translation>&#xa0;; %1 inachevé(s), non branché(s).</translation>
    </message>
    <message>
        <source>The headset</source>
        <translation>Le casque</translation>
    </message>
    <message>
        <source>an unknown port</source>
        <translation>un port inconnu</translation>
    </message>
    <message>
        <source>port %1</source>
        <translation>port %1</translation>
    </message>
    <message>
        <source>%1 on %2, left unfinished on %3 (%4): plug it in to finish.</source>
        <translation>%1 sur %2, laissé inachevé le %3 (%4)&#xa0;: branchez-le pour terminer.</translation>
    </message>
    <message>
        <source>installed, not confirmed</source>
        <translation>installé, non confirmé</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>replace=0 (the DSP slot with the older image)</source>
        <translation>replace=0 (l’emplacement DSP de l’image la plus ancienne)</translation>
    </message>
    <message>
        <source>replace=%1 (DSP slot %1)</source>
        <translation>replace=%1 (emplacement DSP %1)</translation>
    </message>
    <message>
        <source>no replace rule</source>
        <translation>aucune règle replace</translation>
    </message>
    <message>
        <source>%1: cannot open the display (%2)</source>
        <translation>%1&#xa0;: impossible d’ouvrir l’affichage (%2)</translation>
    </message>
    <message>
        <source>none</source>
        <translation>aucun</translation>
    </message>
    <message>
        <source>MCU firmware: %1</source>
        <translation>Micrologiciel MCU&#xa0;: %1</translation>
    </message>
    <message>
        <source>DSP firmware: %1</source>
        <translation>Micrologiciel DSP&#xa0;: %1</translation>
    </message>
    <message>
        <source>DSP slot: %1</source>
        <translation>Emplacement DSP&#xa0;: %1</translation>
    </message>
    <message>
        <source>Stand-in images: yes. They are generated for development and tests; this is not a firmware release and no headset runs them.</source>
        <translation>Images de substitution&#xa0;: oui. Elles sont générées pour le développement et les tests&#xa0;; ce n’est pas une version du micrologiciel, et aucun casque ne les exécute.</translation>
    </message>
    <message>
        <source>Stand-in images: no</source>
        <translation>Images de substitution&#xa0;: non</translation>
    </message>
    <message>
        <source>Usage: %1 [--version | --help]
Installs the firmware release built into this program on a Talvo QZ7 headset
plugged into USB. Without options it opens its windows.

  --version   print the version of the utility and of its firmware release
  -h, --help  print this help
</source>
        <translation>Usage&#xa0;: %1 [--version | --help]
Installe la version du micrologiciel intégrée à ce programme sur un casque
Talvo QZ7 branché en USB. Sans option, il ouvre ses fenêtres.

  --version   afficher la version de l’utilitaire et celle de son micrologiciel
  -h, --help  afficher cette aide
</translation>
    </message>
    <message>
        <source>%1: unknown option &apos;%2&apos;; try &apos;%1 --help&apos;</source>
        <translation>%1&#xa0;: option inconnue «&#xa0;%2&#xa0;»&#xa0;; essayez «&#xa0;%1 --help&#xa0;»</translation>
    </message>
    <message>
        <source>%1: unexpected argument &apos;%2&apos;; try &apos;%1 --help&apos;</source>
        <translation>%1&#xa0;: argument inattendu «&#xa0;%2&#xa0;»&#xa0;; essayez «&#xa0;%1 --help&#xa0;»</translation>
    </message>
    <message>
        <source>%1: no display to show the windows on (DISPLAY and WAYLAND_DISPLAY are unset); start it in a desktop session</source>
        <translation>%1&#xa0;: aucun affichage pour les fenêtres (DISPLAY et WAYLAND_DISPLAY ne sont pas définies)&#xa0;; lancez-le dans une session de bureau</translation>
    </message>
</context>
<context>
    <name>DeviceLock</name>
    <message>
        <source>user %1 (uid %2)</source>
        <translation>utilisateur %1 (uid %2)</translation>
    </message>
    <message>
        <source>uid %1</source>
        <translation>uid %1</translation>
    </message>
    <message>
        <source>a symbolic link</source>
        <translation>un lien symbolique</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>un dossier</translation>
    </message>
    <message>
        <source>a FIFO</source>
        <translation>une FIFO</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>un socket</translation>
    </message>
    <message>
        <source>a device</source>
        <translation>un périphérique</translation>
    </message>
    <message>
        <source>the folder %1 cannot be opened: %2</source>
        <translation>le dossier %1 ne peut pas être ouvert&#xa0;: %2</translation>
    </message>
    <message>
        <source>%1 cannot be opened: %2</source>
        <translation>%1 ne peut pas être ouvert&#xa0;: %2</translation>
    </message>
    <message>
        <source>%1 cannot be made: %2</source>
        <translation>%1 ne peut pas être créé&#xa0;: %2</translation>
    </message>
    <message>
        <source>%1 cannot be looked at: %2</source>
        <translation>%1 ne peut pas être examiné&#xa0;: %2</translation>
    </message>
    <message>
        <source>%1 cannot be locked: %2</source>
        <translation>%1 ne peut pas être verrouillé&#xa0;: %2</translation>
    </message>
    <message>
        <source>%1 keeps changing: other programs make and remove it</source>
        <translation>%1 change sans cesse&#xa0;: d’autres programmes le créent et le suppriment</translation>
    </message>
    <message>
        <source>the folder %1 does not exist</source>
        <translation>le dossier %1 n’existe pas</translation>
    </message>
    <message>
        <source>the folder %1 cannot be looked at: %2</source>
        <translation>le dossier %1 ne peut pas être examiné&#xa0;: %2</translation>
    </message>
    <message>
        <source>%1 is %2, not a lock file</source>
        <translation>%1 est %2, pas un fichier de verrou</translation>
    </message>
    <message>
        <source>%1 belongs to %2 and may not be opened by %3</source>
        <translation>%1 appartient à %2 et ne peut pas être ouvert par %3</translation>
    </message>
    <message>
        <source>%1 cannot be made: %2 may not write to the folder %3</source>
        <translation>%1 ne peut pas être créé&#xa0;: %2 ne peut pas écrire dans le dossier %3</translation>
    </message>
    <message>
        <source>the folder %1 may not be used by %2</source>
        <translation>le dossier %1 ne peut pas être utilisé par %2</translation>
    </message>
</context>
<context>
    <name>DspImageInfo</name>
    <message>
        <source>Invalid Image</source>
        <translation>Image non valide</translation>
    </message>
</context>
<context>
    <name>FirmwareRelease</name>
    <message>
        <source>none in this release</source>
        <translation>aucune dans cette version fournie</translation>
    </message>
    <message>
        <source>%1 bytes, SHA-256 %2</source>
        <translation>%1 octets, SHA-256 %2</translation>
    </message>
    <message>
        <source>MCU image: %1</source>
        <translation>Image MCU&#xa0;: %1</translation>
    </message>
    <message>
        <source>DSP image: %1</source>
        <translation>Image DSP&#xa0;: %1</translation>
    </message>
</context>
<context>
    <name>HistoryReport</name>
    <message>
        <source>command line</source>
        <translation>ligne de commande</translation>
    </message>
    <message>
        <source>windows</source>
        <extracomment>The front end of an update: the utility&apos;s windows (not the operating system).</extracomment>
        <translation>fenêtres</translation>
    </message>
    <message>
        <source>STARTED (UTC)</source>
        <translation>DÉBUT (UTC)</translation>
    </message>
    <message>
        <source>SERIAL</source>
        <translation>N° DE SÉRIE</translation>
    </message>
    <message>
        <source>MODEL</source>
        <translation>MODÈLE</translation>
    </message>
    <message>
        <source>PORT</source>
        <translation>PORT</translation>
    </message>
    <message>
        <source>BY</source>
        <translation>PAR</translation>
    </message>
    <message>
        <source>RELEASE</source>
        <translation>VERSION FOURNIE</translation>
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
        <translation>EMPLACEMENT</translation>
    </message>
    <message>
        <source>TIME</source>
        <translation>DURÉE</translation>
    </message>
    <message>
        <source>OUTCOME</source>
        <translation>RÉSULTAT</translation>
    </message>
</context>
<context>
    <name>MessageText</name>
    <message>
        <source>Do not unplug your headset or close this utility until the update is complete.</source>
        <translation>Ne débranchez pas votre casque et ne fermez pas cet utilitaire avant la fin de la mise à jour.</translation>
    </message>
    <message>
        <source>Talvo QZ7 headset not detected.</source>
        <translation>Casque Talvo QZ7 non détecté.</translation>
    </message>
    <message>
        <source>Please connect your headset to USB.</source>
        <translation>Veuillez brancher votre casque en USB.</translation>
    </message>
    <message>
        <source>Your Firmware is Up-To-Date.</source>
        <translation>Votre micrologiciel est à jour.</translation>
    </message>
    <message>
        <source>Your headset already has the latest firmware available.</source>
        <translation>Votre casque a déjà le micrologiciel le plus récent.</translation>
    </message>
    <message>
        <source>Firmware Upgrade Successful.</source>
        <translation>Mise à jour du micrologiciel réussie.</translation>
    </message>
    <message>
        <source>Your headset is updated with the latest firmware. Unplug your headset from USB and power it on.</source>
        <translation>Votre casque est mis à jour avec le micrologiciel le plus récent. Débranchez votre casque du port USB et mettez-le sous tension.</translation>
    </message>
    <message>
        <source>Firmware Upgrade Failure.</source>
        <translation>Échec de la mise à jour du micrologiciel.</translation>
    </message>
    <message>
        <source>DSP firmware upgrade failure.</source>
        <translation>Échec de la mise à jour du micrologiciel DSP.</translation>
    </message>
    <message>
        <source>MCU firmware upgrade failure.</source>
        <translation>Échec de la mise à jour du micrologiciel MCU.</translation>
    </message>
    <message>
        <source>Headset disconnected during update.</source>
        <translation>Casque débranché pendant la mise à jour.</translation>
    </message>
    <message>
        <source>Unable to communicate with headset.</source>
        <translation>Impossible de communiquer avec le casque.</translation>
    </message>
    <message>
        <source>Another program is updating this headset. Nothing was installed.</source>
        <translation>Un autre programme met à jour ce casque. Rien n’a été installé.</translation>
    </message>
    <message>
        <source>Another program is reading this headset. Nothing was installed.</source>
        <translation>Un autre programme lit ce casque. Rien n’a été installé.</translation>
    </message>
    <message>
        <source>This computer does not let the update lock the headset&apos;s USB port. Nothing was installed.</source>
        <translation>Cet ordinateur ne permet pas à la mise à jour de verrouiller le port USB du casque. Rien n’a été installé.</translation>
    </message>
    <message>
        <source>Firmware Upgrade Not Confirmed.</source>
        <translation>Mise à jour du micrologiciel non confirmée.</translation>
    </message>
    <message>
        <source>The update was sent, but your headset did not answer when it was read back. Unplug your headset from USB and plug it back in to read it again.</source>
        <translation>La mise à jour a été envoyée, mais votre casque n’a pas répondu à la relecture. Débranchez votre casque du port USB et rebranchez-le pour le relire.</translation>
    </message>
</context>
<context>
    <name>OutcomeTable</name>
    <message>
        <source>Run the update again once the other program has finished.</source>
        <translation>Relancez la mise à jour quand l’autre programme a terminé.</translation>
    </message>
    <message>
        <source>Run the command again once the other program has finished reading it.</source>
        <translation>Relancez la commande quand l’autre programme a fini de le lire.</translation>
    </message>
    <message>
        <source>Plug it in (straight into the computer) and run the command again.</source>
        <translation>Branchez-le (directement sur l’ordinateur) et relancez la commande.</translation>
    </message>
    <message>
        <source>Unplug the headset, plug it back in and run the command again.</source>
        <translation>Débranchez le casque, rebranchez-le et relancez la commande.</translation>
    </message>
    <message>
        <source>Leave the headset plugged in and run the update again.</source>
        <translation>Laissez le casque branché et relancez la mise à jour.</translation>
    </message>
    <message>
        <source>Plug the headset back in and run the update again.</source>
        <translation>Rebranchez le casque et relancez la mise à jour.</translation>
    </message>
    <message>
        <source>Stopped. The headset is left as an unplug would leave it: run the update again.</source>
        <translation>Arrêté. Le casque est laissé comme un débranchement le laisserait&#xa0;: relancez la mise à jour.</translation>
    </message>
    <message>
        <source>See PORT LOCK in talvo-qz7(1), then run the update again.</source>
        <translation>Voir PORT LOCK dans talvo-qz7(1), puis relancez la mise à jour.</translation>
    </message>
    <message>
        <source>Installed, not confirmed: the headset did not answer when it was read back after the update.</source>
        <translation>Installé, non confirmé&#xa0;: le casque n’a pas répondu à la relecture après la mise à jour.</translation>
    </message>
    <message>
        <source>Run talvo-qz7 check to confirm the update (unplug the headset and plug it back in if it still does not answer).</source>
        <translation>Lancez talvo-qz7 check pour confirmer la mise à jour (débranchez le casque et rebranchez-le s’il ne répond toujours pas).</translation>
    </message>
</context>
<context>
    <name>PortLock</name>
    <message>
        <source>the folder %1 does not exist, and it cannot be made as the package makes it: group %2 does not exist</source>
        <translation>le dossier %1 n’existe pas et ne peut pas être créé comme le paquet le crée&#xa0;: le groupe %2 n’existe pas</translation>
    </message>
    <message>
        <source>Make group %1 as root (sudo groupadd --system %1), then run the update again.</source>
        <translation>Créez le groupe %1 en tant que root (sudo groupadd --system %1), puis relancez la mise à jour.</translation>
    </message>
    <message>
        <source>the folder %1 cannot be made as the package makes it (root:%2, mode %3): %4</source>
        <translation>le dossier %1 ne peut pas être créé comme le paquet le crée (root:%2, mode %3)&#xa0;: %4</translation>
    </message>
    <message>
        <source>the user with uid %1</source>
        <translation>l’utilisateur d’uid %1</translation>
    </message>
    <message>
        <source>Make the port lock folder as root (%1), then run the update again.</source>
        <translation>Créez le dossier des verrous de port en tant que root (%1), puis relancez la mise à jour.</translation>
    </message>
    <message>
        <source>Make the folder %1 that TALVO_LOCK_DIR names, or unset TALVO_LOCK_DIR, then run the update again.</source>
        <translation>Créez le dossier %1 que désigne TALVO_LOCK_DIR, ou supprimez TALVO_LOCK_DIR, puis relancez la mise à jour.</translation>
    </message>
    <message>
        <source>Give the port lock folder back its owner and mode as root (%1), then run the update again.</source>
        <translation>Rendez au dossier des verrous de port son propriétaire et son mode en tant que root (%1), puis relancez la mise à jour.</translation>
    </message>
    <message>
        <source>Let %1 write to the folder %2 that TALVO_LOCK_DIR names, or unset TALVO_LOCK_DIR, then run the update again.</source>
        <translation>Permettez à %1 d’écrire dans le dossier %2 que désigne TALVO_LOCK_DIR, ou supprimez TALVO_LOCK_DIR, puis relancez la mise à jour.</translation>
    </message>
    <message>
        <source>Log in again (%1 was added to group %2 after this session began), then run the update again.</source>
        <translation>Reconnectez-vous (%1 a été ajouté au groupe %2 après le début de cette session), puis relancez la mise à jour.</translation>
    </message>
    <message>
        <source>Add %1 to group %2 (sudo adduser %3 %4) and log in again.</source>
        <translation>Ajoutez %1 au groupe %2 (sudo adduser %3 %4) et reconnectez-vous.</translation>
    </message>
    <message>
        <source>Add %1 to group %2 and log in again.</source>
        <translation>Ajoutez %1 au groupe %2 et reconnectez-vous.</translation>
    </message>
    <message>
        <source>Remove %1 as root (sudo rm %2%1), then run the update again.</source>
        <translation>Supprimez %1 en tant que root (sudo rm %2%1), puis relancez la mise à jour.</translation>
    </message>
    <message>
        <source>Remove %1 as root (sudo rm %1) while no update runs on this port, then run the update again.</source>
        <translation>Supprimez %1 en tant que root (sudo rm %1) pendant qu’aucune mise à jour ne tourne sur ce port, puis relancez la mise à jour.</translation>
    </message>
</context>
<context>
    <name>RecordKeeper</name>
    <message>
        <source>%1 It is kept, and written to the history as soon as it can be.</source>
        <translation>%1 L’entrée est conservée et inscrite dans l’historique dès que possible.</translation>
    </message>
    <message>
        <source>%1 It could not be kept for later either.</source>
        <translation>%1 L’entrée n’a pas pu non plus être conservée pour plus tard.</translation>
    </message>
</context>
<context>
    <name>SleepInhibitor</name>
    <message>
        <source>Talvo QZ7 Firmware Update Utility</source>
        <translation>Mise à jour du micrologiciel Talvo QZ7</translation>
    </message>
    <message>
        <source>Firmware update in progress</source>
        <translation>Mise à jour du micrologiciel en cours</translation>
    </message>
</context>
<context>
    <name>TalvoCli</name>
    <message>
        <source>no Talvo QZ7 headset is attached: plug it straight into the computer; if it is plugged in, see TROUBLESHOOTING in talvo-qz7(1) (lsusb, the udev rule, getfacl, replugging)</source>
        <translation>aucun casque Talvo QZ7 n’est branché&#xa0;: branchez-le directement sur l’ordinateur&#xa0;; s’il est branché, voir TROUBLESHOOTING dans talvo-qz7(1) (lsusb, la règle udev, getfacl, rebranchement)</translation>
    </message>
    <message>
        <source>oldest (the slot with the older image)</source>
        <translation>le plus ancien (celui de l’image la plus ancienne)</translation>
    </message>
    <message>
        <source>MCU firmware: %1</source>
        <translation>Micrologiciel MCU&#xa0;: %1</translation>
    </message>
    <message>
        <source>DSP firmware: %1</source>
        <translation>Micrologiciel DSP&#xa0;: %1</translation>
    </message>
    <message>
        <source>DSP slot: %1</source>
        <translation>Emplacement DSP&#xa0;: %1</translation>
    </message>
    <message>
        <source>Stand-in images: yes</source>
        <translation>Images de substitution&#xa0;: oui</translation>
    </message>
    <message>
        <source>Stand-in images: no</source>
        <translation>Images de substitution&#xa0;: non</translation>
    </message>
    <message>
        <source>An update is due (release: MCU %1, DSP %2).</source>
        <translation>Une mise à jour est à faire (version fournie&#xa0;: MCU %1, DSP %2).</translation>
    </message>
    <message>
        <source>1 headset</source>
        <translation>1 casque</translation>
    </message>
    <message>
        <source>%1 headsets</source>
        <translation>%1 casques</translation>
    </message>
    <message>
        <source>Install MCU %1 and DSP %2 on %3:</source>
        <translation>Installer MCU %1 et DSP %2 sur %3&#xa0;:</translation>
    </message>
    <message>
        <source>yes</source>
        <extracomment>The answer &quot;yes&quot; to the question of the update, in lower case.</extracomment>
        <translation>oui</translation>
    </message>
    <message>
        <source>y</source>
        <extracomment>The short answer &quot;y&quot; to the question of the update, in lower case.</extracomment>
        <translation>o</translation>
    </message>
    <message>
        <source>no attached headset has the serial number %1</source>
        <translation>aucun casque branché n’a le numéro de série %1</translation>
    </message>
    <message>
        <source>%1 attached headsets have the serial number %2: nothing was installed; attach only the one to update</source>
        <translation>%1 casques branchés ont le numéro de série %2&#xa0;: rien n’a été installé&#xa0;; ne branchez que celui à mettre à jour</translation>
    </message>
    <message>
        <source>%1 headsets are attached: name one with --serial S, or update all with --all</source>
        <translation>%1 casques sont branchés&#xa0;: désignez-en un avec --serial S, ou mettez-les tous à jour avec --all</translation>
    </message>
    <message>
        <source>standard input is not a terminal: give --yes to update without asking</source>
        <translation>l’entrée standard n’est pas un terminal&#xa0;: donnez --yes pour mettre à jour sans demander</translation>
    </message>
    <message>
        <source>Nothing was installed.</source>
        <translation>Rien n’a été installé.</translation>
    </message>
    <message>
        <source>stopping after the packet in flight; a headset not finished is left as an unplug would leave it: run the update again</source>
        <translation>arrêt après le paquet en cours&#xa0;; un casque non terminé est laissé comme un débranchement le laisserait&#xa0;: relancez la mise à jour</translation>
    </message>
    <message>
        <source>stopping now may leave a headset that needs the update run again; press Ctrl-C again to stop</source>
        <translation>arrêter maintenant peut laisser un casque sur lequel la mise à jour devra être relancée&#xa0;; appuyez de nouveau sur Ctrl-C pour arrêter</translation>
    </message>
    <message>
        <source>warning: %1</source>
        <translation>avertissement&#xa0;: %1</translation>
    </message>
    <message>
        <source>%1 on %2</source>
        <translation>%1 sur %2</translation>
    </message>
    <message>
        <source>the headset on %1</source>
        <translation>le casque sur %1</translation>
    </message>
    <message>
        <source>%1 is left restarting: it finishes the restart on its own; run talvo-qz7 check once it is back</source>
        <translation>%1 est laissé en redémarrage&#xa0;: il termine seul son redémarrage&#xa0;; lancez talvo-qz7 check dès son retour</translation>
    </message>
    <message>
        <source>%1 is installed but not read back: run talvo-qz7 check</source>
        <translation>%1 est installé mais pas relu&#xa0;: lancez talvo-qz7 check</translation>
    </message>
    <message>
        <source>%1 is not finished (%2 firmware, %3 %): run the update again</source>
        <translation>%1 n’est pas terminé (micrologiciel %2, %3 %)&#xa0;: relancez la mise à jour</translation>
    </message>
    <message>
        <source>port %1</source>
        <translation>port %1</translation>
    </message>
    <message>
        <source>(not read)</source>
        <translation>(non lu)</translation>
    </message>
    <message>
        <source>No update on record in %1.</source>
        <translation>Aucune mise à jour inscrite dans %1.</translation>
    </message>
    <message>
        <source>Reading the headset...</source>
        <translation>Lecture du casque...</translation>
    </message>
    <message>
        <source>Reading %1 headsets...</source>
        <translation>Lecture de %1 casques...</translation>
    </message>
    <message>
        <source>warning: %1 Headsets an update left unfinished cannot be named.</source>
        <translation>avertissement&#xa0;: %1 Les casques qu’une mise à jour a laissés inachevés ne peuvent pas être nommés.</translation>
    </message>
    <message>
        <source>the headset on %1 %2 %3</source>
        <translation>le casque sur %1 %2 %3</translation>
    </message>
    <message>
        <source>Every attached headset is up to date.</source>
        <translation>Chaque casque branché est à jour.</translation>
    </message>
    <message>
        <source>1 headset could not be read and will not be updated:</source>
        <translation>1 casque n’a pas pu être lu et ne sera pas mis à jour&#xa0;:</translation>
    </message>
    <message>
        <source>%1 headsets could not be read and will not be updated:</source>
        <translation>%1 casques n’ont pas pu être lus et ne seront pas mis à jour&#xa0;:</translation>
    </message>
    <message>
        <source>Do not unplug a headset or stop this tool until the update is complete. [y/N]</source>
        <extracomment>The answers the question takes are &quot;yes&quot; and &quot;y&quot; and their translations below.</extracomment>
        <translation>Ne débranchez aucun casque et n’arrêtez pas cet outil avant la fin de la mise à jour. [o/N]</translation>
    </message>
    <message numerus="yes">
        <source>no headset that could be read has the serial number %1, and %n attached headset(s) are busy: another program is using them, and one may be it. Nothing was installed: run the update again once it has finished.</source>
        <translation>
            <numerusform>aucun casque lisible n’a le numéro de série %1, et %n casque branché est occupé&#xa0;: un autre programme l’utilise, et ce peut être lui. Rien n’a été installé&#xa0;: relancez la mise à jour quand il a terminé.</numerusform>
            <numerusform>aucun casque lisible n’a le numéro de série %1, et %n casques branchés sont occupés&#xa0;: un autre programme les utilise, et l’un d’eux peut être le bon. Rien n’a été installé&#xa0;: relancez la mise à jour quand il a terminé.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>no headset that could be read has the serial number %1, and %n attached headset(s) could not be read: one may be it. Nothing was installed.</source>
        <translation>
            <numerusform>aucun casque lisible n’a le numéro de série %1, et %n casque branché n’a pas pu être lu&#xa0;: ce peut être lui. Rien n’a été installé.</numerusform>
            <numerusform>aucun casque lisible n’a le numéro de série %1, et %n casques branchés n’ont pas pu être lus&#xa0;: l’un d’eux peut être le bon. Rien n’a été installé.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>UnfinishedUpdates</name>
    <message>
        <source>unable to communicate with the headset</source>
        <translation>impossible de communiquer avec le casque</translation>
    </message>
    <message>
        <source>DSP firmware upgrade failure</source>
        <translation>échec de la mise à jour du micrologiciel DSP</translation>
    </message>
    <message>
        <source>MCU firmware upgrade failure</source>
        <translation>échec de la mise à jour du micrologiciel MCU</translation>
    </message>
    <message>
        <source>disconnected during update</source>
        <translation>débranché pendant la mise à jour</translation>
    </message>
    <message>
        <source>stopped before the end</source>
        <translation>arrêté avant la fin</translation>
    </message>
    <message>
        <source>the program ended during the update</source>
        <translation>le programme s’est terminé pendant la mise à jour</translation>
    </message>
    <message>
        <source>not confirmed: it did not answer when read back</source>
        <translation>non confirmé&#xa0;: il n’a pas répondu à la relecture</translation>
    </message>
</context>
<context>
    <name>UpdateHistory</name>
    <message>
        <source>user %1 (uid %2)</source>
        <translation>utilisateur %1 (uid %2)</translation>
    </message>
    <message>
        <source>uid %1</source>
        <translation>uid %1</translation>
    </message>
    <message>
        <source>a symbolic link</source>
        <translation>un lien symbolique</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>un dossier</translation>
    </message>
    <message>
        <source>a FIFO</source>
        <translation>une FIFO</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>un socket</translation>
    </message>
    <message>
        <source>a device</source>
        <translation>un périphérique</translation>
    </message>
    <message>
        <source>a file of %1</source>
        <translation>un fichier de %1</translation>
    </message>
    <message>
        <source>The update history %1 is not open.</source>
        <translation>L’historique des mises à jour %1 n’est pas ouvert.</translation>
    </message>
    <message>
        <source>The update history %1 is held by another program for longer than %2 s (%3): %4. Close the program that holds it (an sqlite3 session, another talvo-qz7).</source>
        <translation>L’historique des mises à jour %1 est tenu par un autre programme depuis plus de %2 s (%3)&#xa0;: %4. Fermez le programme qui le tient (une session sqlite3, un autre talvo-qz7).</translation>
    </message>
    <message>
        <source>The update history %1 is not writable (%2): %3. Check the permissions of the file and its folder.</source>
        <translation>L’historique des mises à jour %1 n’est pas accessible en écriture (%2)&#xa0;: %3. Vérifiez les droits du fichier et de son dossier.</translation>
    </message>
    <message>
        <source>The update history %1 cannot grow: its disk is full (%2): %3. Free some space on it.</source>
        <translation>L’historique des mises à jour %1 ne peut pas grandir&#xa0;: son disque est plein (%2)&#xa0;: %3. Libérez-y de la place.</translation>
    </message>
    <message>
        <source>The update history %1 could not be written (%2): %3.</source>
        <translation>L’historique des mises à jour %1 n’a pas pu être écrit (%2)&#xa0;: %3.</translation>
    </message>
    <message>
        <source>The update history %1 cannot be read: it is damaged or not this utility&apos;s history (%2). It is left as it is: move it aside (or put back a copy) and a new history is started.</source>
        <translation>L’historique des mises à jour %1 ne peut pas être lu&#xa0;: il est endommagé ou n’est pas l’historique de cet utilitaire (%2). Il est laissé tel quel&#xa0;: déplacez-le (ou remettez une copie) et un nouvel historique est commencé.</translation>
    </message>
    <message>
        <source>The update history %1 cannot be used: %2 cannot be looked at (%3). Check the permissions of its folder.</source>
        <translation>L’historique des mises à jour %1 ne peut pas être utilisé&#xa0;: %2 ne peut pas être examiné (%3). Vérifiez les droits de son dossier.</translation>
    </message>
    <message>
        <source>The update history %1 cannot be used: %2 is %3, not a file of your own. It is left as it is: move it aside and a new history is started.</source>
        <translation>L’historique des mises à jour %1 ne peut pas être utilisé&#xa0;: %2 est %3, pas un fichier à vous. Il est laissé tel quel&#xa0;: déplacez-le et un nouvel historique est commencé.</translation>
    </message>
    <message>
        <source>The update history %1 cannot be kept: Qt&apos;s SQLite driver is missing. Install the package libqt6sql6-sqlite.</source>
        <translation>L’historique des mises à jour %1 ne peut pas être tenu&#xa0;: le pilote SQLite de Qt manque. Installez le paquet libqt6sql6-sqlite.</translation>
    </message>
    <message>
        <source>The update history %1 cannot be kept: its folder cannot be made (%2). Make the folder writable, or set XDG_STATE_HOME to one that is.</source>
        <translation>L’historique des mises à jour %1 ne peut pas être tenu&#xa0;: son dossier ne peut pas être créé (%2). Rendez le dossier accessible en écriture, ou faites pointer XDG_STATE_HOME vers un dossier qui l’est.</translation>
    </message>
    <message>
        <source>The update history %1 cannot be made (%2). Check that its folder can be written, or set XDG_STATE_HOME to one that can.</source>
        <translation>L’historique des mises à jour %1 ne peut pas être créé (%2). Vérifiez que son dossier est accessible en écriture, ou faites pointer XDG_STATE_HOME vers un dossier qui l’est.</translation>
    </message>
    <message>
        <source>The update history %1 cannot be opened (%2). Check the file&apos;s permissions.</source>
        <translation>L’historique des mises à jour %1 ne peut pas être ouvert (%2). Vérifiez les droits du fichier.</translation>
    </message>
    <message>
        <source>The update history %1 was written by a newer version of this utility (schema %2). It is left as it is: use the newer version, or move the file aside and a new history is started.</source>
        <translation>L’historique des mises à jour %1 a été écrit par une version plus récente de cet utilitaire (schéma %2). Il est laissé tel quel&#xa0;: utilisez la version plus récente, ou déplacez le fichier et un nouvel historique est commencé.</translation>
    </message>
    <message>
        <source>schema %1 with the tables %2</source>
        <translation>schéma %1 avec les tables %2</translation>
    </message>
    <message>
        <source>The update history %1 was given an outcome it does not know (&quot;%2&quot;).</source>
        <translation>L’historique des mises à jour %1 a reçu un résultat qu’il ne connaît pas («&#xa0;%2&#xa0;»).</translation>
    </message>
    <message>
        <source>The update history %1 has no unfinished record %2.</source>
        <translation>L’historique des mises à jour %1 n’a pas d’entrée %2 inachevée.</translation>
    </message>
    <message>
        <source>The update history %1 cannot be read (%2). It is left as it is: if this happens again, move it aside (or put back a copy) and a new history is started.</source>
        <translation>L’historique des mises à jour %1 ne peut pas être lu (%2). Il est laissé tel quel&#xa0;: si cela se reproduit, déplacez-le (ou remettez une copie) et un nouvel historique est commencé.</translation>
    </message>
    <message>
        <source>The update history %1 is held by another program (%2): %3. Close the program that holds it (an sqlite3 session, another talvo-qz7).</source>
        <translation>L’historique des mises à jour %1 est tenu par un autre programme (%2)&#xa0;: %3. Fermez le programme qui le tient (une session sqlite3, un autre talvo-qz7).</translation>
    </message>
    <message>
        <source>nothing can be put on record now</source>
        <translation>rien ne peut être inscrit pour l’instant</translation>
    </message>
    <message>
        <source>it cannot be read now</source>
        <translation>il ne peut pas être lu pour l’instant</translation>
    </message>
    <message>
        <source>this update is not on record yet</source>
        <translation>cette mise à jour n’est pas encore inscrite</translation>
    </message>
    <message>
        <source>this update&apos;s outcome is not on record yet</source>
        <translation>le résultat de cette mise à jour n’est pas encore inscrit</translation>
    </message>
</context>
</TS>
