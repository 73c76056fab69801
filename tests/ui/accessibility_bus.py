#!/usr/bin/python3
"""Reads and drives the utility through the accessibility bus, as a screen
reader does: every window by its name, the agreement's check box and its
state, the buttons by caption and role, each label of the main window with
its value, the message dialog's title and detail, and the progress dialog's
value. Presses go through the buttons' accessible actions; no mouse or
keyboard is used.

    accessibility_bus.py   (the utility already running, inside qz7-sim with
                            a headset that the release updates)

Prints "a11y: ..." lines of what it read; exits 1 at the first thing that is
missing or wrong, after printing the tree it saw.

With $TALVO_A11Y_TS naming a translation (resources/translations/talvo_LANG.ts)
every text is expected as that file translates it: the utility runs in that
language."""
import os
import sys
import time
import xml.etree.ElementTree as ET

import pyatspi


def translations(path):
    table = {}
    if path:
        for context in ET.parse(path).getroot().iter("context"):
            name = context.find("name").text
            for message in context.iter("message"):
                table[(name, message.find("source").text)] = message.find("translation").text
    return table


TRANSLATIONS = translations(os.environ.get("TALVO_A11Y_TS"))


def tr(context, source):
    """SOURCE of CONTEXT as the utility shows it in the run's language."""
    return TRANSLATIONS.get((context, source), source) if TRANSLATIONS else source


UTILITY_TITLE = tr("CEULADlg", "Talvo QZ7 Firmware Update Utility")
MAIN_TITLE = tr("CFirmwareUpdateDlg", "Sundrift Firmware Update Utility")
AGREE = tr("CEULADlg", "I agree to terms of this End User Licensing Agreement.")


def say(*words):
    print("a11y:", *words, flush=True)


def walk(node, depth=0):
    yield node, depth
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def windows():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None:
            continue
        for j in range(app.childCount):
            window = app.getChildAtIndex(j)
            if window is not None:
                yield window


def dump():
    for window in windows():
        for node, depth in walk(window):
            states = node.getState()
            flags = [n for n, s in (("checked", pyatspi.STATE_CHECKED), ("enabled", pyatspi.STATE_ENABLED),
                                    ("showing", pyatspi.STATE_SHOWING)) if states.contains(s)]
            print("  " * depth + f"[{node.getRoleName()}] {node.name!r} {node.description!r} {flags}",
                  file=sys.stderr)


def fail(what):
    say("error:", what)
    print("--- the tree on the accessibility bus ---", file=sys.stderr)
    dump()
    sys.exit(1)


def wait_for(seconds, what, probe):
    deadline = time.monotonic() + seconds
    while True:
        try:
            found = probe()
        except Exception:  # an object went away while it was read
            found = None
        if found:
            return found
        if time.monotonic() > deadline:
            fail(f"timed out after {seconds} s waiting for {what}")
        time.sleep(0.1)


def showing_window(name, role=None, description=None):
    """The showing window named NAME (and with that description)."""
    def probe():
        for window in windows():
            if window.name != name or not window.getState().contains(pyatspi.STATE_SHOWING):
                continue
            if role and window.getRoleName() != role:
                continue
            if description is not None and window.description != description:
                continue
            return window
        return None
    return probe


def find(window, role, name=None):
    for node, _ in walk(window):
        if node.getRoleName() == role and (name is None or node.name == name):
            return node
    return None


def need(window, role, name=None):
    node = find(window, role, name)
    if node is None:
        fail(f"no {role} {name!r} in window {window.name!r}")
    return node


def enabled(node):
    return node.getState().contains(pyatspi.STATE_ENABLED)


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in ("Press", "Toggle", "press", "toggle", "click"):
        if wanted in names:
            action.doAction(names.index(wanted))
            return
    fail(f"{node.getRoleName()} {node.name!r} has no press action (only {names})")


def texts(window):
    return [node.name for node, _ in walk(window) if node.getRoleName() in ("label", "static")]


def check(condition, what):
    if not condition:
        fail(what)
    say("ok:", what)


