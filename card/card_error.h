#pragma once
// The result of a card operation: a value, or the path it was about and the reason it failed.

#include <QString>

#include <optional>

namespace card {

// A failed card operation: the path it was about and the system's reason.
struct CardError {
    QString path;
    QString reason;
    QString text() const; // "path: reason"
};

// A value, or an error. A few operations keep what they got before failing in value (said where).
template <typename T> struct CardResult {
    T value{};
    std::optional<CardError> error;
    bool ok() const { return !error.has_value(); }
};
using CardStatus = std::optional<CardError>; // nullopt on success

} // namespace card
