#pragma once
// Shared by the hostile-card and card-fault tests: raw fixture files, whole-tree fingerprints,
// and a main window driven through its control names with every message box recorded.

#include "advanced/frmAdv.h"
#include "editor/frmMain.h"
#include "preview/media_commands.h"
#include "ui/program.h"

#include <QPushButton> // before the watcher, which needs the complete button types

#include "tests/support/modal_watcher.h"
#include "tests/support/no_volumes.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace hostile {

// A file under folder whose relative name is given as raw bytes, so names that are not valid
// UTF-8 can be made as another system would have left them.
inline bool putRaw(const QString& folder, const QByteArray& rawName, const QByteArray& bytes) {
    const QByteArray path = QFile::encodeName(folder) + '/' + rawName;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    return ::close(fd) == 0 && done == bytes.size();
}

inline bool put(const QString& folder, const QString& name, const QByteArray& bytes) {
    const QString path = folder + u'/' + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Every entry below folder (hidden ones and folders included) with a fingerprint of its bytes.
using Fingerprints = QMap<QByteArray, QByteArray>;

inline Fingerprints fingerprints(const QString& folder) {
    Fingerprints out;
    const QByteArray base = QFile::encodeName(QDir(folder).absolutePath()) + '/';
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray raw = QFile::encodeName(path);
        const QByteArray relative = raw.mid(base.size());
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink()) {
            out.insert(relative, "link:" + QFile::encodeName(info.symLinkTarget()));
        } else if (info.isDir()) {
            out.insert(relative, "folder");
        } else {
            QFile f(path);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            QByteArray print = "unreadable";
            if (f.open(QIODevice::ReadOnly) && hash.addData(&f))
                print = hash.result().toHex() + ':' + QByteArray::number(info.size());
            out.insert(relative, print);
        }
    }
    return out;
}

// The relative names whose entries were added, removed or changed, sorted.
inline QStringList changedEntries(const Fingerprints& before, const Fingerprints& after) {
    QStringList changed;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (after.value(it.key()) != it.value())
            changed.append(QFile::decodeName(it.key()));
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            changed.append(QFile::decodeName(it.key()));
    changed.sort();
    return changed;
}

inline QStringList texts(const QListWidget* list) {
    QStringList t;
    for (int i = 0; i < list->count(); ++i)
        t << list->item(i)->text();
    return t;
}

// One message box as the user saw it, with the operation that showed it.
struct Seen {
    QString operation;
    SeenBox box;
};

// The main window on screen, driven by control names; every message box is answered and kept.
class Driver {
public:
    Driver() : w(std::make_unique<frmMain>(nullptr, noVolumes)) {
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            qWarning("window not exposed");
    }
    ~Driver() {
        w->closeAdvanced();
        w.reset();
    }

    template <typename T = QWidget> T* get(const char* name) const {
        T* c = w->findChild<T*>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    QListWidget* list(const char* name) const { return get<QListWidget>(name); }
    frmAdv* adv() const { return w->advWindow(); }

    // Runs one operation with the given answer to questions, recording the boxes it showed.
    template <typename F>
    QList<SeenBox> run(const QString& operation, QMessageBox::StandardButton answer, F&& f) {
        watcher.clear();
        watcher.setAnswer(answer);
        f();
        const QList<SeenBox> boxes = watcher.boxes();
        for (const SeenBox& box : boxes)
            seen.append({operation, box});
        return boxes;
    }
    QList<SeenBox> click(const QString& operation, const char* name,
                         QMessageBox::StandardButton answer = QMessageBox::Ok) {
        return run(operation, answer, [&] { QTest::mouseClick(get<QPushButton>(name), Qt::LeftButton); });
    }
    QList<SeenBox> clickAdv(const QString& operation, const char* name) {
        return run(operation, QMessageBox::Ok, [&] {
            frmAdv* adv = w->advWindow();
            QVERIFY(adv);
            QTest::mouseClick(adv->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
        });
    }
    // Types the card root into the drive box and presses Enter, as a user choosing a mount path.
    QList<SeenBox> chooseRoot(const QString& root) {
        return run(QStringLiteral("choose drive"), QMessageBox::Ok, [&] {
            QLineEdit* edit = get<QComboBox>("drvCard")->lineEdit();
            edit->setText(root);
            QTest::keyClick(edit, Qt::Key_Return);
        });
    }
    void select(const char* listName, int row) const { list(listName)->setCurrentRow(row); }
    bool inStep() const { return list("lstList")->count() == list("lstListAdv")->count(); }

    // Every box seen so far, one per line, for failure messages.
    QString report() const {
        QString out;
        for (const Seen& s : seen)
            out += s.operation + QStringLiteral(": ") + s.box.text.left(300) + u'\n';
        return out;
    }

    // The preview's audio, as the program installs it; outlives the window.
    media::CommandLayer media;
    media::ScopedCommandLayer installedMedia{media};
    std::unique_ptr<frmMain> w;
    ModalWatcher watcher;
    QList<Seen> seen;
};

} // namespace hostile
