#pragma once
// Marks beside the library's names without running the whole check: a warning icon and tool tip
// for a file's own findings, a settings mark for a file with track settings, and a note under the
// list about MP3 files the library leaves out. Each item's text stays the file name.

#include "check/findings.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QLabel;
class QListWidget;
class QListWidgetItem;
namespace media {
class TrackScanner;
struct TrackScan;
} // namespace media

class LibraryMarks : public QObject {
    Q_OBJECT
public:
    // Roles of a library item: its findings' codes (QStringList) and whether it has track settings.
    static constexpr int FindingsRole = Qt::UserRole + 40;
    static constexpr int SettingsRole = Qt::UserRole + 41;

    // scanner (may be null): its scans of library files add not-mpeg-audio as they arrive.
    LibraryMarks(QListWidget* list, QLabel* note, std::function<QString()> root,
                 media::TrackScanner* scanner);

    // After each listing of the library.
    void refresh();

private:
    void scanned(const QString& path, const media::TrackScan& scan);
    void mark(QListWidgetItem* item, const QList<check::Finding>& findings, bool hasSettings);

    QListWidget* m_list;
    QLabel* m_note;
    std::function<QString()> m_root;
    QHash<QString, check::Finding> m_audio; // by name, from the scanner; kept across listings
};
