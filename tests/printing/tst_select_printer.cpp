// The printer choice: the dialog's record taken over by the current printer, the dialog's
// options, cancel, and the case of no installed printer. Real queues are in tst_print_spooler.
#include "printing/PrintDialog.h"
#include "printing/page_printer.h"
#include "ui/program.h"
#include <QComboBox>
#include <QPrintDialog>
#include <QPushButton> // before the watcher, which uses it

#include "tests/support/modal_watcher.h"

#include <QPrinter>
#include <QTest>

#include <cstring>

using namespace PrintDialog;
using namespace Qt::StringLiterals;
using ui::programTitle;

namespace {
// Stands in for the machine's printer list, so SelectPrinter sees exactly the names a test gives;
// an empty list drives the no-printer path.
class FixedPrinterList final : public PrinterList {
public:
    explicit FixedPrinterList(QStringList names) : m_names(std::move(names)) {}
    QStringList names() const override { return m_names; }

private:
    QStringList m_names;
};

// A printer that writes a PDF: always available, whatever the machine has installed.
void makePdf(QPrinter& printer) {
    // Letter, portrait and 1200 dpi are the baseline that the settings rows expect to survive when
    // a code cannot be mapped.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setResolution(1200);
}

// Copies at most 32 bytes into the device-name field, so a 32-byte name fills the field and leaves
// no room for a NUL.
PrintDlgResult recordNamed(const QByteArray& field) {
    PrintDlgResult r;
    // 0x80004 is the flag value these tests pair with uncollated copies; one copy in both copy
    // fields keeps the copy count out of the name tests.
    r.Flags = 0x80004;
    r.nCopies = 1;
    r.devMode.dmCopies = 1;
    std::memcpy(r.devMode.dmDeviceName.data(), field.constData(),
                size_t(std::min<qsizetype>(field.size(), 32)));
    return r;
}
} // namespace

class SelectPrinterTest : public QObject {
    Q_OBJECT
private slots:
    void firstPrinterWhoseCutNameMatches_data();
    void firstPrinterWhoseCutNameMatches();
    void deviceNameFieldHoldsAtMost31Characters();
    void copiesAndFlagsWrittenBack_data();
    void copiesAndFlagsWrittenBack();
    void settingCodesReachThePrinter_data();
    void settingCodesReachThePrinter();
    void settingsGoToTheCurrentPrinterWhenNothingMatches();
    void recordFromConfirmedDialog();
    void noPrinterInstalledSaysSo();
    void cancelChangesNothing();
};

// The table expects the index of the first installed name that begins with the name read from the
// field. "Office" matches "OfficeColor" when that is listed first, "OfficeColor" never matches
// "Office", case counts, an empty name matches the first entry, and -1 means nothing matched.
void SelectPrinterTest::firstPrinterWhoseCutNameMatches_data() {
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("index");
    const QByteArray name32(32, 'P');
    QTest::newRow("exact") << QStringList{u"Laser"_s, u"Office"_s} << QByteArray("Office") << 1;
    QTest::newRow("longer name listed first wins")
        << QStringList{u"OfficeColor"_s, u"Office"_s} << QByteArray("Office") << 0;
    QTest::newRow("shorter name listed first")
        << QStringList{u"Office"_s, u"OfficeColor"_s} << QByteArray("OfficeColor") << 1;
    QTest::newRow("case sensitive") << QStringList{u"office"_s, u"OFFICE"_s, u"Office"_s}
                                    << QByteArray("Office") << 2;
    QTest::newRow("empty name takes the first") << QStringList{u"Zeta"_s, u"Alpha"_s} << QByteArray() << 0;
    QTest::newRow("no match") << QStringList{u"Alpha"_s, u"Beta"_s} << QByteArray("Gamma") << -1;
    QTest::newRow("longer chosen name than any") << QStringList{u"Off"_s} << QByteArray("Office") << -1;
    QTest::newRow("no printers") << QStringList{} << QByteArray("Office") << -1;
    // The field holds 32 'P's and no NUL, so all 32 bytes form the name: 31 'P's is too short to
    // begin with it, while 32 'P's plus "XY" does, giving index 1.
    QTest::newRow("field full, no NUL")
        << QStringList{QString::fromLatin1(name32.left(31)), QString::fromLatin1(name32 + "XY")} << name32
        << 1;
}

