'''A notification daemon for tests, after python3-dbusmock's notification_daemon
template, that also records the uid of every Notify caller (asked of the bus
while the caller is still connected), so a test can tell who sent it.

Started as: python3 -m dbusmock --template PATH/notification_daemon_mock.py
GetMethodCalls("Notify") gives the arguments; GetNotifyCallerUids the uids.
'''

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.Notifications'
MAIN_OBJ = '/org/freedesktop/Notifications'
MAIN_IFACE = 'org.freedesktop.Notifications'
SYSTEM_BUS = False


def load(mock, parameters):
    del parameters
    mock.next_id = 1
    mock.caller_uids = []
    mock.AddMethods(MAIN_IFACE, [
        ('GetCapabilities', '', 'as', 'ret = ["body"]'),
        ('CloseNotification', 'u', '', ''),
        ('GetServerInformation', '', 'ssss', 'ret = ("mock-notify", "test vendor", "1.0", "1.2")'),
    ])


@dbus.service.method(MAIN_IFACE, in_signature='susssasa{sv}i', out_signature='u',
                     sender_keyword='sender', connection_keyword='connection')
def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout,
           sender=None, connection=None):
    del app_name, app_icon, summary, body, actions, hints, timeout
    self.caller_uids.append(dbus.UInt32(connection.get_unix_user(sender)))
    if replaces_id:
        return replaces_id
    self.next_id += 1
    return self.next_id - 1


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='au')
def GetNotifyCallerUids(self):
    return dbus.Array(self.caller_uids, signature='u')
