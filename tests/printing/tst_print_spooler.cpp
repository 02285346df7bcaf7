// The printer choice and the printout against a real print spooler: the test adds its own
// queues to the running CUPS scheduler, drives Qt's print dialog, and removes the queues again.
#include "editor/frmMain.h"
#include "pdf_reader.h"
#include "printing/PrintDialog.h"
#include "printing/print_list.h"
#include "session/card_session.h"
#include "session/playlist_model.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPrintDialog>
#include <QPushButton> // before the watcher, which uses it
#include <QSpinBox>

#include "tests/support/main_window_driver.h"
#include "tests/support/modal_watcher.h"
#include "tests/support/no_volumes.h"
#include "tests/support/service.h"
#include "tests/support/temp_card.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// What the dialog handler should pick; with accept false it cancels the dialog without touching
// any control.
struct DialogAnswer {
    QString printer;
    int copies = 1;
    bool collate = false;
    bool accept = true;
};

// Answers the next print dialog once: picks the printer, copies and collation, then confirms
// or cancels. Problems are kept in error, since the dialog's handler cannot fail the test.
void answerPrintDialog(ModalWatcher& watcher, const DialogAnswer& answer, bool& answered, QString& error) {
    // The handler captures answered and error by reference, so the caller's variables must live
    // until the dialog has run; answer is copied into it. Modals other than a print dialog are
    // ignored, and so is any print dialog after the first.
    answered = false;
    watcher.setOtherHandler([&answered, &error, answer](QWidget* modal) {
        auto* dialog = qobject_cast<QPrintDialog*>(modal);
        if (!dialog || answered)
            return;
        answered = true;
        if (!answer.accept) {
            dialog->reject();
            return;
        }
        // Controls are found by object name. If any is missing, the dialog is cancelled so that
        // SelectPrinter returns instead of waiting.
        auto* printers = dialog->findChild<QComboBox*>(u"printers"_s);
        auto* copies = dialog->findChild<QSpinBox*>(u"copies"_s);
        auto* collate = dialog->findChild<QCheckBox*>(u"collate"_s);
        if (!printers || !copies || !collate) {
            error = u"the dialog has no printers, copies or collate control"_s;
            dialog->reject();
            return;
        }
        // Any entry naming File is recorded as an error, but the dialog still goes on with the
        // chosen printer.
        for (int i = 0; i < printers->count(); ++i)
            if (printers->itemText(i).contains(u"File"_s, Qt::CaseInsensitive))
                error = u"the dialog offers printing to a file"_s;
        // findText matches exactly and case-sensitively by default, so the shorter queue name
        // never selects the longer queue that shares its prefix.
        const int index = printers->findText(answer.printer);
        if (index < 0) {
            error = u"the dialog does not offer %1"_s.arg(answer.printer);
            dialog->reject();
            return;
        }
        printers->setCurrentIndex(index);
        copies->setValue(answer.copies);
        collate->setChecked(answer.collate);
        dialog->accept();
    });
}
// Collects the jobs a raw queue delivers to a loopback port, one connection per job.
class JobReceiver : public QObject {
public:
    // Each connection gets its own heap buffer, filled on readyRead. On disconnect the rest is
    // read, the buffer is appended as one job and freed, and the socket is deleted later. The
    // socket is the context of both lambdas, so they end with it. A job counts only once its
    // connection closes, so a waiting test sees whole jobs.
    bool listen() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto* job = new QByteArray;
                connect(socket, &QTcpSocket::readyRead, socket, [socket, job] { *job += socket->readAll(); });
                connect(socket, &QTcpSocket::disconnected, socket, [this, socket, job] {
                    *job += socket->readAll();
                    m_jobs.append(*job);
                    delete job;
                    socket->deleteLater();
                });
            }
        });
        // No port is given, so the system picks a free one; port() reports it for the raw queue's
        // device URI.
        return m_server.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return m_server.serverPort(); }
    QList<QByteArray>& jobs() { return m_jobs; }

private:
    QTcpServer m_server;
    QList<QByteArray> m_jobs;
};

// The text lines of each page of a delivered PDF job.
QList<QStringList> jobText(const QByteArray& job) {
    QTemporaryDir dir;
    QFile file(dir.filePath(u"job.pdf"_s));
    if (!file.open(QIODevice::WriteOnly) || file.write(job) != job.size())
        return {};
    file.close();
    QList<QStringList> pages;
    for (const PdfPage& page : pdfPages(file.fileName())) {
        QStringList lines;
        for (const PdfLine& line : page.lines)
            lines.append(line.text);
        pages.append(lines);
    }
    return pages;
}
} // namespace

class PrintSpoolerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void chosenPrinterBecomesCurrent_data();
    void chosenPrinterBecomesCurrent();
    void cancelKeepsTheCurrentPrinter();
    void printoutReachesTheQueue();
    void mainWindowPrintsPlaylistAndLibrary();

private:
    bool addQueue(const QString& name, const QString& device, bool withDriver);
    bool lpadmin(const QStringList& args, QString* output = nullptr);

    QString m_office;
    QString m_officeColor;
    QString m_raw;
    JobReceiver m_receiver;
    // Holds only the queues that lpadmin actually created, so cleanup removes nothing it did not
    // add.
    QStringList m_added;
};

// Success needs a normal exit with code 0 within 30 s. output holds both channels even on failure,
// for the warning in addQueue.
bool PrintSpoolerTest::lpadmin(const QStringList& args, QString* output) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(u"lpadmin"_s, args);
    const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

// -E enables the queue and lets it accept jobs. With a driver the queue uses the sample PCL PPD;
// without one the queue is raw.
bool PrintSpoolerTest::addQueue(const QString& name, const QString& device, bool withDriver) {
    QStringList args{u"-p"_s, name, u"-E"_s, u"-v"_s, device};
    if (withDriver)
        args << u"-m"_s << u"drv:///sample.drv/generpcl.ppd"_s;
    QString output;
    if (!lpadmin(args, &output)) {
        qWarning("lpadmin: %s", qPrintable(output));
        return false;
    }
    m_added.append(name);
    return true;
}

// Stops early when requireService reports that the spooler is not to be used. The process id in
// the stem keeps concurrent runs from colliding.
void PrintSpoolerTest::initTestCase() {
    if (!requireService(u"print spooler"_s, !qEnvironmentVariableIsEmpty("VELTRIO_CUPS"),
                        u"VELTRIO_CUPS is unset"_s))
        return;
    // Names of our own, sharing a prefix; the longer one is added first.
    const QString stem = u"VeltrioOffice%1"_s.arg(QCoreApplication::applicationPid());
    m_office = stem;
    m_officeColor = stem + u"Color"_s;
    QVERIFY(addQueue(m_officeColor, u"file:/dev/null"_s, true));
    QVERIFY(addQueue(m_office, u"file:/dev/null"_s, true));
    // A raw queue hands each job's bytes, Qt's PDF, to our listener unchanged.
    QVERIFY(m_receiver.listen());
    m_raw = stem + u"Raw"_s;
    QVERIFY(addQueue(m_raw, u"socket://127.0.0.1:%1"_s.arg(m_receiver.port()), false));
    // Qt's printer list can lag behind lpadmin, so this waits up to 10 s until all three queues
    // show.
    QTRY_VERIFY_WITH_TIMEOUT(QPrinterInfo::availablePrinterNames().contains(m_office) &&
                                 QPrinterInfo::availablePrinterNames().contains(m_officeColor) &&
                                 QPrinterInfo::availablePrinterNames().contains(m_raw),
                             10000);
}

// Runs even after failed tests; the result of each removal is ignored.
void PrintSpoolerTest::cleanupTestCase() {
    for (const QString& name : std::as_const(m_added))
        lpadmin({u"-x"_s, name});
}

// flags goes in as 0x80004. The row with collation expects 0x10 added to it, and the other rows
// expect it unchanged.
void PrintSpoolerTest::chosenPrinterBecomesCurrent_data() {
    QTest::addColumn<bool>("longer");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<qint32>("flags");
    QTest::newRow("shorter name, 3 collated") << false << 3 << true << (0x80004 | 0x10);
    QTest::newRow("longer name, 2 not collated") << true << 2 << false << 0x80004;
    QTest::newRow("shorter name, 1") << false << 1 << false << 0x80004;
}

void PrintSpoolerTest::chosenPrinterBecomesCurrent() {
    QFETCH(bool, longer);
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(qint32, flags);
    const QString printer = longer ? m_officeColor : m_office;

    ModalWatcher watcher;
    bool answered = false;
    QString error;
    answerPrintDialog(watcher, {printer, copies, collate, true}, answered, error);
    QWidget owner;
    qint16 outCopies = 0;
    qint32 outFlags = 0x80004;
    const bool ok = PrintDialog::SelectPrinter(&owner, outCopies, outFlags);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(answered);
    QVERIFY(ok);
    QCOMPARE(PrintDialog::currentPrinter().printerName(), printer);
    // The chosen queue must be printed to in native format, not written to a PDF file.
    QCOMPARE(PrintDialog::currentPrinter().outputFormat(), QPrinter::NativeFormat);
    QCOMPARE(outCopies, qint16(copies));
    QCOMPARE(outFlags, flags);
    // The copies are the printout's own loop; the printer itself prints each document once.
    QCOMPARE(PrintDialog::currentPrinter().copyCount(), 1);
    QCOMPARE(watcher.count(), 0);
    // The print quality became one of the printer's own resolutions.
    const QList<int> offered = QPrinterInfo(PrintDialog::currentPrinter()).supportedResolutions();
    if (!offered.isEmpty())
        QVERIFY(offered.contains(PrintDialog::currentPrinter().resolution()));
}

