// Lines of the kernel's mount table. Any text: each line is read alone, as a whole text would
// read it. A line made the kernel's way from fuzzed names (first byte odd): read back exactly.
#include "drives/mount_watcher.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

// As the kernel writes names in the table: space, tab, newline and backslash as \ooo.
QByteArray mangled(const QByteArray& name) {
    QByteArray out;
    for (char c : name) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\')
            out += '\\' + QByteArray::number(quint8(c), 8).rightJustified(3, '0');
        else
            out += c;
    }
    return out;
}

void anyText(QByteArrayView text) {
    const QList<drives::Volume> all = drives::parseMountInfo(text);
    QList<drives::Volume> oneByOne;
    for (const QByteArray& line : text.toByteArray().split('\n')) {
        const QList<drives::Volume> one = drives::parseMountInfo(line);
        check(one.size() <= 1);
        oneByOne += one;
    }
    check(all == oneByOne);
}

void kernelLine(QByteArrayView text) {
    // Parts split at NUL: mount point, root, source, type, optional fields.
    QList<QByteArray> parts = text.toByteArray().split('\0');
    while (parts.size() < 5)
        parts << QByteArray();
    const QByteArray point = '/' + parts[0];
    const QByteArray root = '/' + parts[1];
    const QByteArray source = parts[2].isEmpty() ? "none"_ba : parts[2];
    const QByteArray type = parts[3].isEmpty() ? "vfat"_ba : parts[3];
    const bool readOnly = parts[4].size() % 2;
    QByteArray optional;
    for (const QByteArray& tag : parts[4].split(' '))
        if (!tag.isEmpty() && tag != "-" && !tag.contains('\n') && !tag.contains('\t') && !tag.contains('\\'))
            optional += ' ' + tag;
    const QByteArray line = "36 35 8:17 " + mangled(root) + ' ' + mangled(point) + ' ' +
                            (readOnly ? "ro,relatime"_ba : "rw,nosuid"_ba) + optional + " - " +
                            mangled(type) + ' ' + mangled(source) + " rw,fmask=0022\n";
    const QList<drives::Volume> volumes = drives::parseMountInfo(line);
    check(volumes.size() == 1);
    const drives::Volume& v = volumes.front();
    check(v.mountId == 36);
    check(v.mountPoint == QFile::decodeName(point));
    check(v.device == QFile::decodeName(source));
    check(v.fsType == QFile::decodeName(type));
    check(v.readOnly == readOnly);
    check(drives::volumeAt(volumes, v.mountPoint + u'/') == v || v.mountPoint.endsWith(u'/'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const QByteArrayView text(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    if (data[0] & 1)
        kernelLine(text);
    else
        anyText(text);
    return 0;
}
