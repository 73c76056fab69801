# -*- coding: utf-8 -*-
# Copyright: 2026 Talvo

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: headsets
short_description: Read the Talvo QZ7 headsets attached to a host
version_added: 1.0.0
description:
  - Reads every Talvo QZ7 headset attached to the host with C(talvo-qz7 check --json) and returns them, with how
    many are due for an update, up to date, unreadable and busy.
  - Warns of each headset that could not be read, with its port, why and what to do next (as I(message) and
    I(next_step) of that headset).
  - Returns, and warns of, each headset not attached now that an update on the host left unfinished
    (I(unfinished)), whose last update there ended neither installed nor up to date, so that it may hold a
    half-written image. Plug it in and update it to finish.
  - Never changes anything, and runs in check mode as it does otherwise.
  - Reads the JSON of C(talvo-qz7) schema 1.
author:
  - Talvo
requirements:
  - The C(talvo-qz7) tool of the talvo-firmware-update package on the host
  - Access to the headsets' hidraw nodes (the package's udev rule gives them to the user at the seat; over SSH,
    run with C(become))
options:
  executable:
    description:
      - The C(talvo-qz7) to run, a name looked up in C(PATH) or a path.
    type: path
    default: talvo-qz7
  timeout:
    description:
      - Seconds the reading may take before it is stopped and the task fails; above 0.
      - A headset that does not answer costs the tool's own time-out (5 seconds) once, however many there are.
    type: int
    default: 60
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
  platform:
    platforms: posix
