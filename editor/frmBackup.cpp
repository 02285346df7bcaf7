/*
 * Builds the Back Up Card dialog and runs one backup at a time through BackgroundWork. prepare is
 * called for the chosen card: it reads the session's root, proposes a dated zip file and starts
 * sizing the card's music on another thread. start checks the chosen file, disables the inputs and
 * hands writeBackup to the worker. done enables the inputs again, keeps the result text in
 * m_result and emits finished, and reject turns Esc into a cancel while work runs.
 */
#include "editor/frmBackup.h"

#include "backup/backup_file.h"
#include "card/name_plan.h"
#include "editor/background_work.h"
#include "session/card_session.h"
#include "ui/message_box.h"
#include "ui/widget_kit.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStorageInfo>

using namespace Qt::StringLiterals;

namespace {

QString musicCaption(const QString& size) {
    // With no size the caption is bare; with "counting…" it reads "Include the music (counting…)".
    return u"Include the music"_s + (size.isEmpty() ? QString() : u" (%1)"_s.arg(size));
}

} // namespace

frmBackup::frmBackup(session::CardSession& session, QWidget* parent)
    : QDialog(parent), m_session(session), m_work(nullptr) {
    setObjectName(u"frmBackup"_s);
    setWindowTitle(u"Back Up Card"_s);
    lblBackupCard = ui::plainLabel(this, "lblBackupCard", QString());
    txtBackupFile = ui::named<QLineEdit>(this, "txtBackupFile");
    txtBackupFile->setMinimumWidth(420);
    txtBackupFile->setToolTip(u"The backup file to write (a zip file that opens anywhere)"_s);
    cmdBrowseBackup = ui::button(this, "cmdBrowseBackup", u"Browse…"_s, u"Choose where the backup goes"_s);
    chkIncludeMusic = ui::named<QCheckBox>(this, "chkIncludeMusic", musicCaption({}));
    chkIncludeMusic->setToolTip(u"Without the music the backup holds the playlists, names, settings and the "
                                u"library file: small, and enough when the MP3 files are kept elsewhere"_s);
    prgBackup = ui::named<QProgressBar>(this, "prgBackup");
    // done sets the bar to its maximum only after a successful backup; prepare puts it back to 0.
    prgBackup->setRange(0, 1000);
    prgBackup->setValue(0);
    prgBackup->setTextVisible(false);
    lblBackupState = ui::plainLabel(this, "lblBackupState", QString());
    lblBackupState->setWordWrap(true);
    lblBackupState->setMinimumHeight(fontMetrics().lineSpacing() * 3); // a result of two lines fits
    cmdStartBackup =
        ui::button(this, "cmdStartBackup", u"Back Up"_s, u"Write the backup file and check it"_s);
    cmdCancelBackup = ui::button(this, "cmdCancelBackup", u"Cancel"_s, u"Stop, or close this window (Esc)"_s);
    // The worker is handed the progress bar. Its hooks go into the backup options in start, and
    // isWorking and reject ask it whether a backup runs.
    m_work = new BackgroundWork(prgBackup, this);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(txtBackupFile, 1);
    fileRow->addWidget(cmdBrowseBackup);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdStartBackup);
    buttons->addWidget(cmdCancelBackup);
    auto* column = new QVBoxLayout(this);
    column->addWidget(lblBackupCard);
    column->addWidget(ui::plainLabel(this, "lblBackupFile", u"Backup file:"_s));
    column->addLayout(fileRow);
    column->addWidget(chkIncludeMusic);
    column->addWidget(prgBackup);
    column->addWidget(lblBackupState);
    column->addLayout(buttons);

    connect(cmdBrowseBackup, &QPushButton::clicked, this, &frmBackup::browse);
    connect(cmdStartBackup, &QPushButton::clicked, this, &frmBackup::start);
    // Cancel goes through reject, so while a backup runs it cancels the work instead of closing
    // the dialog.
    connect(cmdCancelBackup, &QPushButton::clicked, this, &frmBackup::reject);
}

bool frmBackup::isWorking() const {
    return m_work->isRunning();
}

void frmBackup::prepare() {
    const QString root = m_session.root();
    lblBackupCard->setText(root.isEmpty() ? u"No card is chosen."_s : u"Back up the card at %1"_s.arg(root));
    // Without a chosen card Back Up stays disabled, and start checks the root again as well.
    cmdStartBackup->setEnabled(!root.isEmpty());
    prgBackup->setValue(0);
    lblBackupState->clear();
    // The volume's label names the proposed file; an unlabelled volume, or no card at all, gives
    // the fallback name.
    QString label = root.isEmpty() ? QString() : QStorageInfo(root).name();
    if (label.isEmpty())
        label = u"Veltrio card"_s;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The file goes into the documents folder when it exists and otherwise into the home folder.
    // It is named as the label, a space and today's date in ISO form, then ".zip".
    txtBackupFile->setText(
        QDir(folder.isEmpty() || !QDir(folder).exists() ? QDir::homePath() : folder)
            .filePath(u"%1 %2.zip"_s.arg(label, QDate::currentDate().toString(Qt::ISODate))));
    chkIncludeMusic->setText(musicCaption(u"counting…"_s));
    // Sizes of many files on a slow card: off the window's thread.
    const int sizing = ++m_sizing;
    auto* watcher = new QFutureWatcher<qint64>(this);
    connect(watcher, &QFutureWatcher<qint64>::finished, this, [this, watcher, sizing] {
        if (sizing == m_sizing)
            chkIncludeMusic->setText(musicCaption(card::sizeText(watcher->result())));
        watcher->deleteLater();
    });
    // The root is copied into the task; with no card the size is 0 and the disk is not touched.
    watcher->setFuture(QtConcurrent::run([root] { return root.isEmpty() ? 0 : backup::musicSize(root); }));
}

