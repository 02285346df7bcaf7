#include "card/card_folder.h"

#include "card/card_formats.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <vector>

namespace card {

namespace {

// The name as a case-insensitive lookup key. Card names are mostly ASCII, and folding them by
// hand is several times faster than the full Unicode folding that the rest needs.
QString foldedName(const QString& name) {
    bool upper = false;
    for (QChar c : name) {
        if (c.unicode() >= 0x80)
            return name.toCaseFolded();
        upper = upper || (c >= u'A' && c <= u'Z');
    }
    if (!upper)
        return name;
    QString folded = name;
    for (QChar& c : folded) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return folded;
}

} // namespace

void CardFolder::add(const QString& name, Kind kind) {
    if (kind == Kind::File && !isHiddenName(name)) {
        m_files.append(name);
        m_fileIndex.add(name);
    } else if (kind == Kind::Folder) {
        m_folderIndex.add(name);
    } else {
        m_otherIndex.add(name);
    }
}

void CardFolder::Index::add(const QString& name) {
    const QString folded = foldedName(name);
    const auto [it, inserted] = byFolded.try_emplace(folded, name);
    if (inserted)
        return;
    if (name < it->second) {
        clashing.insert(it->second);
        it->second = name;
    } else {
        clashing.insert(name);
    }
}

std::optional<QString> CardFolder::Index::find(const QString& name, const QString& folded) const {
    const auto it = byFolded.find(folded);
    if (it == byFolded.end())
        return std::nullopt;
    if (it->second != name && !clashing.isEmpty() && clashing.contains(name))
        return name;
    return it->second;
}

std::optional<QString> CardFolder::findFile(const QString& name) const {
    return m_fileIndex.find(name, foldedName(name));
}

std::optional<QString> CardFolder::findEntry(const QString& name) const {
    const QString folded = foldedName(name);
    std::optional<QString> other;
    for (const Index* index : {&m_fileIndex, &m_folderIndex, &m_otherIndex}) {
        if (auto found = index->find(name, folded)) {
            if (*found == name)
                return found;
            if (!other)
                other = found;
        }
    }
    return other;
}

std::optional<QString> CardFolder::findFolder(const QString& name) const {
    return m_folderIndex.find(name, foldedName(name));
}

// One collator per thread, made again only when the language changes: making one costs more
// than sorting a small library.
const QCollator& libraryCollator() {
    QLocale language;
    if (language.language() == QLocale::C)
        language = QLocale(QLocale::English); // no language chosen: still the order people read
    thread_local QCollator collator = [] {
        QCollator c{QLocale(QLocale::English)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        return c;
    }();
    if (collator.locale() != language)
        collator.setLocale(language);
    return collator;
}

void sortLibrary(QStringList& names) {
    // Sort keys once per name: comparing keys is far cheaper than collating pairs of names.
    const QCollator& collator = libraryCollator();
    struct Keyed {
        QCollatorSortKey key;
        QString name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (QString& name : names)
        keyed.push_back({collator.sortKey(name), std::move(name)});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    for (qsizetype i = 0; i < names.size(); ++i)
        names[i] = std::move(keyed[i].name);
}

} // namespace card
