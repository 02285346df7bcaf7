// A time typed as minutes and seconds ("1:30") into a time box: only that form is taken, and the
// seconds it gives show as the same clock text again.
#include "timeline/timeline_model.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

bool asciiDigits(QStringView text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto seconds = timeline::minutesToSeconds(text);
    const QString entry = text.trimmed();
    const qsizetype colon = entry.indexOf(u':');
    const QStringView minutes = QStringView(entry).left(colon);
    const QStringView rest = QStringView(entry).sliced(colon + 1);
    bool number = false;
    const qint64 m = minutes.toLongLong(&number);
    const bool form = colon > 0 && asciiDigits(minutes) && number && m <= 100000 && rest.size() == 2 &&
                      asciiDigits(rest) && rest.front() <= u'5';
    if (!seconds) {
        if (form)
            std::abort(); // a plain "m:ss" was refused
        return 0;
    }
    if (!form || !asciiDigits(*seconds))
        std::abort();
    bool ok = false;
    const qint64 value = seconds->toLongLong(&ok);
    if (!ok || value != m * 60 + rest.toInt())
        std::abort();
    if (timeline::clockText(value * 1000) != QString::number(m) + u':' + rest)
        std::abort();
    return 0;
}
