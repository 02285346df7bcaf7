#pragma once
// Putting MP3 files on the card and taking the card out: the File menu's "Add MP3 Files to
// Card…" and "Eject Card", files dropped on the library, the copy with its progress.

#include "drives/card_copy.h"
#include "drives/eject.h"
#include "editor/add_files_dialog.h"

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QStringList>

#include <functional>

class DriveFollower;
class QAbstractItemView;
class QAction;
class QMenu;
namespace session {
class CardSession;
}

class CardTransfer : public QObject {
    Q_OBJECT
public:
    // The main window's places it works in: the window its dialogs belong to, the File menu its
    // actions join, the library that takes dropped files, and the follower told of an eject.
    struct Places {
        QWidget* window = nullptr;
        QMenu* fileMenu = nullptr;
        QAbstractItemView* library = nullptr;
        std::function<DriveFollower*()> follower;
    };
    CardTransfer(session::CardSession& session, const Places& places);
    ~CardTransfer() override;

    QAction* mnuAddFiles = nullptr;
    QAction* mnuEject = nullptr;

    // Shows the plan for these files (after the menu's file dialog, or a drop).
    void addFiles(const QStringList& paths);
    // Copies the jobs into root with a progress window; false while a copy runs.
    bool startCopy(const QString& root, const QList<drives::CopyJob>& jobs, int skipped = 0,
                   const QStringList& refused = {}, int leftOut = 0);
    void eject();

    frmAddFiles* planWindow() const { return m_plan; }
    QFileDialog* fileDialog() const { return m_fileDialog; }
    QProgressDialog* progressWindow() const { return m_progress; }
    drives::CardCopy* copier() const { return m_copy; }
    drives::CardEjector* ejector() const { return m_ejector; }
    QString lastSummary() const { return m_summary; } // the status line of the last copy

    // The local files among dropped URLs; others are ignored.
    static QStringList localFiles(const QList<QUrl>& urls);

signals:
    void copyFinished();
    void ejectFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseFiles();
    void fileStarted(int index, int count, const QString& name);
    void progressed(qint64 done, qint64 total, qint64 msLeft);
    void copied();
    void ejected(const QString& mountPoint);
    void updateEject();

    // stopped: the copy stopped on the card's account, as its report has said.
    void listLibrary(bool stopped);

    session::CardSession& m_session;
    Places m_places;
    QWidget* m_w; // the window dialogs and messages belong to
    drives::CardCopy* m_copy;
    drives::CardEjector* m_ejector;
    QPointer<frmAddFiles> m_plan;
    QPointer<QFileDialog> m_fileDialog;
    QPointer<QProgressDialog> m_progress;
    QString m_copyRoot;
    QString m_currentName;
    int m_currentIndex = 0;
    int m_currentCount = 0;
    int m_skipped = 0;
    int m_leftOut = 0; // files the plan's user left out
    QStringList m_refused;
    QString m_summary;
};
