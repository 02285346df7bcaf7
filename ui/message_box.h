#pragma once
// The program's one way to show a modal message box: captioned with the program title and
// always plain text, since texts carry typed names and card contents that must show as typed.

#include <QMessageBox>
#include <QString>

namespace ui {

struct BoxOptions {
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QString informative;      // a second paragraph under the text, also plain
    qsizetype maxLength = -1; // a longer text is cut to this many characters
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton; // Qt's choice when none
};

// The preview cuts its error texts to this length.
inline constexpr qsizetype kShortTextLength = 127;

QMessageBox::StandardButton showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                    const BoxOptions& options = {});
void information(QWidget* parent, const QString& text, const BoxOptions& options = {});
void critical(QWidget* parent, const QString& text, const BoxOptions& options = {});
// No icon, one OK button.
void note(QWidget* parent, const QString& text);
// Yes/No question without icon; true on Yes. No is the default: Enter alone changes nothing.
bool askYesNo(QWidget* parent, const QString& text);

} // namespace ui