void frmBackup::browse() {
    auto* dialog = new QFileDialog(this, u"Back Up Card"_s, txtBackupFile->text(), u"Zip files (*.zip)"_s);
    dialog->setObjectName(u"dlgBackupFile"_s);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(u"zip"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, txtBackupFile, &QLineEdit::setText);
    m_fileDialog = dialog;
    dialog->open();
}

void frmBackup::start() {
    const QString root = m_session.root();
    QString file = txtBackupFile->text().trimmed();
    // No card, an empty name or a backup already running makes the click do nothing, with no
    // message shown.
    if (root.isEmpty() || file.isEmpty() || m_work->isRunning())
        return;
    // The suffix is added unless it is already there in any case, so "Card.ZIP" stays as typed.
    if (!file.endsWith(u".zip"_s, Qt::CaseInsensitive))
        file += u".zip"_s;
    file = QFileInfo(file).absoluteFilePath();
    // Never into the card itself: the backup is for when the card is lost.
    const QString card = QFileInfo(root).canonicalFilePath();
    // Both paths are made canonical, so a symlink or a relative path cannot hide that the target
    // folder is on the card. The '/' added to into lets the card's root folder itself match: card
    // /media/c and file /media/c/b.zip give into "/media/c/", which starts with "/media/c/".
    const QString into = QFileInfo(QFileInfo(file).absolutePath()).canonicalFilePath() + u'/';
    if (!card.isEmpty() && into.startsWith(card + u'/')) {
        ui::critical(this, u"The backup was not written: %1 is on the card itself. Choose a folder on this "
                           u"computer or another drive."_s.arg(file));
        return;
    }
    // Declining to replace the file leaves the dialog as it was, with its inputs still enabled.
    if (QFileInfo::exists(file) && !ui::askYesNo(this, u"%1 already exists. Replace it?"_s.arg(file)))
        return;
    // The box now shows the absolute path the backup is written to, including any added suffix.
    txtBackupFile->setText(file);
    // These stay disabled until done runs. Cancel stays live so the work can be stopped.
    for (QWidget* w :
         std::initializer_list<QWidget*>{txtBackupFile, cmdBrowseBackup, chkIncludeMusic, cmdStartBackup})
        w->setEnabled(false);
    lblBackupState->setText(u"Writing the backup…"_s);
    backup::BackupOptions options;
    options.withMusic = chkIncludeMusic->isChecked();
    options.hooks = m_work->hooks();
    // The task captures copies of root, file and options, so later edits in the dialog do not
    // reach the running backup. The second function gets the outcome and counts the manifest's
    // music files to split the total.
    m_work->run<backup::BackupOutcome>(
        [root, file, options] { return backup::writeBackup(root, file, options); },
        [this, file](const backup::BackupOutcome& outcome) {
            int music = 0;
            for (const backup::ManifestFile& f : outcome.manifest.files)
                music += f.music ? 1 : 0;
            // A manifest of 40 files, 30 of them music, gives texts 10 and music 30.
            done(file, outcome.error, int(outcome.manifest.files.size()) - music, music);
        });
}

void frmBackup::done(const QString& file, const QString& error, int texts, int music) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{txtBackupFile, cmdBrowseBackup, chkIncludeMusic, cmdStartBackup})
        w->setEnabled(true);
    const bool ok = error.isEmpty();
    // A cancel is recognised by comparing the error with cancelledText and gets a quiet message.
    // With no music files the success text ends after the text count.
    if (error == backup::cancelledText())
        m_result = u"The backup was cancelled; no backup file was written."_s;
    else if (!ok)
        m_result = u"The backup was not written: %1"_s.arg(error);
    else
        m_result = u"The card is backed up to %1: %2 text files%3, read back and checked."_s.arg(file)
                       .arg(texts)
                       .arg(music ? u" and %1 music files"_s.arg(music) : QString());
    lblBackupState->setText(m_result);
    // Only a success fills the bar and reaches the main window's status line. Errors other than a
    // cancel also get a message box.
    if (ok) {
        prgBackup->setValue(prgBackup->maximum());
        m_session.showStatus(m_result);
    } else if (error != backup::cancelledText()) {
        ui::critical(this, m_result);
    }
    // Emitted for every outcome, cancel included, with ok true only when error is empty.
    emit finished(ok);
}

void frmBackup::reject() {
    // While working, Esc or Cancel only asks the work to stop, and the dialog stays open so done
    // can report. A reject after done closes it.
    if (m_work->isRunning()) {
        m_work->cancel();
        lblBackupState->setText(u"Cancelling…"_s);
        return;
    }
    QDialog::reject();
}
