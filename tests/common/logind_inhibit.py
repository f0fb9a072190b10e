'''A logind that knows only Inhibit, for the sleep guard's tests.

As the real logind does, Inhibit hands the caller the write end of a pipe and keeps the read end:
the inhibitor lasts until every copy of the write end is closed, which the read end sees as a
hang-up. The mock interface tells the tests what is still held and how Inhibit was called, and can
hold replies back to let a test act while one is on its way.
'''

import os
import select

import dbus

from gi.repository import GLib
from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.login1'
MAIN_OBJ = '/org/freedesktop/login1'
MAIN_IFACE = 'org.freedesktop.login1.Manager'
SYSTEM_BUS = True

# Read ends of the inhibitors handed out, every call's arguments, and how long replies wait.
held = []
calls = []
reply_delay_ms = 0


def load(mock, parameters):
    # pylint: disable=unused-argument
    pass


@dbus.service.method(MAIN_IFACE, in_signature='ssss', out_signature='h',
                     async_callbacks=('reply', 'error'))
def Inhibit(_, what, who, why, mode, reply, error):
    # pylint: disable=unused-argument,too-many-arguments
    calls.append([str(what), str(who), str(why), str(mode)])
    read_end, write_end = os.pipe()
    held.append(read_end)

    def send():
        # The reply carries a duplicate of the write end; ours must not keep the inhibitor alive.
        reply(dbus.types.UnixFd(write_end))
        os.close(write_end)
        return False

    if reply_delay_ms:
        GLib.timeout_add(reply_delay_ms, send)
    else:
        send()


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='u')
def HeldInhibitors(_):
    poller = select.poll()
    for fd in held:
        poller.register(fd, select.POLLIN)
    for fd, events in poller.poll(0):
        if events & (select.POLLHUP | select.POLLERR | select.POLLNVAL):
            held.remove(fd)
            os.close(fd)
    return dbus.UInt32(len(held))


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='aas')
def InhibitCalls(_):
    return dbus.Array(calls, signature='as')


@dbus.service.method(MOCK_IFACE, in_signature='u', out_signature='')
def SetInhibitReplyDelay(_, milliseconds):
    global reply_delay_ms  # pylint: disable=global-statement
    reply_delay_ms = int(milliseconds)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def ForgetInhibitCalls(_):
    calls.clear()
