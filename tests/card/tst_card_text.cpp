/*
 * Checks the card's text helpers: QString to and from a single-byte code page, with one '?' for
 * each character the page lacks, and the splitting of card file bytes into lines that end at CR or
 * CR LF while a lone LF stays part of the line. Each _data function supplies the rows that its
 * same-named test reads with QFETCH.
 */
#include "card/card_text.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace card;

class TstCardText : public QObject {
    Q_OBJECT
private slots:
    void toAnsi_data();
    void toAnsi();
    void everyByteSurvivesARoundTrip();
    void splitLines_data();
    void splitLines();
    void firstLine_data();
    void firstLine();
};

void TstCardText::toAnsi_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << u"Song.mp3 V7"_s << QByteArray("Song.mp3 V7");
    QTest::newRow("latin-1 letter") << u"Café"_s << QByteArray("Caf\xE9");
    QTest::newRow("euro and quotes") << u"€‚„…“”"_s << QByteArray("\x80\x82\x84\x85\x93\x94");
    QTest::newRow("letters of 0x8A..0x9F") << u"ŠŒŽšœžŸ"_s << QByteArray("\x8A\x8C\x8E\x9A\x9C\x9E\x9F");
    // Bytes the code page leaves unassigned come back as the C1 control of the same value, which
    // is what lets all 256 bytes round-trip in everyByteSurvivesARoundTrip.
    QTest::newRow("unassigned bytes keep their C1 value")
        << u"\u0081\u008D\u008F\u0090\u009D"_s << QByteArray("\x81\x8D\x8F\x90\x9D");
    QTest::newRow("C1 control the code page replaced") << u"a\u0080b"_s << QByteArray("a?b");
    QTest::newRow("outside the code page") << u"中x"_s << QByteArray("?x");
    // The emoji is two QChars in UTF-16 yet yields a single '?', so conversion goes by code point,
    // not by QChar.
    QTest::newRow("one character beyond the BMP is one ?") << u"a😀b"_s << QByteArray("a?b");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("?");
    QTest::newRow("controls stay") << u"a\nb\rc"_s << QByteArray("a\nb\rc");
}

void TstCardText::toAnsi() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(card::toAnsi(text), bytes);
}

// Converting all 256 bytes must give exactly 256 QChars and convert back to the same bytes.
void TstCardText::everyByteSurvivesARoundTrip() {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = fromAnsi(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(text[0xE9], QChar(u'é'));
    QCOMPARE(text[0x80], QChar(0x20AC));
    QCOMPARE(card::toAnsi(text), all);
}

void TstCardText::splitLines_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("lines");
    using L = QList<QByteArray>;
    QTest::newRow("empty input has no line") << QByteArray() << L{};
    QTest::newRow("final line without CR") << QByteArray("a") << L{"a"};
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << L{"a", "b"};
    QTest::newRow("CR alone") << QByteArray("a\rb\r") << L{"a", "b"};
    // Only CR ends a line, taking a directly following LF with it: in "a\nb\r\nc" the first LF
    // stays inside "a\nb".
    QTest::newRow("lone LF stays in the line") << QByteArray("a\nb\r\nc") << L{"a\nb", "c"};
    QTest::newRow("LF only: one line") << QByteArray("a\nb\n") << L{"a\nb\n"};
    QTest::newRow("LF CR: LF is in the line") << QByteArray("a\n\r\r\n") << L{"a\n", ""};
    QTest::newRow("empty lines") << QByteArray("\r\n\r\r\n") << L{"", "", ""};
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << L{"a", "", "b"};
}

void TstCardText::splitLines() {
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, lines);
    QCOMPARE(card::splitLines(bytes), lines);
}

void TstCardText::firstLine_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("hasLine");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("no byte, no line") << QByteArray() << false << QByteArray();
    QTest::newRow("empty first line") << QByteArray("\r\nx") << true << QByteArray();
    QTest::newRow("name file") << QByteArray("Show\n\r\r\n") << true << QByteArray("Show\n");
    QTest::newRow("no CR at all") << QByteArray("abc") << true << QByteArray("abc");
}

void TstCardText::firstLine() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, hasLine);
    QFETCH(QByteArray, line);
    // got starts as junk so each row proves firstLine overwrites it, leaving it empty when it
    // reports no line.
    QByteArray got = "junk";
    QCOMPARE(card::firstLine(bytes, &got), hasLine);
    QCOMPARE(got, line);
}

QTEST_APPLESS_MAIN(TstCardText)
#include "tst_card_text.moc"
