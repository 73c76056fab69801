#!/usr/bin/python3
"""Nothing left untranslated unseen:

  translations_check.py SOURCE_DIR LUPDATE LRELEASE WORK_DIR

1. lupdate, run on copies of resources/translations/talvo_*.ts, finds no
   text in the sources that the file lacks (new) and none in the file that
   the sources no longer have (obsolete): `make translations` was run.
2. lrelease finds every message finished: no unfinished translation, none
   left untranslated.
3. Each translation keeps what a person must find unchanged in it: its
   %1, %2, ... and %n; the numbers, versions, options, commands, file names
   and acronyms of its source (--json, talvo-qz7(1), MCU, USB, 01.01.06...);
   its leading and trailing spaces and line breaks; and, for a text of
   several lines (a usage), lines shorter than 80 columns. A source has one
   translation in every context it appears in (one word for one thing).
4. No string literal of the sources that reads as words (two words or more)
   is left outside the translation functions (tr, translate,
   QT_TRANSLATE_NOOP, ...), except in the trace and the system log, and
   SQL, and those listed in resources/translations/untranslated.txt with
   the reason they stay English (what programs read, ...; "FILE: *" for a
   whole file that holds no text for people).
Prints what it checked; exits 1 with each fault."""
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

src, lupdate, lrelease, work = sys.argv[1:5]
ts_dir = os.path.join(src, "resources", "translations")
folders = ["app", "ui", "cli", "headset", "usb", "resources"]
faults = []


def fault(text):
    faults.append(text)
    print("FAIL  " + text)


def ts_files():
    return sorted(os.path.join(ts_dir, f) for f in os.listdir(ts_dir) if re.fullmatch(r"talvo_\w+\.ts", f))


# 1. lupdate on copies.
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
copies = []
for ts in ts_files():
    copy = os.path.join(work, os.path.basename(ts))
    shutil.copy(ts, copy)
    copies.append(copy)
run = subprocess.run([lupdate, "-locations", "none", "-source-language", "en", "-extensions", "cpp,h", "-I", "."] + folders +
                     ["-ts"] + copies, cwd=src, capture_output=True, text=True)
if run.returncode != 0:
    fault("lupdate failed: " + run.stdout + run.stderr)
found = re.findall(r"Found (\d+) source text\(s\) \((\d+) new and (\d+) already existing\)", run.stdout)
if len(found) != len(copies):
    fault("lupdate did not report on every file:\n" + run.stdout)
for copy, (total, new, _) in zip(copies, found):
    name = os.path.basename(copy)
    print(f"lupdate: {name}: {total} source texts, {new} new")
    if int(new):
        fault(f"{name}: {new} text(s) of the sources are not in it: run make translations, then translate them")
# lupdate marks a text the sources no longer have "vanished" (or keeps it
# "obsolete"): make translations drops them.
for copy in copies:
    gone = [m for m in ET.parse(copy).getroot().iter("message")
            if m.find("translation").get("type") in ("vanished", "obsolete")]
    if gone:
        fault(f"{os.path.basename(copy)}: {len(gone)} obsolete text(s): run make translations")

# 2. lrelease counts.
for ts in ts_files():
    name = os.path.basename(ts)
    run = subprocess.run([lrelease, ts, "-qm", os.path.join(work, name + ".qm")], capture_output=True, text=True)
    out = run.stdout + run.stderr
    m = re.search(r"Generated (\d+) translation\(s\) \((\d+) finished and (\d+) unfinished\)", out)
    ignored = re.search(r"Ignored (\d+) untranslated source text\(s\)", out)
    if run.returncode != 0 or not m:
        fault(f"lrelease {name}: {out}")
        continue
    print(f"lrelease: {name}: {m.group(1)} translations, {m.group(2)} finished, {m.group(3)} unfinished, "
          f"{ignored.group(1) if ignored else 0} untranslated")
    if int(m.group(3)):
        fault(f"{name}: {m.group(3)} unfinished translation(s)")
    if ignored and int(ignored.group(1)):
        fault(f"{name}: {ignored.group(1)} untranslated text(s)")