def main():
    # The agreement: a window with its name, the check box unticked, OK
    # disabled until it is ticked, CANCEL enabled.
    eula = wait_for(30, "the agreement window", showing_window(UTILITY_TITLE))
    say("window:", eula.getRoleName(), repr(eula.name))
    box = need(eula, "check box", AGREE)
    ok = need(eula, "push button", tr("CEULADlg", "OK"))
    cancel = need(eula, "push button", tr("CEULADlg", "CANCEL"))
    check(not box.getState().contains(pyatspi.STATE_CHECKED), "the agreement's check box starts unticked")
    check(not enabled(ok) and enabled(cancel), "OK disabled, CANCEL enabled")
    version = tr("CEULADlg", "Version %1").replace("%1", "1.0")
    check(UTILITY_TITLE in texts(eula) and version in texts(eula), "title and version are read")
    press(box)
    wait_for(5, "the box ticked", lambda: box.getState().contains(pyatspi.STATE_CHECKED))
    wait_for(5, "OK enabled", lambda: enabled(ok))
    say("ok: ticking the box enables OK")
    press(ok)

    # The main window: each label with its value, the Install Update button.
    main_window = wait_for(30, "the main window", showing_window(MAIN_TITLE, description=""))
    def row(label, value):
        return tr("CFirmwareUpdateDlg", label) + " " + value
    expected = [row("Model Number:", "QZ7"), row("Serial Number:", "QZ7-00012345"), row("MCU Firmware:", "01.01.05"),
                row("DSP Firmware:", "01.01.05"), row("MCU Firmware:", "01.01.06"), row("DSP Firmware:", "01.01.06")]
    wait_for(30, "the headset's values", lambda: all(t in texts(main_window) for t in expected))
    groups = [node.name for node, _ in walk(main_window) if node.getRoleName() == "panel"]
    check(tr("CFirmwareUpdateDlg", "Your Headset Information") in groups
          and tr("CFirmwareUpdateDlg", "Firmware Updates") in groups,
          f"the two panels are named by their headings ({groups})")
    say("main window reads:", texts(main_window))
    # At the screen's scale: the template's 427 units of 1.5 pixels at 96 DPI.
    width = main_window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).width
    dpi = int(os.environ.get("TALVO_A11Y_DPI", "96"))
    check(abs(width - int(427 * 1.5 * dpi / 96)) <= 3, f"the main window is {width} pixels wide at {dpi} DPI")
    install = need(main_window, "push button", tr("CFirmwareUpdateDlg", "Install Update"))
    wait_for(10, "Install Update enabled", lambda: enabled(install))
    say("ok: Install Update is enabled")
    press(install)

    # The warning: the dialog's description is its message.
    warning_text = tr("MessageText", "Do not unplug your headset or close this utility until the update is complete.")
    warning = wait_for(10, "the install warning", showing_window(MAIN_TITLE, "dialog", warning_text))
    check(warning_text in texts(warning), "the warning's detail line is read")
    need(warning, "push button", tr("CMessageDlg", "CANCEL"))
    press(need(warning, "push button", tr("CMessageDlg", "OK")))

    # The progress dialog: its bar has a name and a value that moves.
    def bar():
        for window in windows():
            node = find(window, "progress bar")
            if node is not None and node.getState().contains(pyatspi.STATE_SHOWING):
                return window, node
        return None
    progress_window, progress = wait_for(10, "the progress bar", bar)
    check(progress_window.name == MAIN_TITLE, f"the progress dialog is named ({progress_window.name!r})")
    check(progress.name == tr("CProgressDlg", "Installing Firmware Updates ..."), f"the bar is named ({progress.name!r})")
    value = progress.queryValue()
    wait_for(20, "the progress value to move", lambda: value.currentValue > 0 and value.maximumValue > 100)
    say(f"ok: progress {value.currentValue:.0f} of {value.maximumValue:.0f}")

    # The outcome: title and detail.
    title = tr("MessageText", "Firmware Upgrade Successful.")
    done = title + " " + tr("MessageText", "Your headset is updated with the latest firmware. "
                                           "Unplug your headset from USB and power it on.")
    result = wait_for(90, "the success message", showing_window(MAIN_TITLE, "dialog", done))
    check(title in texts(result), "the message's title line is read")
    need(result, "push button", tr("CMessageDlg", "OK"))
    say("ok: every window was read")


if __name__ == "__main__":
    main()
