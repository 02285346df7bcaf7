#include "editor/drive_follower.h"

#include "drives/mount_watcher.h"
#include "editor/drive_edit.h"
#include "editor/drive_list.h"
#include "session/card_session.h"
#include "ui/widget_kit.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

#include <thread>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
// Mount points without their trailing '/', as the mount table writes them.
QString mountPath(QString root) {
    while (root.size() > 1 && root.endsWith(u'/'))
        root.chop(1);
    return root;
}

const QString kVeltrioTip = u"A Veltrio card: it holds Programs/RootDir.txt"_s;
} // namespace

DriveFollower::DriveFollower(session::CardSession& session, const Places& places, QObject* parent)
    : QObject(parent), m_session(session), m_places(places), m_debounce(new QTimer(this)),
      m_alive(std::make_shared<int>(0)) {
    lblCardGone = ui::plainLabel(places.libraryColumn->parentWidget(), "lblCardGone", {});
    // A palette, not a style sheet: the same red without the style sheet machinery at start-up.
    QPalette red = lblCardGone->palette();
    red.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x00));
    lblCardGone->setPalette(red);
    lblCardGone->hide();
    placeLabel();

    // A card mounts and unmounts in bursts (one per partition, then the desktop's own mounts).
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(300);
    connect(m_debounce, &QTimer::timeout, this, &DriveFollower::changed);
    // The kernel's note of a change can come before the table shows all of it.
    m_secondLook = new QTimer(this);
    m_secondLook->setSingleShot(true);
    m_secondLook->setInterval(1200);
    connect(m_secondLook, &QTimer::timeout, this, &DriveFollower::recheck);

    auto hide = [this] { lblCardGone->hide(); };
    connect(places.drvCard, &QComboBox::activated, this, hide);
    connect(static_cast<DriveEdit*>(places.drvCard->lineEdit()), &DriveEdit::chosen, this, hide);
    // The refresh button rebuilds the items without their marks.
    connect(places.cmdRefresh, &QAbstractButton::clicked, this, &DriveFollower::markCards);
}

void DriveFollower::start() {
    if (m_started)
        return;
    m_started = true;
    setWatcher(new drives::MountWatcher);
    // The watcher has just read the mount table: not read again here.
    QList<drives::Volume> mounted = m_watcher->volumes();
    if (mounted.isEmpty())
        mounted = drives::currentVolumes();
    for (const drives::Volume& v : std::as_const(mounted))
        m_mounted.insert(v.mountPoint);
    markCards();
}

DriveFollower::~DriveFollower() = default;

QString DriveFollower::cardGoneText(const QString& mountPoint) {
    return u"The card at %1 was removed."_s.arg(mountPoint);
}

void DriveFollower::placeLabel() {
    // Right under the drive box, above the library.
    m_places.libraryColumn->insertWidget(0, lblCardGone);
}

void DriveFollower::setWatcher(drives::MountWatcher* watcher) {
    delete m_watcher;
    m_watcher = watcher;
    m_debounce->stop();
    m_secondLook->stop();
    if (!watcher)
        return;
    watcher->setParent(this);
    connect(watcher, &drives::MountWatcher::volumesChanged, m_debounce, qOverload<>(&QTimer::start));
    connect(watcher, &drives::MountWatcher::remounted, this,
            [this](const QString& mountPoint) { m_remounted.insert(mountPoint); });
}

void DriveFollower::changed() {
    recheck();
    m_secondLook->start();
}