# 3. What every translation keeps.
# Tokens a person types or reads as they are: options, commands and their
# manual pages, file names and variables, versions, numbers, acronyms.
KEEP = re.compile(r"PORT LOCK|TROUBLESHOOTING|(?<![\w-])--?[a-z][a-z-]*|talvo-\w+(?:\(1\))?"
                  r"|[\w.-]+\.(?:sqlite|conf|lock)|(?<!\w)[A-Z][A-Z0-9_]+(?!\w)=?|\b\d+(?:[.:]\d+)*\b|%\d|%n"
                  r"|\bqz7-sim\b|\bsqlite3\b|\blsusb\b|\bgetfacl\b|\budev\b|\blibqt6sql6-sqlite\b|\bplugdev\b")
# Words in capitals that a translation renders in its own words (table
# headings, the buttons, a usage's placeholders, units).
TRANSLATED_CAPITALS = {"PORT", "NODE", "MODEL", "SERIAL", "DUE", "RESULT", "STARTED", "BY", "RELEASE", "SLOT", "TIME",
                       "OUTCOME", "CANCEL", "OK", "COMMAND", "OPTIONS", "DATE", "UTC", "ISO", "FIFO"}


def tokens(text):
    """What TEXT holds that its translation must hold the same: exactly the
    numbers, options, placeholders, names of files, commands and manual
    pages; at least the words in capitals (MCU, DSP, USB...) of the
    source."""
    exact, capitals = [], []
    for t in KEEP.findall(text):
        if re.fullmatch(r"[A-Z][A-Z0-9_]+=?", t):
            if t.rstrip("=") not in TRANSLATED_CAPITALS:
                capitals.append(t)
        else:
            exact.append(t)
    return sorted(exact), capitals


def keeps(source, text):
    exact, capitals = tokens(source)
    got_exact, got_capitals = tokens(text)
    missing = [c for c in set(capitals) if got_capitals.count(c) < capitals.count(c)]
    return exact == got_exact and not missing


def texts_of(message):
    tr = message.find("translation")
    forms = tr.findall("numerusform")
    return [f.text or "" for f in forms] if forms else [tr.text or ""]


for ts in ts_files():
    name = os.path.basename(ts)
    by_source = {}
    count = 0
    for context in ET.parse(ts).getroot().iter("context"):
        cname = context.find("name").text
        for message in context.iter("message"):
            source = message.find("source").text or ""
            comment = message.find("comment")
            key = (source, comment.text if comment is not None else None)
            where = f"{name}: {cname}: {source[:60]!r}"
            for text in texts_of(message):
                count += 1
                if not text:
                    continue
                if source != "%n" and sorted(re.findall(r"%\d|%n", source)) != sorted(re.findall(r"%\d|%n", text)):
                    fault(f"{where}: placeholders differ in {text!r}")
                if not keeps(source, text):
                    fault(f"{where}: keeps {tokens(source)} but the translation has {tokens(text)}: {text!r}")
                lead = re.match(r"\s*", source).group(0)
                trail = re.search(r"\s*$", source).group(0)
                if not text.startswith(lead) or re.search(r"\s*$", text).group(0) != trail:
                    fault(f"{where}: spaces or line breaks at its ends differ in {text!r}")
                if source.count("\n") != text.count("\n") and "\n" in source and source.endswith("\n"):
                    pass  # a usage may take more lines in another language
                if "\n" in source:
                    for line in text.split("\n"):
                        if len(line) >= 80:
                            fault(f"{where}: a line of {len(line)} columns (at most 79): {line!r}")
                previous = by_source.setdefault(key, (cname, text))
                if previous[1] != text and len(texts_of(message)) == 1:
                    fault(f"{name}: {source[:60]!r} is {previous[1]!r} in {previous[0]} but {text!r} in {cname}")
    print(f"checked: {name}: {count} translations")

