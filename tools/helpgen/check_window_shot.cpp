#include "tools/helpgen/check_window_shot.h"

#include "card/card_files.h"
#include "editor/frmCheck.h"
#include "editor/frmMain.h"
#include "session/card_session.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace helpgen {

namespace {

bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Tracks that are not audio yet, a name the device may not read, a wrong extension, a playlist
// entry whose file is gone and an empty playlist.
bool fillBadCard(const QString& root) {
    bool ok = true;
    for (const QString& name : {u"Welcome.mp3"_s, u"Storm_Effects.mp3"_s, u"Finale.mp3"_s, u"APPLAUSE.MP3"_s})
        ok = write(root + name, "ID3") && ok;
    return ok && QDir().mkpath(root + u"Programs"_s) &&
           write(root + card::playlistFile(u"1"_s),
                 card::listFileBytes({u"Welcome.mp3 V7"_s, u"Thunder.mp3 V7"_s, u"Finale.mp3 V7"_s})) &&
           write(root + card::playlistFile(u"2"_s), card::listFileBytes({}));
}

} // namespace

QImage checkWindowShot() {
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    if (!dir.isValid() || !fillBadCard(root))
        return {};
    frmMain main(nullptr, [] { return QList<VolumeInfo>{}; });
    main.drvCard->addItem(root);
    main.drvCard->setCurrentIndex(main.drvCard->count() - 1);
    main.drvCard->setEditText(root);
    main.session()->choose(root);
    main.showCheck();
    frmCheck* window = main.checkWindow();
    const QDeadlineTimer deadline(30'000);
    while (window && window->isChecking() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!window || window->isChecking())
        return {};
    window->treeFindings->expandAll();
    window->treeFindings->resizeColumnToContents(0);
    // A finding selected, so that its whole text shows on the line under the list.
    if (QTreeWidgetItem* errors = window->treeFindings->topLevelItem(0); errors && errors->childCount())
        window->treeFindings->setCurrentItem(errors->child(0));
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    window->close();
    main.hide(); // no unload: nothing of the sample card needs writing
    return image;
}

} // namespace helpgen
