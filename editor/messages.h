#pragma once
// The texts the editor shows in its message boxes.

#include "card/card_files.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace editor {

// Critical box: what failed, then the file and the system's reason on lines of their own.
void showCardError(QWidget* parent, const QString& what, const card::CardError& error);

QString listingFailedText();
QString playlistMissingText();
QString omittedText(const QStringList& missingAdvStrings);
QString overwriteText();
QString deleteQuestionText(const QString& number);
QString badNumberText(const QString& number);
QString noDriveReason();
// The listing message's detail line: plain words for a missing folder or a write-protected card.
QString listingDetail(const QString& root, const card::CardError& failure);
// Files named in the "ommited" box before the rest is only counted.
inline constexpr qsizetype kOmittedShown = 30;

} // namespace editor
