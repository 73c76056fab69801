# -*- coding: utf-8 -*-
# Copyright: 2026 Talvo

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: firmware
short_description: Install the latest firmware on the Talvo QZ7 headsets attached to a host
version_added: 1.0.0
description:
  - Installs the firmware release built into the host's C(talvo-qz7) on each chosen headset that runs older
    firmware, with C(talvo-qz7 update --json), after reading them with C(talvo-qz7 list --json).
  - Nothing is downgraded, and a headset that is up to date is left alone, so a second run on the same headsets
    reports no change.
  - Without I(serials) every attached headset is updated at once (C(talvo-qz7 update --all)); the headsets named in
    I(serials) are updated one after another (C(talvo-qz7 update --serial), which takes one serial number at a
    time).
  - A headset that fails never stops the others; the task then fails, and its message names each failed headset
    with its serial number, USB port and what to do next, and what was installed on the host.
  - A headset that another program is updating is not touched; it fails the task as C(busy).
  - In check mode the headsets are only read; nothing is written to any of them. The task reports what a run would
    install, and warns of each headset it could not read (a run reads it again); it fails only where a run could
    not even begin, such as a serial number no attached headset has.
  - In diff mode the task shows each headset's versions before and after (in check mode, the versions it would
    have); text a headset reports is written out there (C(\\x1b)), as in every message.
  - Returns, and warns of, each headset not attached now that an update on the host left unfinished
    (I(unfinished)), as M(talvo.qz7.headsets) does.
  - Reads the JSON of C(talvo-qz7) schema 1.
author:
  - Talvo
requirements:
  - The C(talvo-qz7) tool of the talvo-firmware-update package on the host
  - Access to the headsets' hidraw nodes (the package's udev rule gives them to the user at the seat; over SSH,
    run with C(become))
options:
  state:
    description:
      - C(latest) installs the host's release where it is newer than what a headset runs. There is no other state,
        since firmware is never downgraded.
    type: str
    choices: [latest]
    default: latest
  serials:
    description:
      - The serial numbers of the headsets to update.
      - Omitted, every attached headset is updated, including one that could not be read at first (the tool tries
        it again). An empty list chooses none.
      - A serial number no attached headset has, or that two attached headsets share, fails the task; the other
        chosen headsets are still updated.
      - Only the headsets named are read (C(talvo-qz7 list --serial)), and the task goes on as soon as they have
        answered, without waiting for another headset that does not answer.
      - Each is passed to C(talvo-qz7) as one argument, C(--serial=SERIAL), whatever it begins with.
    type: list
    elements: str
  executable:
    description:
      - The C(talvo-qz7) to run, a name looked up in C(PATH) or a path.
    type: path
    default: talvo-qz7
  timeout:
    description:
      - Seconds the whole task may take, the reading and the updates together; above 0.
      - When they are up, each update still running is stopped after the packet in flight, as a second Ctrl-C
        stops it; such a headset keeps its other DSP image and still starts, and fails the task as C(stopped). Run
        the task again.
      - An update takes some 25 seconds at the pace of USB full speed, once for all the attached headsets without
        I(serials), once per headset named in I(serials). A named headset not started when the time is up fails
        as C(not-started).
    type: int
    default: 900
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
  platform:
    platforms: posix
notes:
  - Each update is kept in the host's update history (C(talvo-qz7 history)) of the user the task runs as, and
    I(unfinished) is read from it.
  - A headset keeps the DSP image in its other slot during an update, so it still starts when an update fails;
    run the task again.
seealso:
  - module: talvo.qz7.headsets
'''

EXAMPLES = r'''
- name: Install the latest firmware on every attached headset
  talvo.qz7.firmware:
    state: latest

- name: Only these two headsets, with more time for a slow USB hub
  talvo.qz7.firmware:
    serials:
      - QZ7-00012345
      - QZ7-00012346
    timeout: 1800

