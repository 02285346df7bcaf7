// The argument of --press: "SECONDS:BUTTON", seconds with up to three decimals. What is taken is
// exactly that form, at the time it says; anything else is refused with a reason.
#include "rehearsal/rehearse_command.h"

#include <cstdint>
#include <cstdlib>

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
    QString error;
    const auto press = rehearsal::parsePress(text, &error);
    if (!press) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    if (!error.isEmpty())
        std::abort();
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0 || rehearsal::buttonName(press->button) != text.sliced(colon + 1))
        std::abort();
    const QStringView time = QStringView(text).left(colon);
    const qsizetype dot = time.indexOf(u'.');
    const QStringView whole = dot < 0 ? time : time.left(dot);
    const QStringView fraction = dot < 0 ? QStringView() : time.sliced(dot + 1);
    if (!asciiDigits(whole) || whole.size() > 9 ||
        (dot >= 0 && (!asciiDigits(fraction) || fraction.size() > 3)))
        std::abort();
    qint64 ms = whole.toLongLong() * 1000;
    for (int i = 0; i < 3; ++i)
        ms += (i < fraction.size() ? fraction[i].unicode() - u'0' : 0) * (i == 0 ? 100 : i == 1 ? 10 : 1);
    if (press->atMs != ms || press->atMs < 0)
        std::abort();
    return 0;
}
