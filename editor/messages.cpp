/*
 * Builds the texts of the editor's message boxes. showCardError is the only function that shows a
 * box; the rest return strings for their callers to show.
 */
#include "editor/messages.h"

#include "ui/message_box.h"

using namespace Qt::StringLiterals;

namespace editor {

void showCardError(QWidget* parent, const QString& what, const card::CardError& error) {
    // With a path, the box reads what, a blank line, the path, then the reason on the next line.
    // With no path, the reason follows what directly on the next line.
    QString text = what;
    if (!error.path.isEmpty())
        text += u"\n\n"_s + error.path;
    text += u"\n"_s + error.reason;
    ui::critical(parent, text);
}

QString listingFailedText() {
    return u"Please select the drive with the SD card from the pull down list!\r\n"
           u"If this problem persists please give us a call!"_s;
}

QString playlistMissingText() {
    return u"That Playlist does not exist!"_s;
}

QString omittedText(const QStringList& missingAdvStrings) {
    QString text = u"The following files were ommited since they were not found on your card!"_s;
    // A screenful: a playlist file can hold hundreds of thousands of missing entries.
    for (const QString& adv : missingAdvStrings.first(qMin(missingAdvStrings.size(), kOmittedShown)))
        text += u"\r\n"_s + adv;
    // With 45 missing entries the first 30 are listed and a last line counts 15 more. With 10, all
    // are listed, more is negative, and no count line is added.
    if (const qsizetype more = missingAdvStrings.size() - kOmittedShown; more > 0)
        text += u"\r\n... and %1 more not found on your card."_s.arg(more);
    return text;
}

QString overwriteText() {
    return u"This Playlist already exists! Overwrite?"_s;
}

QString deleteQuestionText(const QString& number) {
    return u"Are you sure you want to delete Playlist Number "_s + number + u'?';
}

QString badNumberText(const QString& number) {
    return u"\""_s + number +
           u"\" is not a playlist number.\nPlease type a playlist number from 1 to 9 or 0."_s;
}

QString noDriveReason() {
    return u"No SD card drive is chosen. Please select the drive with the SD card from the pull down list."_s;
}

QString listingDetail(const QString& root, const card::CardError& failure) {
    // Only a missing folder and a write-protected card get plain words. For any other failure
    // (None), the error's own text is shown.
    switch (card::folderProblem(root, failure)) {
    case card::FolderProblem::Missing:
        return u"The folder \"%1\" does not exist."_s.arg(root);
    case card::FolderProblem::WriteProtected:
        return u"The SD card in \"%1\" is write-protected: its lock switch is set, so the list of its "
               u"MP3 files could not be stored on it. Slide the switch on the card's side away from "
               u"\"Lock\" and choose the card again."_s.arg(root);
    case card::FolderProblem::None:
        break;
    }
    return failure.text();
}

} // namespace editor
