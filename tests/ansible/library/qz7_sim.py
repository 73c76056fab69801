# -*- coding: utf-8 -*-
# Copyright: 2026 Talvo
"""The simulated headsets of qz7-sim, for the collection's playbook test.

Sends each of REQUESTS on the control socket ($QZ7_SIM_CONTROL; every one must
answer "ok") and returns the state of headsets 1 to HEADSETS: each with its
"commands" counts, and "writes", the count of every command that writes
(start, data, end, finish of either processor). HOLD takes an exclusive lock
on a headset's node in a process of its own, as another program's download
holds it, for at most SECONDS, and returns its pid; RELEASE ends it."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import fcntl
import json
import os
import signal
import socket
import struct
import time

from ansible.module_utils.basic import AnsibleModule

WRITES = ('dsp.start', 'dsp.data', 'dsp.end', 'mcu.start', 'mcu.data', 'mcu.end', 'mcu.finish')


def ask(channel, request):
    channel.sendall((request + '\n').encode())
    reply = b''
    while not reply.endswith(b'\n'):
        chunk = channel.recv(65536)
        if not chunk:
            break
        reply += chunk
    return reply.decode().strip()


def hold(node, seconds):
    """Forks a process that holds NODE locked for SECONDS; its pid once held."""
    ready_r, ready_w = os.pipe()
    first = os.fork()
    if first == 0:
        os.close(ready_r)
        os.setsid()
        if os.fork() != 0:
            os._exit(0)
        try:
            fd = os.open(node, os.O_RDONLY | os.O_NONBLOCK)
            fcntl.flock(fd, fcntl.LOCK_EX)
            # A download's mark beside the lock (a read lock on the node's
            # first byte, owned by the open file): the hold is another
            # program's download, not a single exchange of its.
            fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack('hhqqi4x', fcntl.F_RDLCK, os.SEEK_SET, 0, 1, 0))
            devnull = os.open(os.devnull, os.O_RDWR)
            for std in (0, 1, 2):
                os.dup2(devnull, std)
            os.write(ready_w, str(os.getpid()).encode())
            os.close(ready_w)
            time.sleep(seconds)
        finally:
            os._exit(0)
    os.close(ready_w)
    os.waitpid(first, 0)
    pid = os.read(ready_r, 32).decode()
    os.close(ready_r)
    return int(pid) if pid else None


def main():
    module = AnsibleModule(
        argument_spec=dict(
            requests=dict(type='list', elements='str', default=[]),
            headsets=dict(type='int', default=3),
            hold=dict(type='str'),
            seconds=dict(type='int', default=60),
            release=dict(type='int'),
        ),
    )
    path = os.environ.get('QZ7_SIM_CONTROL')
    if not path:
        module.fail_json(msg='run inside qz7-sim: QZ7_SIM_CONTROL is not set')
    result = dict(changed=False)
    if module.params['release']:
        try:
            os.kill(module.params['release'], signal.SIGTERM)
        except OSError:
            pass
    if module.params['hold']:
        result['pid'] = hold(module.params['hold'], module.params['seconds'])
        if not result['pid']:
            module.fail_json(msg='could not lock %s' % module.params['hold'])
    channel = socket.socket(socket.AF_UNIX)
    channel.connect(path)
    for request in module.params['requests']:
        reply = ask(channel, request)
        if not reply.startswith('ok'):
            module.fail_json(msg='%s: %s' % (request, reply))
    states = []
    for k in range(1, module.params['headsets'] + 1):
        reply = ask(channel, '@%d state' % k)
        if not reply.startswith('ok '):
            module.fail_json(msg='@%d state: %s' % (k, reply))
        state = json.loads(reply[3:])
        state['writes'] = sum(state['commands'].get(c, 0) for c in WRITES)
        states.append(state)
    result['states'] = states
    module.exit_json(**result)


if __name__ == '__main__':
    main()
