# -*- coding: utf-8 -*-
# Copyright: 2026 Talvo
"""Running talvo-qz7 and reading what it prints with --json (JSON schema 1).

Shared by the modules talvo.qz7.headsets and talvo.qz7.firmware. The tool
prints one JSON object a line, each with "schema": 1; a headset has one shape
in every command (node, port, readable, busy, model, serial, mcu, dsp, due,
and why it could not be read). Keys this code does not know are left alone,
as schema 1 allows new ones.

A USB port is spelt one way wherever a person reads it, as talvo-qz7 list
prints it ("00:14.0-3", the tool's port_short): the modules return it as
port, and the kernel's whole name ("usb-0000:00:14.0-3/input0", the tool's
port) as port_path. Text a headset reports is written out (printable) in
every sentence for a person: the diff, warnings and messages.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import signal
import subprocess
import time
import unicodedata

# The version of talvo-qz7's JSON that these modules read.
SCHEMA = 1

# How long a stopped update is given to print its results (the tool stops
# after the packet in flight) before it is killed.
STOP_GRACE_SECONDS = 60


class ToolError(Exception):
    """talvo-qz7 could not be run, or printed nothing this code can read."""


class ToolRun(object):
    """One talvo-qz7 command, started at once and read when it ends."""

    def __init__(self, executable, args):
        self.args = [executable] + list(args)
        self.rc = None
        self.stdout = ''
        self.stderr = ''
        self.timed_out = False
        try:
            # Standard input closed: the tool never waits for an answer.
            self._process = subprocess.Popen(
                self.args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        except OSError as e:
            raise ToolError('cannot run %s: %s' % (executable, e))

    def wait(self, deadline):
        """Waits until the command ends or DEADLINE (time.monotonic()) passes.

        A command still running then is stopped as a second Ctrl-C would stop
        it (SIGTERM: it stops after the packet in flight and still prints each
        headset's result), and killed if it has not ended after
        STOP_GRACE_SECONDS."""
        try:
            out, err = self._process.communicate(timeout=max(0.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.timed_out = True
            self._process.send_signal(signal.SIGTERM)
            try:
                out, err = self._process.communicate(timeout=STOP_GRACE_SECONDS)
            except subprocess.TimeoutExpired:
                self._process.kill()
                out, err = self._process.communicate()
        self.rc = self._process.returncode
        self.stdout = out.decode('utf-8', 'replace')
        self.stderr = err.decode('utf-8', 'replace').strip()
        return self

    def objects(self):
        """The JSON objects printed, one a line, each checked for schema 1."""
        found = []
        for line in self.stdout.splitlines():
            line = line.strip()
            if not line.startswith('{'):
                continue
            try:
                obj = json.loads(line)
            except ValueError:
                continue
            if not isinstance(obj, dict):
                continue
            if obj.get('schema') != SCHEMA:
                raise ToolError('%s printed JSON schema %s; this collection reads schema %d: install the '
                                'matching version of the talvo.qz7 collection'
                                % (' '.join(self.args), obj.get('schema'), SCHEMA))
            found.append(obj)
        return found

    def describe(self):
        text = '%s ended with exit status %s' % (' '.join(self.args), self.rc)
        if self.timed_out:
            text += ' after it was stopped for taking too long'
        if self.stderr:
            text += ': ' + self.stderr
        return text


def printable(text):
    """TEXT with every character a terminal or a text layout acts on written
    out, as talvo-qz7 writes a headset's text for people: C0 and C1 controls
    and DEL as \\x1b, format characters (a bidi override, a zero-width
    space), line and paragraph separators and lone surrogates as \\u202e
    (\\U000e0001 beyond the first plane). None stays None."""
    if text is None:
        return None
    out = []
    for c in text:
        code = ord(c)
        if code < 0x20 or 0x7f <= code <= 0x9f or 0xd800 <= code <= 0xdfff or \
                unicodedata.category(c) in ('Cf', 'Zl', 'Zp'):
            out.append('\\x%02x' % code if code < 0x100 else '\\u%04x' % code if code < 0x10000 else '\\U%08x' % code)
        else:
            out.append(c)
    return ''.join(out)


def check_timeout(module):
    """Refuses a timeout of 0 or below before anything is run."""
    if module.params['timeout'] <= 0:
        module.fail_json(msg='timeout must be a number of seconds above 0, not %d' % module.params['timeout'])


def find_executable(module, executable):
    """The path of EXECUTABLE (a name looked up in PATH, or a path)."""
    if os.sep in executable:
        if not os.access(executable, os.X_OK):
            module.fail_json(msg='%s is not an executable file' % executable)
        return executable
    path = module.get_bin_path(executable)
    if not path:
        module.fail_json(msg='%s was not found in PATH: install the talvo-firmware-update package on this host, '
                             'or set executable' % executable)
    return path


def read_headsets(executable, command, deadline, serials=None):
    """Runs 'talvo-qz7 COMMAND --json' (list or check) and returns its object:
    release, headsets and, for check, status. With SERIALS, only the headsets
    that carry them are read to the end (the tool goes on as soon as they have
    answered) and listed, with those that could not be read when one of them
    is not found."""
    args = [command, '--json']
    for serial in serials or []:
        args.append('--serial=' + serial)  # whatever it begins with
    run = ToolRun(executable, args).wait(deadline)
    if run.timed_out:
        raise ToolError(run.describe())
    for obj in run.objects():
        if isinstance(obj.get('headsets'), list):
            obj['headsets'] = [with_port(h) for h in obj['headsets'] if isinstance(h, dict)]
            if isinstance(obj.get('unfinished'), list):
                obj['unfinished'] = [with_port(u) for u in obj['unfinished'] if isinstance(u, dict)]
            return obj
    raise ToolError('%s printed no list of headsets (%s)' % (' '.join(run.args), run.describe()))


def with_port(obj):
    """OBJ (a headset, a result, a headset left unfinished) of the tool with
    its port as people read it in 'port' and the kernel's name of it in
    'port_path', both null where the tool does not name the port."""
    obj = dict(obj)
    path = obj.get('port')
    obj['port'] = obj.pop('port_short', None) or path
    obj['port_path'] = path
    return obj


def versions(headset):
    """The versions of a headset in the tool's shape: mcu, dsp1 and dsp2,
    'invalid' for a DSP slot without a valid image, null for what was not
    read."""
    headset = headset or {}
    slots = {}
    for slot in headset.get('dsp') or []:
        if isinstance(slot, dict):
            slots[slot.get('slot')] = slot

    def dsp(number):
        slot = slots.get(number) or {}
        if slot.get('valid') is False:
            return 'invalid'
        return slot.get('version')

    return {'mcu': headset.get('mcu'), 'dsp1': dsp(1), 'dsp2': dsp(2)}


def is_due(headset):
    due = headset.get('due')
    return bool(headset.get('readable')) and isinstance(due, dict) and bool(due.get('mcu') or due.get('dsp'))


def counts(headsets):
    """due, up_to_date, unreadable and busy of headsets in the tool's shape."""
    result = {'due': 0, 'up_to_date': 0, 'unreadable': 0, 'busy': 0}
    for h in headsets:
        if h.get('readable'):
            result['due' if is_due(h) else 'up_to_date'] += 1
        elif h.get('busy'):
            result['busy'] += 1
        else:
            result['unreadable'] += 1
    return result


def name(serial, port, node):
    """How a message names a headset: its serial number (printable), USB port
    (as people read it) and node."""
    who = printable(serial) if serial else 'the headset (serial number not read)'
    if port:
        return '%s on port %s (%s)' % (who, port, node)
    return '%s on %s' % (who, node)


def not_read(headset):
    """Why the tool could not read HEADSET, for a warning: its name, the
    tool's message and next step."""
    said = [name(headset.get('serial'), headset.get('port'), headset.get('node')) + ':',
            headset.get('message') or 'The headset could not be read.']
    if headset.get('next_step'):
        said.append(headset['next_step'])
    return ' '.join(said)


def warn_unfinished(module, unfinished):
    """Warns of each headset the host's update history says an update left
    unfinished (and that is not attached), in the tool's words; or that the
    history could not be read (UNFINISHED null)."""
    if unfinished is None:
        module.warn('talvo-qz7 could not read the update history on this host: headsets an update left '
                    'unfinished are not known (talvo-qz7 history says why)')
        return
    for headset in unfinished:
        module.warn(printable(headset.get('message')))