# 4. Literals that read as words, outside the translation functions.
MARKING = {"tr", "translate", "QT_TR_NOOP", "QT_TRANSLATE_NOOP", "QT_TRANSLATE_NOOP3", "QT_TR_N_NOOP",
           "QT_TRANSLATE_N_NOOP", "QT_TRANSLATE_NOOP_UTF8"}
TRACE = {"qCDebug", "qCInfo", "qCWarning", "qCCritical", "qDebug", "qInfo", "qWarning", "qCritical", "qFatal",
         "syslog", "Q_LOGGING_CATEGORY"}
WORDS = re.compile(r"[A-Za-z]{2,}[,:;.!?']? +[(\"]?[A-Za-z]{2,}")
TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(]*)\((?:.|\n)*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|'
                   r'[A-Za-z_]\w*|\S', re.S)


def allowed():
    entries = set()
    path = os.path.join(ts_dir, "untranslated.txt")
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        file, _, text = line.partition(": ")
        entries.add((file, text))
    return entries


def literal_value(token):
    body = token[1:-1]
    return bytes(body, "utf-8").decode("unicode_escape", errors="replace") if "\\" in body else body


allow = allowed()
used = set()
unmarked = 0
scanned = 0
for folder in folders:
    for root, _, files in os.walk(os.path.join(src, folder)):
        for f in sorted(files):
            if not f.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, f)
            rel = os.path.relpath(path, src)
            scanned += 1
            toks = [t for t in TOKEN.findall(open(path, encoding="utf-8").read()) if t]
            toks = [m.group(0) for m in TOKEN.finditer(open(path, encoding="utf-8").read())
                    if not m.group(0).startswith(("//", "/*"))]
            i = 0
            while i < len(toks):
                if not toks[i].startswith('"') and not toks[i].startswith('R"'):
                    i += 1
                    continue
                # Adjacent literals are one string.
                j = i
                value = ""
                while j < len(toks) and toks[j].startswith('"'):
                    value += literal_value(toks[j])
                    j += 1
                if WORDS.search(value):
                    # The calls around it, out to the statement's start.
                    depth = 0
                    calls = []
                    k = i - 1
                    while k >= 0:
                        t = toks[k]
                        if t == "}" and depth == 0:
                            break  # the end of the block before the statement
                        if t in (")", "]", "}"):
                            depth += 1
                        elif t in ("(", "[", "{"):
                            if depth == 0:
                                if t == "(" and k > 0 and re.match(r"[A-Za-z_]\w*$", toks[k - 1]):
                                    calls.append(toks[k - 1])
                                if t == "{":
                                    # A braced list: an initializer of a table,
                                    # or a block (the statement starts here).
                                    if k > 0 and toks[k - 1] in (")", "else", "do", "try") or \
                                            (k > 0 and toks[k - 1] == ";"):
                                        break
                            else:
                                depth -= 1
                        elif t == ";" and depth == 0:
                            break
                        k -= 1
                    statement = toks[k + 1:j + 40]
                    marked = any(c in MARKING for c in calls)
                    traced = any(t in TRACE for t in toks[k + 1:i])
                    sql = re.match(r"\s*(SELECT|INSERT|UPDATE|CREATE|PRAGMA|BEGIN|COMMIT|ROLLBACK|AND|ORDER)\b", value)
                    if not marked and not traced and not sql:
                        key = (rel, value)
                        if (rel, "*") in allow:
                            used.add((rel, "*"))
                        elif key in allow:
                            used.add(key)
                        else:
                            unmarked += 1
                            fault(f"{rel}: not marked for translation: {value!r} "
                                  f"(tr() it, or list it in untranslated.txt with the reason it stays English)")
                i = j
for key in sorted(allow - used):
    fault(f"untranslated.txt lists {key[0]}: {key[1]!r}, which the sources no longer hold as it is")
print(f"scanned: {scanned} source files, {len(used)} texts English on purpose (untranslated.txt), "
      f"{unmarked} not marked")

print(f"{len(faults)} fault(s)")
sys.exit(1 if faults else 0)
