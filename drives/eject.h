#pragma once
// Ejecting a card: flush it, unmount it (UDisks2 where the session has it, else umount or
// fusermount), power its reader slot off where allowed. It stops nothing itself: the window stops
// any preview that still reads the card first.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

namespace drives {

// What a D-Bus call or a program answered.
struct SeamReply {
    bool ok = true;
    QString errorName; // D-Bus error name; empty for programs
    QString message;   // the error's text, or the program's output
};

// Everything eject asks of the system, so tests can answer instead.
class EjectSeam {
public:
    virtual ~EjectSeam() = default;
    virtual QByteArray mountInfo() = 0;                        // the text of /proc/self/mountinfo
    virtual int syncFileSystem(const QString& mountPoint) = 0; // 0 or errno
    virtual bool udisksAvailable() = 0;
    // Object path of the UDisks2 block device mounted at mountPoint; empty when UDisks2 has none.
    virtual QString udisksBlockFor(const QString& mountPoint, const QString& device) = 0;
    virtual SeamReply udisksUnmount(const QString& blockPath) = 0;
    // Object path of the drive holding the block device when it may be powered off, else empty.
    virtual QString udisksDriveToPowerOff(const QString& blockPath) = 0;
    virtual SeamReply udisksPowerOff(const QString& drivePath) = 0;
    virtual SeamReply run(const QString& program, const QStringList& arguments) = 0;
};

// The real system: /proc, syncfs(2), the system bus, QProcess with argument lists.
class SystemEjectSeam final : public EjectSeam {
public:
    QByteArray mountInfo() override;
    int syncFileSystem(const QString& mountPoint) override;
    bool udisksAvailable() override;
    QString udisksBlockFor(const QString& mountPoint, const QString& device) override;
    SeamReply udisksUnmount(const QString& blockPath) override;
    QString udisksDriveToPowerOff(const QString& blockPath) override;
    SeamReply udisksPowerOff(const QString& drivePath) override;
    SeamReply run(const QString& program, const QStringList& arguments) override;
};

struct EjectResult {
    enum class Outcome {
        Safe,        // unmounted: the card may be taken out
        NotAMount,   // the folder is not a mount point of this system
        Busy,        // a program still uses the card
        NotAllowed,  // the user may not unmount it
        FlushFailed, // the card did not take its data: do not remove it
        Failed,      // any other reason, in message
    };
    Outcome outcome = Outcome::Failed;
    QString message; // "It is now safe to remove the card." or why not
    bool poweredOff = false;
    bool ok() const { return outcome == Outcome::Safe; }
};

inline const QString kSafeToRemove = QStringLiteral("It is now safe to remove the card.");

// Blocking; may take seconds while the card takes its data.
EjectResult ejectCard(const QString& mountPoint, EjectSeam& seam);

// ejectCard with the real system on a thread of its own.
class CardEjector : public QObject {
    Q_OBJECT
public:
    explicit CardEjector(QObject* parent = nullptr);
    ~CardEjector() override;               // waits for a running eject
    bool start(const QString& mountPoint); // false while one is running
    bool isRunning() const { return m_running; }
    EjectResult result() const { return m_result; }

signals:
    void finished(const QString& mountPoint); // result() holds the outcome

private:
    class QThread* m_thread = nullptr;
    bool m_running = false;
    EjectResult m_result;
};

} // namespace drives