notes:
  - The firmware release a host installs is the one built into its C(talvo-qz7); I(release) names it.
  - The update history read for I(unfinished) is that of the user the task runs as (with C(become), root's).
seealso:
  - module: talvo.qz7.firmware
'''

EXAMPLES = r'''
- name: Read the attached headsets
  talvo.qz7.headsets:
  register: qz7

- name: Say how many are due
  ansible.builtin.debug:
    msg: "{{ qz7.due }} of {{ qz7.headsets | length }} headset(s) due for MCU {{ qz7.release.mcu }}"

- name: The serial numbers of the headsets that could be read
  ansible.builtin.debug:
    msg: "{{ qz7.headsets | selectattr('readable') | map(attribute='serial') | list }}"

- name: Where each headset left unfinished was plugged in
  ansible.builtin.debug:
    msg: "{{ qz7.unfinished | map(attribute='port') | list }}"
'''

RETURN = r'''
headsets:
  description:
    - Every attached headset as C(talvo-qz7) reads it, in the tool's JSON shape (schema 1), in the tool's order,
      with its USB port as C(talvo-qz7 list) prints it.
  returned: always
  type: list
  elements: dict
  contains:
    node:
      description: The hidraw node, such as C(/dev/hidraw0).
      type: str
    port:
      description: The USB port as C(talvo-qz7 list) prints it and every message names it, such as C(00:14.0-3)
        (the USB controller's PCI address, then the ports from it); null where the tool does not name it.
      type: str
    port_path:
      description: The USB port as the kernel names it, such as C(usb-0000:00:14.0-3/input0) (the tool's
        C(port) in its JSON); null where the tool does not name it.
      type: str
    readable:
      description: Whether the headset was read whole.
      type: bool
    reason:
      description: Why the headset could not be read, as C(talvo-qz7) names it, C(no-communication), C(busy),
        C(in-use) or C(disconnected); null when it was read.
      type: str
    message:
      description: What C(talvo-qz7) says of a headset that could not be read, why it was not read (C(The headset
        could not be read) and the cause, or C(The headset is busy) and which program holds it); null when it was
        read.
      type: str
    next_step:
      description: What to do about a headset that could not be read, as C(talvo-qz7) says it; null when it was
        read.
      type: str
    busy:
      description: Whether another program is updating the headset (then it was not read).
      type: bool
    model:
      description: The model the headset reports; null when not read.
      type: str
    serial:
      description: The serial number the headset reports; null when not read.
      type: str
    mcu:
      description: The MCU firmware version; null when not read.
      type: str
    dsp:
      description: The two DSP slots, each with C(slot) (1 or 2), C(valid) and C(version) (null when not valid).
      type: list
      elements: dict
    due:
      description:
        - What an update would install, C(mcu) and C(dsp) (true or false) and C(dsp_slot), the slot the new DSP
          image would go into (null when the DSP is not due).
        - Null when the headset could not be read whole.
      type: dict
  sample:
    - node: /dev/hidraw0
      port: "00:14.0-1"
      port_path: usb-0000:00:14.0-1/input0
      readable: true
      reason: null
      message: null
      next_step: null
      busy: false
      model: QZ7
      serial: QZ7-00012345
      mcu: "01.01.05"
      dsp:
        - {slot: 1, valid: true, version: "01.01.00.05"}
        - {slot: 2, valid: true, version: "01.01.00.04"}
      due: {mcu: true, dsp: true, dsp_slot: 2}
release:
  description: The firmware release the host's C(talvo-qz7) carries, C(mcu) and C(dsp) versions and
    C(replace_slot) (0 for the slot with the older image, 1 or 2, null when the release has no rule).
  returned: always
  type: dict
  sample: {mcu: "01.01.06", dsp: "01.01.00.06", replace_slot: 0}
unfinished:
  description:
    - Each headset not attached now whose last update on the host ended neither installed nor up to date, as the
      host's update history has it, newest first. Each is also a warning.
    - Null when the history could not be read (a warning says so).
  returned: always
  type: list
  elements: dict
  contains:
    serial:
      description: The serial number; null when it was not read.
      type: str
    model:
      description: The model; null when it was not read.
      type: str
    port:
      description: Where it was plugged in, as C(talvo-qz7 list) prints a port, such as C(00:14.0-3).
      type: str
    port_path:
      description: The same port as the kernel names it, such as C(usb-0000:00:14.0-3/input0).
      type: str
    started_utc:
      description: When that update began (UTC, ISO 8601).
      type: str
    outcome:
      description: How it ended, as the history has it, such as C(disconnected), C(mcu-failure), C(stopped) or
        C(interrupted).
      type: str
    message:
      description: What C(talvo-qz7) says of it, the text of the warning.
      type: str
  sample:
    - serial: QZ7-00012346
      model: QZ7
      port: "00:14.0-3"
      port_path: usb-0000:00:14.0-3/input0
      started_utc: "2026-12-17T21:49:41.302Z"
      outcome: disconnected
      message: "QZ7-00012346 on port 00:14.0-3, left unfinished on 2026-12-17 21:49 UTC (disconnected during
        update): plug it in to finish."
status:
  description: The verdict of C(talvo-qz7 check), C(up-to-date), C(update-due) (also when a headset was left
    unfinished), C(communication-failure), C(busy) or C(no-headset).
  returned: always
  type: str
  sample: update-due
due:
  description: How many headsets were read and are due for an update (MCU, DSP or both).
  returned: always
  type: int
  sample: 2
up_to_date:
  description: How many headsets were read and are up to date.
  returned: always
  type: int
  sample: 1
unreadable:
  description: How many headsets could not be read (they did not answer, or not whole), busy ones left out.
  returned: always
  type: int
  sample: 0
busy:
  description: How many headsets were not read because another program is updating them.
  returned: always
  type: int
  sample: 0
'''

import time

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.talvo.qz7.plugins.module_utils.talvo_qz7 import (
    ToolError, check_timeout, counts, find_executable, not_read, read_headsets, warn_unfinished)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            executable=dict(type='path', default='talvo-qz7'),
            timeout=dict(type='int', default=60),
        ),
        supports_check_mode=True,
    )
    check_timeout(module)
    executable = find_executable(module, module.params['executable'])
    deadline = time.monotonic() + module.params['timeout']
    try:
        read = read_headsets(executable, 'check', deadline)
    except ToolError as e:
        module.fail_json(msg=str(e))
    headsets = read['headsets']
    for headset in headsets:
        if not headset.get('readable'):
            module.warn(not_read(headset))
    unfinished = read.get('unfinished')
    warn_unfinished(module, unfinished)
    result = dict(changed=False, headsets=headsets, unfinished=unfinished, release=read.get('release'),
                  status=read.get('status'))
    # The tool's own counts where it gives them, else counted here alike.
    told = read.get('counts')
    keys = ('due', 'up_to_date', 'unreadable', 'busy')
    if isinstance(told, dict) and all(isinstance(told.get(k), int) for k in keys):
        result.update((k, told[k]) for k in keys)
    else:
        result.update(counts(headsets))
    module.exit_json(**result)


if __name__ == '__main__':
    main()
