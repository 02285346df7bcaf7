#pragma once
// Why a card folder cannot take a write, told in the card's own terms for the listing's message.

#include "card/card_error.h"

#include <QString>

namespace card {

enum class FolderProblem {
    None,          // the failure has another cause: the system's reason says it
    Missing,       // the folder does not exist
    WriteProtected // the system refuses writes there (a card's lock switch, a read-only mount)
};

FolderProblem folderProblem(const QString& root, const CardError& failure);

} // namespace card