void SelectPrinterTest::firstPrinterWhoseCutNameMatches() {
    QFETCH(QStringList, installed);
    QFETCH(QByteArray, field);
    QFETCH(int, index);
    // TakeOverDialogResult also writes settings into this printer, so a fresh PDF printer keeps
    // the machine's printers out of the test.
    QPrinter current;
    makePdf(current);
    qint16 copies = 0;
    qint32 flags = 0;
    QCOMPARE(TakeOverDialogResult(recordNamed(field), installed, current, copies, flags), index);
}

// setDeviceName keeps 31 bytes and puts a NUL in the last of the 32 slots. The cut name then
// matches the full 45-character name but not "Accounting", which is too short to begin with it, so
// the expected index is 1.
void SelectPrinterTest::deviceNameFieldHoldsAtMost31Characters() {
    const QString longName = QStringLiteral("Accounting-Department-Laser-Printer-2nd-Floor");
    DevModeCopy dm;
    dm.setDeviceName(longName.toLocal8Bit());
    QCOMPARE(dm.deviceName(), longName.toLocal8Bit().left(31));
    QCOMPARE(dm.dmDeviceName[31], '\0');

    PrintDlgResult r;
    r.devMode = dm;
    QPrinter current;
    makePdf(current);
    qint16 copies = 0;
    qint32 flags = 0;
    const QStringList installed{QStringLiteral("Accounting"), longName};
    QCOMPARE(TakeOverDialogResult(r, installed, current, copies, flags), 1);
}

// Copies come from nCopies when the 0x10 bit is set (0x80014), which the row names tie to
// collation, and from devMode.dmCopies otherwise. For example, flags 0x80004 with nCopies 3 and
// dmCopies 1 give 1.
void SelectPrinterTest::copiesAndFlagsWrittenBack_data() {
    QTest::addColumn<qint32>("dialogFlags");
    QTest::addColumn<int>("nCopies");
    QTest::addColumn<int>("dmCopies");
    QTest::addColumn<qint16>("copies");
    QTest::newRow("collated: nCopies") << 0x80014 << 3 << 1 << qint16(3);
    QTest::newRow("not collated: dmCopies") << 0x80004 << 3 << 1 << qint16(1);
    QTest::newRow("not collated, dmCopies larger") << 0x80004 << 1 << 4 << qint16(4);
    QTest::newRow("other dialog bits kept") << (0x80014 | 0x100) << 2 << 2 << qint16(2);
}

void SelectPrinterTest::copiesAndFlagsWrittenBack() {
    QFETCH(qint32, dialogFlags);
    QFETCH(int, nCopies);
    QFETCH(int, dmCopies);
    QFETCH(qint16, copies);
    PrintDlgResult r = recordNamed("Office");
    r.Flags = dialogFlags;
    r.nCopies = quint16(nCopies);
    r.devMode.dmCopies = qint16(dmCopies);
    QPrinter current;
    makePdf(current);
    qint16 outCopies = 0;
    // Starting from 0x80004 lets the collated rows show that the flags are replaced by the
    // dialog's, extra bits such as 0x100 included, rather than merged.
    qint32 outFlags = 0x80004;
    TakeOverDialogResult(r, {QStringLiteral("Office")}, current, outCopies, outFlags);
    QCOMPARE(outCopies, copies);
    QCOMPARE(outFlags, dialogFlags);
}