void DriveFollower::recheck() {
    const QSet<QString> before = std::exchange(m_mounted, {});
    for (const drives::Volume& v : drives::currentVolumes())
        m_mounted.insert(v.mountPoint);
    // A card put where another was may differ: check its marks again.
    for (const QString& m : before)
        if (!m_mounted.contains(m))
            m_marks.remove(m + u'/');
    for (const QString& m : std::as_const(m_mounted))
        if (!before.contains(m))
            m_marks.remove(m + u'/');
    // Unmounted and mounted again between two looks: the set reads the same, the card may not be.
    const QSet<QString> remounted = std::exchange(m_remounted, {});
    for (const QString& m : remounted)
        m_marks.remove(m + u'/');
    const auto tell = qScopeGuard([this, remounted] {
        for (const QString& m : remounted)
            if (m_mounted.contains(m))
                emit this->remounted(m);
    });
    updateItems();
    const QString chosen = mountPath(m_session.root());
    if (chosen.isEmpty())
        return;
    if (before.contains(chosen) && !m_mounted.contains(chosen)) {
        lblCardGone->setText(cardGoneText(chosen));
        lblCardGone->show();
    } else if (m_mounted.contains(chosen)) {
        // A card is back where the chosen one was: perhaps another one, so its library is read
        // afresh; a card still in place is read again only when it is another card now. Mounted
        // anew between two looks counts as back: a FUSE mount may have no UUID, and its device
        // numbers and mount id are used again, so nothing else tells the two cards apart.
        const bool wasGone =
            !lblCardGone->isHidden() || !before.contains(chosen) || remounted.contains(chosen);
        lblCardGone->hide();
        if (wasGone)
            m_session.cardReturned();
        else
            m_session.mountsChanged();
    } else {
        m_session.mountsChanged();
    }
}

void DriveFollower::updateItems() {
    m_places.drvDrive->refresh();
    const QStringList wanted = m_places.drvDrive->drives();
    QComboBox* box = m_places.drvCard;
    QLineEdit* edit = box->lineEdit();
    const QString text = edit->text();
    const int cursor = edit->cursorPosition();
    const int selStart = edit->selectionStart();
    const int selLength = edit->selectionLength();
    const QString currentItem = box->currentIndex() >= 0 ? box->itemText(box->currentIndex()) : QString();

    {
        // The user's text and choice stay; only the list changes.
        const QSignalBlocker block(box);
        for (int i = box->count() - 1; i >= 0; --i)
            if (!wanted.contains(box->itemText(i)))
                box->removeItem(i);
        for (int i = 0; i < wanted.size(); ++i) {
            if (i < box->count() && box->itemText(i) == wanted[i])
                continue;
            const int at = box->findText(wanted[i], Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (at >= 0)
                box->removeItem(at);
            box->insertItem(i, wanted[i]);
        }
        box->setCurrentIndex(currentItem.isEmpty()
                                 ? -1
                                 : box->findText(currentItem, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    if (edit->text() != text) {
        const QSignalBlocker block(box);
        edit->setText(text);
    }
    if (selLength > 0)
        edit->setSelection(selStart, selLength);
    else
        edit->setCursorPosition(cursor);
    markCards();
}

void DriveFollower::markCards() {
    QComboBox* box = m_places.drvCard;
    for (int i = 0; i < box->count(); ++i) {
        const QString root = box->itemText(i);
        if (const auto known = m_marks.constFind(root); known != m_marks.cend()) {
            box->setItemIcon(i, *known ? box->style()->standardIcon(QStyle::SP_DriveFDIcon) : QIcon());
            box->setItemData(i, *known ? kVeltrioTip : QVariant(), Qt::ToolTipRole);
            continue;
        }
        if (m_checking.contains(root))
            continue;
        m_checking.insert(root);
        // A hung mount may block this for long: never on the window's thread, never waited for.
        std::weak_ptr<int> alive = m_alive;
        std::thread([root, alive, this] {
            const bool veltrio = drives::isVeltrioCard(root);
            QMetaObject::invokeMethod(
                qApp,
                [root, veltrio, alive, this] {
                    if (alive.lock())
                        marked(root, veltrio);
                },
                Qt::QueuedConnection);
        }).detach();
    }
}

void DriveFollower::marked(const QString& root, bool veltrio) {
    m_checking.remove(root);
    m_marks.insert(root, veltrio);
    markCards();
}