- name: What would be installed (nothing is written)
  talvo.qz7.firmware:
  check_mode: true
  diff: true
  register: plan

- name: The headsets that failed, for a report
  talvo.qz7.firmware:
  register: update
  ignore_errors: true

- ansible.builtin.debug:
    msg: "{{ update.headsets | rejectattr('result', 'in', ['installed', 'up-to-date']) | list }}"
'''

RETURN = r'''
headsets:
  description:
    - One entry per chosen headset, in the order C(talvo-qz7) lists them, then any headset that appeared during the
      update.
  returned: always
  type: list
  elements: dict
  contains:
    serial:
      description: The serial number; null for a headset that could not be read.
      type: str
    port:
      description: The USB port as C(talvo-qz7 list) prints it and every message names it, such as C(00:14.0-3);
        null where C(talvo-qz7) does not name it.
      type: str
    port_path:
      description: The same port as the kernel names it, such as C(usb-0000:00:14.0-3/input0) (C(talvo-qz7)'s
        C(port) in its JSON).
      type: str
    node:
      description: The hidraw node, the one the headset came back on after its restart.
      type: str
    model:
      description: The model the headset reports; null when not read.
      type: str
    result:
      description:
        - C(installed), C(up-to-date), or the failure C(talvo-qz7) reports, C(dsp-failure), C(mcu-failure),
          C(disconnected), C(no-communication), C(busy) (another program is updating the headset, and nothing was
          written), C(in-use) (another program kept reading it longer than a reading lasts, and nothing was
          written), C(no-port-lock) (the headset's USB port cannot be locked on the workstation, and I(next_step)
          says what removes the cause, such as adding the user to group plugdev), C(stopped) or C(unconfirmed)
          (everything was sent and the headset, read again for as long as its restart may take, never answered;
          the task fails, and I(next_step) says to run C(talvo-qz7 check) on it).
        - C(no-result) when the tool gave no result for the headset (see I(message)); C(not-started) for a headset
          named in I(serials) whose update the time-out left no time for.
        - In check mode C(would-install), C(up-to-date), C(unreadable) or C(busy); the last two are warnings, not
          failures.
      type: str
      sample: installed
    message:
      description: What C(talvo-qz7) says of the outcome, such as C(Firmware Upgrade Successful.); in check mode,
        what it says of a headset it could not read.
      type: str
    next_step:
      description: What to do next, as C(talvo-qz7) says it; null when there is nothing to do.
      type: str
    before:
      description: The versions read before, C(mcu), C(dsp1) and C(dsp2) (C(invalid) for a slot without a valid
        image, null for what was not read).
      type: dict
      sample: {mcu: "01.01.05", dsp1: "01.01.00.05", dsp2: "01.01.00.04"}
    after:
      description:
        - The versions as last read, the same keys as I(before); read back after an install.
        - In check mode, the versions the headset would have.
      type: dict
      sample: {mcu: "01.01.06", dsp1: "01.01.00.05", dsp2: "01.01.00.06"}
release:
  description: The firmware release the host's C(talvo-qz7) carries, C(mcu) and C(dsp) versions and
    C(replace_slot) (0 for the slot with the older image, 1 or 2, null when the release has no rule).
  returned: always
  type: dict
  sample: {mcu: "01.01.06", dsp: "01.01.00.06", replace_slot: 0}
summary:
  description: How many of the chosen headsets were C(installed), C(up_to_date) and C(failed), and in check mode
    how many C(would_install) and how many could not be read (C(unreadable), busy ones included).
  returned: always
  type: dict
  sample: {installed: 2, up_to_date: 1, failed: 0, would_install: 0, unreadable: 0}
unfinished:
  description: Each headset not attached now whose last update on the host ended neither installed nor up to date
    (as M(talvo.qz7.headsets) returns them, with C(serial), C(model), C(port), C(port_path), C(started_utc),
    C(outcome) and C(message)); each is also a warning. Null when the host's update history could not be read.
  returned: always
  type: list
  elements: dict
