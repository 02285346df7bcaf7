#pragma once
// Modal message boxes captioned with the program's title, and the texts the editor shows.

#include "card/card_files.h"

#include <QMessageBox>
#include <QString>

namespace editor {

QMessageBox::StandardButton showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    const QString& informative = {});
// Critical box: what failed, then the file and the system's reason on lines of their own.
void showCardError(QWidget* parent, const QString& what, const card::CardError& error);
// Yes/No question without icon; true on Yes.
bool askYesNo(QWidget* parent, const QString& text);

QString listingFailedText();
QString playlistMissingText();
QString omittedText(const QStringList& missingAdvStrings);
QString overwriteText();
QString deleteQuestionText(const QString& number);
QString badNumberText(const QString& number);
QString noDriveReason();

} // namespace editor
