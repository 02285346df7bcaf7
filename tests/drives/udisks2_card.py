'''A python-dbusmock template: UDisks2 with one card reader holding one mounted card.

Parameters: MountPoint (where the card is mounted), Device (its block device), CanPowerOff
(bool), UnmountError (a D-Bus error name Unmount answers with; empty: it unmounts the card
with fusermount, as UDisks2 would with umount).
'''

import subprocess

import dbus

from dbusmock.mockobject import get_object

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2'
MAIN_IFACE = 'org.freedesktop.UDisks2.Manager'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

BLOCK = '/org/freedesktop/UDisks2/block_devices/sdb1'
DRIVE = '/org/freedesktop/UDisks2/drives/Card_Reader'


def _bytes(text):
    return dbus.ByteArray(text.encode() + b'\0')


def unmount(mount_point, error):
    if error:
        raise dbus.exceptions.DBusException('refused by the test', name=error)
    subprocess.run(['fusermount', '-u', mount_point], check=True)
    get_object(BLOCK).UpdateProperties('org.freedesktop.UDisks2.Filesystem',
                                       {'MountPoints': dbus.Array([], signature='ay')})


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({'Version': '2.9.4'}, signature='sv'))
    mount_point = str(parameters['MountPoint'])
    error = str(parameters.get('UnmountError', ''))

    mock.AddObject(DRIVE, 'org.freedesktop.UDisks2.Drive',
                   {'CanPowerOff': dbus.Boolean(parameters.get('CanPowerOff', True)),
                    'Removable': dbus.Boolean(True)},
                   [('PowerOff', 'a{sv}', '', '')])
    mock.AddObject(BLOCK, 'org.freedesktop.UDisks2.Block',
                   {'Device': _bytes(str(parameters['Device'])),
                    'PreferredDevice': _bytes(str(parameters['Device'])),
                    'Drive': dbus.ObjectPath(DRIVE),
                    'IdType': 'vfat',
                    'IdUUID': '1A2B-3C4D'},
                   [])
    block = get_object(BLOCK)
    block.AddProperties('org.freedesktop.UDisks2.Filesystem',
                        dbus.Dictionary({'MountPoints': dbus.Array([_bytes(mount_point)], signature='ay')},
                                        signature='sv'))
    block.AddMethod('org.freedesktop.UDisks2.Filesystem', 'Unmount', 'a{sv}', '',
                    lambda _self, _options: unmount(mount_point, error))
