/*
 * Puts per-file marks on the library list from the card check. refresh checks every listed name at
 * once after a listing, while scanned rechecks one file each time the track scanner finishes it.
 * not-mpeg-audio findings that scans turn up are cached in m_audio by file name and added to every
 * later marking of that name, so a new listing keeps them. Both paths end in mark, which sets the
 * icon, the findings part of the tool tip and the two item roles.
 */
#include "editor/library_marks.h"

#include "card/card_files.h"
#include "check/card_check.h"
#include "check/media_probe.h"
#include "check/name_rules.h"
#include "editor/library_tooltip.h"
#include "preview/track_scanner.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace {

// A rounded square with a bold S at three quarters of its height. At size 16 the corners have
// radius 4 and the letter is 12 pixels.
QPixmap settingsBadge(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x30, 0x60, 0xa0));
    painter.drawRoundedRect(QRectF(0, 0, size, size), size / 4.0, size / 4.0);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(size * 3 / 4);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, u"S"_s);
    return pixmap;
}

// Made once: 10,000 names share two or three icons.
const QIcon& iconFor(bool warning, bool settings) {
    // The statics are built on the first call, which needs a QApplication for its style. none is a
    // null icon, so an item with nothing to show loses any earlier mark.
    static const QIcon warningIcon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    static const QIcon settingsIcon(settingsBadge(16));
    static const QIcon both = [] {
        QPixmap pixmap = warningIcon.pixmap(16, 16);
        QPainter painter(&pixmap);
        // The combined icon is the 16-pixel warning icon with an 8-pixel settings badge in its
        // lower right quarter.
        painter.drawPixmap(8, 8, settingsBadge(8));
        return QIcon(pixmap);
    }();
    static const QIcon none;
    if (warning)
        return settings ? both : warningIcon;
    return settings ? settingsIcon : none;
}

} // namespace

// Parented to the list, so it is destroyed with it.
LibraryMarks::LibraryMarks(QListWidget* list, QLabel* note, std::function<QString()> root,
                           media::TrackScanner* scanner)
    : QObject(list), m_list(list), m_note(note), m_root(std::move(root)) {
    if (scanner)
        connect(scanner, &media::TrackScanner::scanned, this, &LibraryMarks::scanned);
}

void LibraryMarks::refresh() {
    const QString root = m_root();
    QStringList names;
    names.reserve(m_list->count());
    for (int i = 0; i < m_list->count(); ++i)
        names.append(m_list->item(i)->text());
    // checks is read by list row, which relies on library.files following names in the same order.
    const check::LibraryCheck library = check::checkLibraryFiles(root, names);
    const QList<check::FileCheck>& checks = library.files;
    for (int i = 0; i < m_list->count(); ++i) {
        QList<check::Finding> findings = checks[i].findings;
        if (const auto audio = m_audio.constFind(names[i]); audio != m_audio.cend())
            findings.append(*audio);
        // Rows with no finding and no settings are left as they are.
        if (!findings.isEmpty() || checks[i].hasTrackSettings)
            mark(m_list->item(i), findings, checks[i].hasTrackSettings);
    }
    QStringList lines;
    for (const check::LeftOutGroup& group : library.leftOut)
        lines.append(group.text());
    // Each left-out group gives one line, and the note is hidden when there are none.
    m_note->setText(lines.join(u'\n'));
    m_note->setVisible(!lines.isEmpty());
}

void LibraryMarks::scanned(const QString& path, const media::TrackScan& scan) {
    if (scan.cancelled)
        return;
    const QString root = card::normalizedRoot(m_root());
    const QFileInfo info(path);
    // Only files directly in the card's root folder count here. An empty root, or a file in a
    // subfolder or elsewhere, is ignored.
    if (root.isEmpty() || QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(QDir(root).absolutePath()))
        return;
    const QString name = info.fileName();
    if (check::trackInfoOf(scan).problem.isEmpty()) {
        // A file that now reads fine loses its cached finding. If it had none, its mark cannot
        // have changed, so nothing is redrawn.
        if (!m_audio.remove(name))
            return;
    } else {
        // The check is handed the scan's track info instead of reading the file again. Only its
        // not-mpeg-audio finding is cached, and it replaces any earlier one for the name.
        const check::FileCheck found =
            check::checkLibraryFile(root, name, [&scan](const QString&) { return check::trackInfoOf(scan); });
        for (const check::Finding& f : found.findings) {
            if (f.code == "not-mpeg-audio"_L1)
                m_audio.insert(name, f);
        }
    }
    const QList<QListWidgetItem*> items = m_list->findItems(name, Qt::MatchExactly);
    if (items.isEmpty())
        return;
    // The row is rechecked without the scan so its own findings come fresh. With no findings and
    // no settings, mark clears the icon.
    const check::FileCheck own = check::checkLibraryFile(root, name);
    QList<check::Finding> findings = own.findings;
    if (m_audio.contains(name))
        findings.append(m_audio.value(name));
    mark(items.first(), findings, own.hasTrackSettings);
}

// Messages become the findings part of the tool tip, separated by blank lines. Codes go into
// FindingsRole in the same order.
void LibraryMarks::mark(QListWidgetItem* item, const QList<check::Finding>& findings, bool hasSettings) {
    QStringList tips;
    QStringList codes;
    for (const check::Finding& f : findings) {
        tips.append(f.message);
        codes.append(f.code);
    }
    if (hasSettings)
        tips.append(u"Has its own track settings (%1)."_s.arg(card::trackSettingsName(item->text())));
    item->setIcon(iconFor(!findings.isEmpty(), hasSettings));
    editor::setLibraryTipPart(item, editor::FindingsTip, tips.join(u"\n\n"_s));
    item->setData(FindingsRole, codes);
    item->setData(SettingsRole, hasSettings);
}
