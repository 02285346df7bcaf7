#pragma once
// Keeps the drive box's list in step with the mounted volumes as cards come and go, marks the
// volumes that hold a Veltrio card, and says when the chosen card was taken away.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class DriveList;
class QAbstractButton;
class QComboBox;
class QLabel;
class QTimer;
class QVBoxLayout;
namespace drives {
class MountWatcher;
struct Volume;
} // namespace drives
namespace session {
class CardSession;
}

class DriveFollower : public QObject {
    Q_OBJECT
public:
    // The main window's controls it keeps in step, and where its label goes.
    struct Places {
        QComboBox* drvCard = nullptr;
        DriveList* drvDrive = nullptr;
        QAbstractButton* cmdRefresh = nullptr;
        QVBoxLayout* libraryColumn = nullptr; // the label goes first in it, under the drive box
    };
    // Follows the computer's mount table once started.
    DriveFollower(session::CardSession& session, const Places& places, QObject* parent);
    ~DriveFollower() override;
    // Reads the mount table, watches it and marks the Veltrio cards; once only.
    void start();

    // The watcher whose changes are followed (owned from then on); nullptr: follow nothing.
    void setWatcher(drives::MountWatcher* watcher);
    drives::MountWatcher* watcher() const { return m_watcher; }

    // Brings the drive box's items up to date now; its text and choice stay.
    void updateItems();
    // Looks at the mount table again, as after a change: items, marks, the chosen card.
    void recheck();

    QLabel* lblCardGone = nullptr;
    static QString cardGoneText(const QString& mountPoint);

signals:
    // Another file system is mounted at mountPoint (no trailing '/') than at the last look, though
    // the list of mount points may read the same: the card there may be another one.
    void remounted(const QString& mountPoint);

private:
    void changed();
    void markCards();
    void marked(const QString& root, bool veltrio);
    void placeLabel();

    session::CardSession& m_session;
    Places m_places;
    drives::MountWatcher* m_watcher = nullptr;
    QTimer* m_debounce = nullptr;
    QTimer* m_secondLook = nullptr;
    QSet<QString> m_mounted;      // mount points at the last look
    QSet<QString> m_remounted;    // mount points the watcher saw mounted anew since the last look
    QHash<QString, bool> m_marks; // root -> holds a Veltrio card; absent while unchecked
    QSet<QString> m_checking;     // roots being checked now
    std::shared_ptr<int> m_alive; // checks that end after this object finish into nothing
    bool m_started = false;
};
