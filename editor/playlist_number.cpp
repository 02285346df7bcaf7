/*
 * Reads the playlist number box's text as a signed 64-bit value and derives the box's behaviour
 * from it. numberBoxRule resets an out-of-range number to "1", stepUp and stepDown walk 1..9 and 0
 * as a cycle, and isStorableNumber accepts only unsigned digits worth 0..9. All of them go through
 * playlistNumberValue, which allows one leading sign followed by at least one decimal digit, so
 * "", "+" and "1.5" all give nullopt.
 */
#include "editor/playlist_number.h"

#include <limits>

namespace editor {

namespace {
bool allDigits(QStringView s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}
} // namespace

std::optional<qint64> playlistNumberValue(const QString& text) {
    QStringView digits(text);
    bool negative = false;
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-')) {
        negative = digits.front() == u'-';
        digits = digits.mid(1);
    }
    if (!allDigits(digits))
        return std::nullopt;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    // By now every character is a digit, so toLongLong fails only when the value needs more than
    // 64 bits; the sign picks the extreme, and "-99999999999999999999" still counts as below 0.
    if (!ok) // overflow: surely out of range
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return negative ? -value : value;
}

QString numberBoxRule(const QString& text) {
    const auto value = playlistNumberValue(text);
    if (value && (*value > 9 || *value < 0))
        return QStringLiteral("1");
    return text;
}

QString stepUp(const QString& text) {
    const auto value = playlistNumberValue(text);
    if (!value || *value > 9 || *value < 0)
        return QStringLiteral("1");
    // 9 wraps to 0 and 0..8 go up by one: "3" gives "4", "9" gives "0".
    return QString::number(*value < 9 ? *value + 1 : *value - 9);
}

QString stepDown(const QString& text) {
    const auto value = playlistNumberValue(text);
    if (!value || *value > 9 || *value < 0)
        return QStringLiteral("1");
    // 0 wraps to 9: "0" gives "9", "1" gives "0".
    return QString::number(*value > 0 ? *value - 1 : *value + 9);
}

bool isStorableNumber(const QString& text) {
    // This rejects a sign, which playlistNumberValue accepts: "+5" is worth 5 but is not storable,
    // while "05" is.
    if (!allDigits(text))
        return false;
    const auto value = playlistNumberValue(text);
    return value && *value >= 0 && *value <= 9;
}

} // namespace editor