// Each Apply function acts on its own code. A code it cannot map leaves that one setting alone
// while the others still apply, as the last row shows with landscape taking effect beside an
// unmapped paper code.
void SelectPrinterTest::settingCodesReachThePrinter_data() {
    QTest::addColumn<qint16>("orientation");
    QTest::addColumn<qint16>("paper");
    QTest::addColumn<qint16>("quality");
    QTest::addColumn<int>("expectOrientation");
    QTest::addColumn<int>("expectPaper");
    QTest::addColumn<int>("expectDpi");
    QTest::newRow("a4 landscape 600") << DMORIENT_LANDSCAPE << DMPAPER_A4 << qint16(600)
                                      << int(QPageLayout::Landscape) << int(QPageSize::A4) << 600;
    QTest::newRow("letter portrait 300") << DMORIENT_PORTRAIT << DMPAPER_LETTER << qint16(300)
                                         << int(QPageLayout::Portrait) << int(QPageSize::Letter) << 300;
    QTest::newRow("legal") << DMORIENT_PORTRAIT << DMPAPER_LEGAL << qint16(1200) << int(QPageLayout::Portrait)
                           << int(QPageSize::Legal) << 1200;
    QTest::newRow("a3") << DMORIENT_PORTRAIT << DMPAPER_A3 << qint16(1200) << int(QPageLayout::Portrait)
                        << int(QPageSize::A3) << 1200;
    QTest::newRow("a5") << DMORIENT_PORTRAIT << DMPAPER_A5 << qint16(1200) << int(QPageLayout::Portrait)
                        << int(QPageSize::A5) << 1200;
    // Codes the printer cannot take leave it as it was (letter, portrait, 1200 dpi).
    QTest::newRow("unknown codes") << qint16(7) << qint16(0) << qint16(0) << int(QPageLayout::Portrait)
                                   << int(QPageSize::Letter) << 1200;
    // A positive quality such as 600 becomes the resolution, while the quality code DMRES_HIGH is
    // expected to leave the 1200 dpi untouched.
    QTest::newRow("quality code without resolutions")
        << DMORIENT_LANDSCAPE << qint16(9999) << DMRES_HIGH << int(QPageLayout::Landscape)
        << int(QPageSize::Letter) << 1200;
}

void SelectPrinterTest::settingCodesReachThePrinter() {
    QFETCH(qint16, orientation);
    QFETCH(qint16, paper);
    QFETCH(qint16, quality);
    QFETCH(int, expectOrientation);
    QFETCH(int, expectPaper);
    QFETCH(int, expectDpi);
    QPrinter printer;
    makePdf(printer);
    // The three settings are applied one after another to the same printer, and each expectation
    // checks only its own setting.
    ApplyOrientation(printer, orientation);
    ApplyPaperSize(printer, paper);
    ApplyPrintQuality(printer, quality);
    QCOMPARE(int(printer.pageLayout().orientation()), expectOrientation);
    QCOMPARE(int(printer.pageLayout().pageSize().id()), expectPaper);
    QCOMPARE(printer.resolution(), expectDpi);
}

// Even when no installed name matches and the result is -1, the record's orientation, paper and
// quality are expected on the current printer.
void SelectPrinterTest::settingsGoToTheCurrentPrinterWhenNothingMatches() {
    PrintDlgResult r = recordNamed("Nowhere");
    r.devMode.dmOrientation = DMORIENT_LANDSCAPE;
    r.devMode.dmPaperSize = DMPAPER_A4;
    r.devMode.dmPrintQuality = 600;
    QPrinter current;
    makePdf(current);
    qint16 copies = 0;
    qint32 flags = 0;
    QCOMPARE(TakeOverDialogResult(r, {QStringLiteral("Office")}, current, copies, flags), -1);
    // The whole sheet, turned: A4 as Qt holds it, in twips.
    printing::QPrinterPagePrinter pages(current);
    // Landscape A4 reads as 16840 wide and 11900 high through the page printer, so the turn has
    // been applied and not just the size.
    QCOMPARE(pages.pageWidth(), 16840);
    QCOMPARE(pages.pageHeight(), 11900);
    QCOMPARE(current.resolution(), 600);
}

// RecordFromDialog copies the chosen printer's settings into a record, and sets or clears the
// collation bit in the flags passed in while keeping the others. With collation on, 0x80004
// becomes 0x80014, and it returns to 0x80004 when collation is off.
void SelectPrinterTest::recordFromConfirmedDialog() {
    QPrinter chosen;
    makePdf(chosen);
    chosen.setPageSize(QPageSize(QPageSize::A4));
    chosen.setPageOrientation(QPageLayout::Landscape);
    chosen.setCopyCount(3);
    chosen.setCollateCopies(true);
    PrintDlgResult r = RecordFromDialog(chosen, 0x80004);
    QCOMPARE(r.Flags, 0x80014);
    // Both copy fields take the copy count 3, so TakeOverDialogResult reads 3 whichever field the
    // flags select.
    QCOMPARE(r.nCopies, quint16(3));
    QCOMPARE(r.devMode.dmCopies, qint16(3));
    QCOMPARE(r.devMode.dmOrientation, DMORIENT_LANDSCAPE);
    QCOMPARE(r.devMode.dmPaperSize, DMPAPER_A4);
    // The 1200 comes from the resolution that makePdf set.
    QCOMPARE(r.devMode.dmPrintQuality, qint16(1200));

    chosen.setCollateCopies(false);
    r = RecordFromDialog(chosen, 0x80014);
    QCOMPARE(r.Flags, 0x80004);
}