// A confirmed choice of the colour queue is followed by a cancelled one. The cancel returns false
// and leaves copies, flags and the current printer as they were.
void PrintSpoolerTest::cancelKeepsTheCurrentPrinter() {
    ModalWatcher watcher;
    bool answered = false;
    QString error;
    answerPrintDialog(watcher, {m_officeColor, 1, false, true}, answered, error);
    QWidget owner;
    qint16 copies = 0;
    qint32 flags = 0x80004;
    QVERIFY(PrintDialog::SelectPrinter(&owner, copies, flags));
    QVERIFY2(error.isEmpty(), qPrintable(error));

    answerPrintDialog(watcher, {m_office, 2, true, false}, answered, error);
    copies = 0;
    QVERIFY(!PrintDialog::SelectPrinter(&owner, copies, flags));
    QVERIFY(answered);
    QCOMPARE(copies, qint16(0));
    QCOMPARE(flags, 0x80004);
    QCOMPARE(PrintDialog::currentPrinter().printerName(), m_officeColor);
}

// Both copies arrive as a single job whose two pages repeat the same list.
void PrintSpoolerTest::printoutReachesTheQueue() {
    if (!havePdfTools())
        QSKIP("poppler-utils is not installed");
    ModalWatcher watcher;
    bool answered = false;
    QString error;
    answerPrintDialog(watcher, {m_raw, 2, true, true}, answered, error);
    QWidget owner;
    qint16 copies = 0;
    qint32 flags = 0x80004;
    QVERIFY(PrintDialog::SelectPrinter(&owner, copies, flags));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(copies, qint16(2));

    // Cleared first so that jobs left by an earlier test are not counted.
    m_receiver.jobs().clear();
    printing::PrintList(&owner, {u"one.mp3"_s, u"two.mp3"_s}, copies, u"Show"_s);
    QCOMPARE(watcher.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_receiver.jobs().size(), 1, 30000);
    const QByteArray job = m_receiver.jobs().takeFirst();
    QVERIFY2(job.startsWith("%PDF"), job.left(64).constData());
    const QStringList set{u"Show"_s, u"1) one"_s, u"2) two"_s};
    QCOMPARE(jobText(job), (QList<QStringList>{set, set}));
}

// The files are written out of order; the library printout lists them as a, b, c under "Directory
// of " and the card root.
void PrintSpoolerTest::mainWindowPrintsPlaylistAndLibrary() {
    if (!havePdfTools())
        QSKIP("poppler-utils is not installed");
    TempCard card;
    for (const char* name : {"b.mp3", "a.mp3", "c.mp3"})
        QVERIFY(card.write(QString::fromLatin1(name), "audio"));
    ModalWatcher watcher;
    frmMain window;
    typeRoot(window, card.root());
    QCOMPARE(rows(window.lstCard), 3);
    m_receiver.jobs().clear();

    // Print Library: the library under "Directory of " and the card root.
    bool answered = false;
    QString error;
    answerPrintDialog(watcher, {m_raw, 1, false, true}, answered, error);
    window.mnuPrintRoot->trigger();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(answered);
    QTRY_COMPARE_WITH_TIMEOUT(m_receiver.jobs().size(), 1, 30000);
    QCOMPARE(jobText(m_receiver.jobs().takeFirst()),
             (QList<QStringList>{{u"Directory of "_s + card.root(), u"1) a"_s, u"2) b"_s, u"3) c"_s}}));

    // Print Playlist: the playlist under its name.
    QTest::mouseClick(window.cmdAddAll, Qt::LeftButton);
    // Removing the first row leaves b and c in the playlist that is printed next.
    window.playlist()->remove(0, u"Remove"_s);
    window.txtName->setText(u"Show"_s);
    answerPrintDialog(watcher, {m_raw, 1, false, true}, answered, error);
    QTest::mouseClick(window.cmdPrint, Qt::LeftButton);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(answered);
    QTRY_COMPARE_WITH_TIMEOUT(m_receiver.jobs().size(), 1, 30000);
    QCOMPARE(jobText(m_receiver.jobs().takeFirst()), (QList<QStringList>{{u"Show"_s, u"1) b"_s, u"2) c"_s}}));
    // Neither printout raised a message box.
    QCOMPARE(watcher.count(), 0);
}

QTEST_MAIN(PrintSpoolerTest)
#include "tst_print_spooler.moc"