msg:
  description: What was done; or each failed headset with its serial number, port, outcome and next step, then
    what was installed on the host.
  returned: always
  type: str
  sample: "1 of 3 headset(s) failed: QZ7-00012346 on port 00:14.0-3 (/dev/hidraw1): dsp-failure: Firmware Upgrade
    Failure. DSP firmware upgrade failure. Leave the headset plugged in and run the update again. Installed on 2:
    QZ7-00012345 on port 00:14.0-1 (/dev/hidraw0), QZ7-00012347 on port 00:14.0-4 (/dev/hidraw2)."
'''

import time

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.talvo.qz7.plugins.module_utils.talvo_qz7 import (
    ToolError, ToolRun, check_timeout, find_executable, is_due, name, not_read, printable, read_headsets,
    versions, warn_unfinished, with_port)

# Results after which the headset may hold something else than before: an
# install, one begun and left part way, or one sent whole and not read back.
WRITTEN = ('installed', 'dsp-failure', 'mcu-failure', 'disconnected', 'stopped', 'unconfirmed')
SUCCEEDED = ('installed', 'up-to-date', 'would-install')
# In check mode: not read, and tried again by a run.
NOT_READ = ('unreadable', 'busy')


def entry_of(headset):
    """A chosen headset as the task reports it, from its reading by list."""
    return {
        'serial': headset.get('serial'),
        'port': headset.get('port'),
        'port_path': headset.get('port_path'),
        'node': headset.get('node'),
        'model': headset.get('model'),
        'result': None,
        'message': None,
        'next_step': None,
        'before': versions(headset),
        'after': versions(headset),
        '_listed': headset,
    }


def choose(attached, serials):
    """The entries of the headsets to update, and the problems of SERIALS
    that name no headset or two."""
    if serials is None:
        return [entry_of(h) for h in attached], []
    entries, problems = [], []
    not_read = [h for h in attached if not h.get('readable')]
    for serial in dict.fromkeys(serials):  # each once, in the order given
        found = [h for h in attached if h.get('readable') and h.get('serial') == serial]
        if len(found) == 1:
            entries.append(entry_of(found[0]))
        elif found:
            problems.append('%d attached headsets have the serial number %s (%s): neither was updated; attach '
                            'only the one to update' % (len(found), serial,
                                                        ', '.join(name(None, h.get('port'), h.get('node'))
                                                                  for h in found)))
        else:
            text = 'no attached headset has the serial number %s' % serial
            if not_read:
                text += ' among those read (%s)' % ', '.join(
                    '%s %s' % (name(None, h.get('port'), h.get('node')),
                               'is busy: another program is updating it' if h.get('busy') else 'could not be read')
                    for h in not_read)
            problems.append(text)
    return entries, problems


def would_have(entry, release):
    """The versions a due headset would have after the install."""
    due = entry['_listed'].get('due') or {}
    after = dict(entry['before'])
    if due.get('mcu'):
        after['mcu'] = release.get('mcu')
    if due.get('dsp') and due.get('dsp_slot') in (1, 2):
        after['dsp%d' % due['dsp_slot']] = release.get('dsp')
    return after


def plan(entry, release, check_mode):
    """Settles what the listing alone tells: an up-to-date headset, and in
    check mode every headset. True when the entry waits for the tool."""
    listed = entry['_listed']
    if listed.get('readable') and not is_due(listed):
        entry.update(result='up-to-date', message='Up to date: nothing to install.')
        return False
    if not check_mode:
        return True
    if listed.get('readable'):
        due = listed.get('due') or {}
        parts = []
        if due.get('mcu'):
            parts.append('MCU %s' % release.get('mcu'))
        if due.get('dsp'):
            parts.append('DSP %s into slot %s' % (release.get('dsp'), due.get('dsp_slot')))
        entry.update(result='would-install', message='Would install %s.' % ' and '.join(parts),
                     after=would_have(entry, release))
    else:
        # As the tool says it.
        entry.update(result='busy' if listed.get('busy') else 'unreadable', message=listed.get('message'),
                     next_step=listed.get('next_step'))
    return False


def same_headset(entry, event):
    """Whether the result EVENT of talvo-qz7 update is for ENTRY: by USB port
    where both name it, else by serial number, else by node."""
    shape = event.get('headset') if isinstance(event.get('headset'), dict) else {}
    port = event.get('port') or shape.get('port')
    if entry['port_path'] and port:
        return entry['port_path'] == port
    serial = event.get('serial')
    if entry['serial'] and serial:
        return entry['serial'] == serial
    return entry['node'] == event.get('node')


def take_result(entry, event):
    shape = event.get('headset') if isinstance(event.get('headset'), dict) else {}
    said = with_port(event)
    entry.update(
        result=event.get('result'),
        message=event.get('message'),
        next_step=event.get('next_step'),
        node=event.get('node') or entry['node'],
        serial=event.get('serial') or entry['serial'],
        port=said['port'] or entry['port'],
        port_path=said['port_path'] or entry['port_path'],
        model=shape.get('model') or entry['model'],
        after=versions(shape) if shape else entry['after'],
    )


def read_results(run, candidates, waiting, extra):
    """Gives each of CANDIDATES that RUN reports on its result (one that was
    up to date too: the tool read it again), and each of WAITING that it
    does not report on the result no-result. A result for none of them (a
    headset plugged in since the listing) is added to EXTRA."""
    reported = []
    for event in run.objects():
        if event.get('event') != 'result':
            continue
        entry = next((e for e in candidates if not any(e is r for r in reported) and same_headset(e, event)), None)
        if entry is None:
            entry = entry_of(with_port(event.get('headset') if isinstance(event.get('headset'), dict) else {}))
            entry['before'] = versions({})
            extra.append(entry)
        take_result(entry, event)
        reported.append(entry)
    for entry in waiting:
        if not any(entry is r for r in reported):
            entry.update(result='no-result', message=run.describe())


def diff_text(entries, which):
    """The versions of ENTRIES, WHICH ('before' or 'after'), for diff mode:
    text for a person's terminal, the headset's own text written out."""
    lines = []
    for entry in entries:
        where = 'port %s' % entry['port'] if entry['port'] else entry['_listed'].get('node') or entry['node']
        lines.append(printable('%s on %s:' % (entry['serial'] or '(serial number not read)', where)))
        for key in ('mcu', 'dsp1', 'dsp2'):
            lines.append(printable('  %s: %s' % (key, entry[which][key] or 'not read')))
    return '\n'.join(lines) + '\n' if lines else ''


def done_text(entries, check_mode):
    """What was installed on the host (or would be, in check mode), naming
    each headset."""
    done = [e for e in entries if e['result'] == ('would-install' if check_mode else 'installed')]
    if not done:
        return 'Nothing would be installed.' if check_mode else 'Nothing was installed.'
    return '%s on %d: %s.' % ('Would be installed' if check_mode else 'Installed', len(done),
                              ', '.join(name(e['serial'], e['port'], e['node']) for e in done))


def main():
    module = AnsibleModule(
        argument_spec=dict(
            state=dict(type='str', default='latest', choices=['latest']),
            serials=dict(type='list', elements='str'),
            executable=dict(type='path', default='talvo-qz7'),
            timeout=dict(type='int', default=900),
        ),
        supports_check_mode=True,
    )
    check_timeout(module)
    executable = find_executable(module, module.params['executable'])
    timeout = module.params['timeout']
    deadline = time.monotonic() + timeout
    serials = module.params['serials']
    try:
        listed = read_headsets(executable, 'list', deadline, serials)
    except ToolError as e:
        module.fail_json(msg=str(e))
    release = listed.get('release') or {}
    unfinished = listed.get('unfinished')
    warn_unfinished(module, unfinished)
    entries, problems = choose(listed['headsets'], serials)

    waiting = [e for e in entries if plan(e, release, module.check_mode)]
    extra = []
    if waiting:
        # No serial number given: every headset at once, in one talvo-qz7
        # update --all. Else one talvo-qz7 update --serial after another:
        # the tool takes one serial number at a time, and runs of it side by
        # side would each read every headset while the others write.
        if serials is None:
            batches = [(['--all'], entries, waiting)]
        else:
            # One argument each, so that a serial number that begins with
            # "-" is never taken for an option.
            batches = [(['--serial=' + e['serial']], [e], [e]) for e in waiting]
        timed_out = False
        try:
            for chosen_by, candidates, chosen in batches:
                if timed_out or time.monotonic() >= deadline:
                    timed_out = True
                    for e in chosen:
                        e.update(result='not-started', message='Not started: the time given to the task was up.',
                                 next_step='Run the task again.')
                    continue
                run = ToolRun(executable, ['update'] + chosen_by + ['--yes', '--json']).wait(deadline)
                read_results(run, candidates, chosen, extra)
                timed_out = timed_out or run.timed_out
        except ToolError as e:
            module.fail_json(msg=str(e), changed=False, release=release, unfinished=unfinished)
        if timed_out:
            problems.append('the update did not finish within %d seconds and was stopped' % timeout)
    entries += extra

    # Check mode reports what a run would do: a headset it could not read is
    # a warning (a run reads it again), not a failure.
    not_read_now = [e for e in entries if module.check_mode and e['result'] in NOT_READ]
    for e in not_read_now:
        module.warn(not_read(e['_listed']))
    failed = [e for e in entries if e['result'] not in SUCCEEDED and not any(e is n for n in not_read_now)]
    summary = {
        'installed': sum(e['result'] == 'installed' for e in entries),
        'up_to_date': sum(e['result'] == 'up-to-date' for e in entries),
        'would_install': sum(e['result'] == 'would-install' for e in entries),
        'failed': len(failed),
    }
    if module.check_mode:
        summary['unreadable'] = len(not_read_now)
    changed = any(e['result'] in WRITTEN + ('would-install',) for e in entries)

    result = dict(changed=changed, release=release, summary=summary, unfinished=unfinished)
    if module._diff:
        result['diff'] = dict(before=diff_text(entries, 'before'), after=diff_text(entries, 'after'),
                              before_header='Talvo QZ7 headsets', after_header='Talvo QZ7 headsets')
    result['headsets'] = [dict((k, v) for k, v in e.items() if not k.startswith('_')) for e in entries]

    if failed or problems:
        said = ['%s: %s: %s%s' % (name(e['serial'], e['port'], e['node']), e['result'], e['message'],
                                  ' ' + e['next_step'] if e['next_step'] else '') for e in failed]
        said += [p[:1].upper() + p[1:] for p in problems]
        said.append(done_text(entries, module.check_mode))
        text = ' '.join(s if s.endswith('.') else s + '.' for s in said)
        result['msg'] = '%d of %d headset(s) failed: %s' % (len(failed), len(entries), text) if failed else text
        module.fail_json(**result)
    if not entries:
        result['msg'] = 'no headset chosen' if serials is not None else 'no Talvo QZ7 headset is attached'
    elif module.check_mode:
        result['msg'] = '%d would be installed, %d up to date' % (summary['would_install'], summary['up_to_date'])
        if not_read_now:
            result['msg'] += ', %d could not be read (a run reads it again)' % len(not_read_now)
    else:
        result['msg'] = '%d installed, %d up to date' % (summary['installed'], summary['up_to_date'])
    module.exit_json(**result)


if __name__ == '__main__':
    main()