// An empty printer list makes SelectPrinter return false after a single information box that has
// only Ok and carries the program's title. Copies, flags and the current printer stay as they
// were.
void SelectPrinterTest::noPrinterInstalledSaysSo() {
    QWidget owner;
    ModalWatcher watcher;
    qint16 copies = 0;
    qint32 flags = 0x80004;
    // Captured before the call so the last comparison can show that the current printer was not
    // switched.
    const QString before = currentPrinter().printerName();
    QVERIFY(!SelectPrinter(&owner, copies, flags, FixedPrinterList({})));
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().title, programTitle());
    QCOMPARE(watcher.last().icon, QMessageBox::Information);
    QCOMPARE(watcher.last().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY2(watcher.last().text.contains(QStringLiteral("No printer is installed")),
             qPrintable(watcher.last().text));
    QCOMPARE(copies, qint16(0));
    QCOMPARE(flags, 0x80004);
    QCOMPARE(currentPrinter().printerName(), before);
}

void SelectPrinterTest::cancelChangesNothing() {
    // Held by reference, so the later checks read the printer as it stands after SelectPrinter
    // returns.
    QPrinter& current = currentPrinter();
    const QPageLayout layoutBefore = current.pageLayout();
    const QString nameBefore = current.printerName();
    const int dpiBefore = current.resolution();

    QWidget owner;
    ModalWatcher watcher;
    bool seen = false;
    QAbstractPrintDialog::PrintDialogOptions options;
    QStringList entries;
    // The handler receives a modal widget. It records the first print dialog's options and the
    // texts of its child combo box named "printers", then rejects the dialog, which is the cancel
    // path under test; seen stops a later call from overwriting what was recorded.
    watcher.setOtherHandler([&](QWidget* modal) {
        auto* dialog = qobject_cast<QPrintDialog*>(modal);
        if (!dialog || seen)
            return;
        seen = true;
        options = dialog->options();
        // Without a combo box of this name, entries stays empty and the final loop has nothing to
        // check.
        if (auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers")))
            for (int i = 0; i < printers->count(); ++i)
                entries.append(printers->itemText(i));
        dialog->reject();
    });
    qint16 copies = 0;
    qint32 flags = 0x80004;
    // A one-name list keeps SelectPrinter off the no-printer path, so the dialog is shown.
    QVERIFY(!SelectPrinter(&owner, copies, flags, FixedPrinterList({QStringLiteral("Office")})));
    QVERIFY(seen);
    QCOMPARE(copies, qint16(0));
    QCOMPARE(flags, 0x80004);
    QCOMPARE(current.printerName(), nameBefore);
    QVERIFY(current.pageLayout().isEquivalentTo(layoutBefore));
    QCOMPARE(current.pageLayout().orientation(), layoutBefore.orientation());
    QCOMPARE(current.resolution(), dpiBefore);
    // Zero means cancelling showed no message box, unlike the no-printer case.
    QCOMPARE(watcher.count(), 0);

    // What the dialog offered: copies with collation, no printing to a file, no selection range.
    QVERIFY(options.testFlag(QAbstractPrintDialog::PrintCollateCopies));
    QVERIFY(!options.testFlag(QAbstractPrintDialog::PrintToFile));
    QVERIFY(!options.testFlag(QAbstractPrintDialog::PrintSelection));
    QVERIFY(!options.testFlag(QAbstractPrintDialog::PrintPageRange));
    // No listed entry may name a file, in line with PrintToFile being off.
    for (const QString& entry : std::as_const(entries))
        QVERIFY2(!entry.contains(QStringLiteral("File")), qPrintable(entry));
}

QTEST_MAIN(SelectPrinterTest)
#include "tst_select_printer.moc"
