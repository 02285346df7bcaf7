/*
 * Talks to UDisks2 over the system D-Bus with blocking calls, to eject a card. blockFor turns a
 * mount point or device node into a block object path. unmount and driveToPowerOff take that path,
 * and powerOff takes the drive path that driveToPowerOff returns. Each reply becomes a SeamReply:
 * a default one for success, or false with the D-Bus error name and message.
 */
#include "drives/udisks.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFileInfo>
#include <QMap>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace drives::udisks {

namespace {

const QString kService = u"org.freedesktop.UDisks2"_s;
const QString kBlock = u"org.freedesktop.UDisks2.Block"_s;
const QString kFilesystem = u"org.freedesktop.UDisks2.Filesystem"_s;
const QString kDrive = u"org.freedesktop.UDisks2.Drive"_s;
// Used only for Unmount and PowerOff; the other calls pass -1, which gives Qt's default timeout.
constexpr int kUnmountTimeoutMs = 120000; // a slow card may take long to take its data

QDBusConnection bus() {
    return QDBusConnection::systemBus();
}

QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                  const QVariantList& args, int timeout = -1) {
    QDBusMessage m = QDBusMessage::createMethodCall(kService, path, interface, method);
    m.setArguments(args);
    return bus().call(m, QDBus::Block, timeout);
}

// Goes through org.freedesktop.DBus.Properties.Get and unwraps the returned variant; an error or
// empty reply gives an invalid QVariant.
QVariant property(const QString& path, const QString& interface, const QString& name) {
    const QDBusMessage reply = call(path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s, {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
}

// Any ReplyMessage counts as success, whatever it carries; error messages keep their name and
// text.
SeamReply replyOf(const QDBusMessage& m) {
    if (m.type() == QDBusMessage::ReplyMessage)
        return {};
    return {false, m.errorName(), m.errorMessage()};
}

// aay: NUL-terminated byte strings.
QStringList byteStrings(const QVariant& value) {
    QStringList out;
    if (!value.canConvert<QDBusArgument>())
        return out;
    const QDBusArgument arg = value.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QByteArray bytes;
        arg >> bytes;
        if (bytes.endsWith('\0'))
            bytes.chop(1);
        out << QFile::decodeName(bytes);
    }
    arg.endArray();
    return out;
}

QString byteString(const QVariant& value) {
    QByteArray bytes = value.toByteArray();
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    return QFile::decodeName(bytes);
}

// Resolves symlinks, so a link such as one under /dev/disk compares equal to the node it points
// to; a path that does not exist stays as given.
QString canonical(const QString& path) {
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? path : c;
}

} // namespace

bool available() {
    const QDBusConnection b = bus();
    // Needs a connected bus, its bus interface, and the UDisks2 name registered on it.
    return b.isConnected() && b.interface() && b.interface()->isServiceRegistered(kService).value();
}

// A mount point match returns at once. A device match is only remembered, so any mount point match
// wins, and among several device matches the last one wins.
QString blockFor(const QString& mountPoint, const QString& device) {
    const QDBusMessage reply = call(u"/org/freedesktop/UDisks2"_s, u"org.freedesktop.DBus.ObjectManager"_s,
                                    u"GetManagedObjects"_s, {});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QString wantedDevice = canonical(device);
    QString byDevice;
    // a{oa{sa{sv}}}, walked by hand so no custom types need registering.
    const QDBusArgument objects = reply.arguments().constFirst().value<QDBusArgument>();
    objects.beginMap();
    while (!objects.atEnd()) {
        // Each entry is read in full before it may be skipped, so the argument stream stays
        // aligned for the next object.
        objects.beginMapEntry();
        QDBusObjectPath path;
        objects >> path;
        QMap<QString, QVariantMap> interfaces;
        objects.beginMap();
        while (!objects.atEnd()) {
            objects.beginMapEntry();
            QString name;
            QVariantMap props;
            objects >> name >> props;
            interfaces.insert(name, props);
            objects.endMapEntry();
        }
        objects.endMap();
        objects.endMapEntry();

        // Only objects that carry both a filesystem and a block device are candidates.
        if (!interfaces.contains(kFilesystem) || !interfaces.contains(kBlock))
            continue;
        if (byteStrings(interfaces[kFilesystem].value(u"MountPoints"_s)).contains(mountPoint))
            return path.path();
        const QVariantMap& block = interfaces[kBlock];
        // An empty device turns device matching off; both Device and PreferredDevice are compared
        // after resolving links.
        if (!device.isEmpty() && (canonical(byteString(block.value(u"Device"_s))) == wantedDevice ||
                                  canonical(byteString(block.value(u"PreferredDevice"_s))) == wantedDevice))
            byDevice = path.path();
    }
    objects.endMap();
    return byDevice;
}

SeamReply unmount(const QString& blockPath) {
    // UDisks2 takes an options dictionary, passed empty here.
    return replyOf(
        call(blockPath, kFilesystem, u"Unmount"_s, {QVariant::fromValue(QVariantMap())}, kUnmountTimeoutMs));
}

QString driveToPowerOff(const QString& blockPath) {
    const QString drive = qvariant_cast<QDBusObjectPath>(property(blockPath, kBlock, u"Drive"_s)).path();
    // An empty path means the property could not be read; "/" is how UDisks2 says the block has no
    // drive.
    if (drive.isEmpty() || drive == u"/"_s)
        return {};
    // The drive is returned only when CanPowerOff reads true; a missing property reads as false.
    return property(drive, kDrive, u"CanPowerOff"_s).toBool() ? drive : QString();
}

SeamReply powerOff(const QString& drivePath) {
    return replyOf(
        call(drivePath, kDrive, u"PowerOff"_s, {QVariant::fromValue(QVariantMap())}, kUnmountTimeoutMs));
}

} // namespace drives::udisks
