#pragma once
// What the advanced window needs from the window that opened it. The host owns the playlist:
// the advanced window never writes the host's lists itself, it asks the host to.

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;
namespace media {
class Player;
class TrackScanner;
} // namespace media

class AdvHost {
public:
    virtual ~AdvHost() = default;

    // The window the advanced window belongs to and opens beside.
    virtual QWidget* hostWindow() = 0;
    // The card root as the host shows it now (the user may have changed drives meanwhile).
    virtual QString cardRoot() const = 0;
    // The playlist entry selected now, or -1 when none is.
    virtual int selectedPlaylistRow() const = 0;
    // Replaces that entry's advanced string; false when the row holds no entry.
    virtual bool setPlaylistAdvString(int row, const QString& advString) = 0;
    // The program's scanner of track lengths and envelopes; null where the host has none.
    virtual media::TrackScanner* trackScanner() { return nullptr; }
    // The player the advanced window listens through; null where the host has none.
    virtual media::Player* player() { return nullptr; }

    // Mended faults: what a playlist entry holds, so settings are never saved onto another file.
    // The file the entry names as the playlist shows it; empty when the row holds no entry.
    virtual QString playlistEntryFile(int /*row*/) const { return {}; }
    // The entry's advanced string; empty when the row holds no entry.
    virtual QString playlistAdvString(int /*row*/) const { return {}; }
    // Editing: the playlist's entries (names and advanced strings) and the library's files, for
    // settings applied to several tracks; several entries replaced as one step (all or none).
    virtual QStringList playlistNames() const { return {}; }
    virtual QStringList playlistAdvStrings() const { return {}; }
    virtual QStringList libraryNames() const { return {}; }
    virtual bool setPlaylistAdvStrings(const QList<int>& rows, const QStringList& advStrings) {
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (!setPlaylistAdvString(rows[i], advStrings[i]))
                return false;
        return true;
    }
    // A line telling what was just done (the host's status bar).
    virtual void showStatus(const QString& text) { (void)text; }
};
