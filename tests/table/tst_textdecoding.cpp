/*
 * Feeds decodeText byte arrays in UTF-8, Windows-1252 and UTF-16 and checks what comes back: a
 * list of lines, or a fault with its text and line number. Each _data slot builds a table, and Qt
 * Test runs the slot of the same name once per row, good() for input that decodes and bad() for
 * input that must be refused. The expected French messages are written out here, so a change of
 * wording in the program makes a row fail.
 */
#include "textbytes.h"
#include "textdecoding.h"

#include <QTest>

using namespace bloqueur;
using textbytes::Bom;
using textbytes::noBreak;
using textbytes::utf16;
using textbytes::withNuls;

namespace {

// Expected when the bytes were taken for UTF-8, by their mark or by valid sequences before the
// fault; the rows put "Ligne n : " in front.
const QString NotUtf8 = QStringLiteral("ce n'est pas du texte UTF-8 ; enregistrez le fichier au "
                                       "format « CSV UTF-8 ».");
// Expected when the bytes fit no reading as text: a byte Windows-1252 leaves unassigned, broken
// UTF-16, or a NUL.
const QString NotText = QStringLiteral("ce n'est pas du texte ; enregistrez le fichier au "
                                       "format « CSV UTF-8 ».");
const QString DoubledMark =
    QStringLiteral("Ligne 1 : le fichier commence par deux marques d'ordre des octets (BOM) au "
                   "lieu d'une ; enregistrez-le de nouveau au format « CSV UTF-8 » depuis le "
                   "tableur.");

} // namespace

class TestTextDecoding : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void good_data();
    void good();
    void bad_data();
    void bad();
};

void TestTextDecoding::good_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    // Empty input gives one empty line, not an empty list.
    QTest::newRow("nothing") << QByteArray() << QStringList{QString()};
    // The mark is not part of the first line. A line end at the end of the input opens one more,
    // empty, line: two CRLFs give three entries.
    QTest::newRow("UTF-8 with its mark, CRLF") << Bom + "Numéro\r\nBloqué\r\n"
                                               << QStringList{"Numéro", "Bloqué", ""};
    QTest::newRow("UTF-8 without a mark, LF, no last end")
        << QByteArray("Numéro\nMère") << QStringList{"Numéro", "Mère"};
    // Each CR not followed by LF ends a line by itself, so three CRs give four entries.
    QTest::newRow("lone CR, blank lines kept")
        << QByteArray("a\r\rb\r") << QStringList{"a", "", "b", ""};
    // 0x92, 0x80 and 0x9C lie in the range where Windows-1252 differs from Latin-1, which has
    // control codes there; decoding as Latin-1 would fail this row.
    QTest::newRow("Windows-1252: accents, euro, curly apostrophe, oe")
        << QByteArray("Num\xe9ro\r\nL\x92\xe9t\xe9 \x80 \x9c\r\n")
        << QStringList{"Numéro", "L’été € œ", ""};
    // U+1F600 takes two UTF-16 units, a surrogate pair, which must come through whole.
    QTest::newRow("UTF-16 little-endian, a character outside the BMP")
        << utf16(QStringLiteral("Mère\t") + QString::fromUcs4(U"\U0001F600") + "\r\nx", true)
        << QStringList{QStringLiteral("Mère\t") + QString::fromUcs4(U"\U0001F600"), "x"};
    QTest::newRow("UTF-16 big-endian")
        << utf16(QStringLiteral("Bloqué\n"), false) << QStringList{"Bloqué", ""};
    QTest::newRow("a mark alone") << Bom << QStringList{QString()};
    // Read as Windows-1252, these bytes are "Ã©": UTF-8 is the better reading.
    QTest::newRow("no mark, UTF-8") << QByteArray("Num\xc3\xa9ro") << QStringList{"Numéro"};
}

void TestTextDecoding::good()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);

    const DecodedText text = decodeText(bytes);
    // Compared before ok() so that a failure prints the decoder's message instead of a bare false.
    QCOMPARE(text.fault ? text.fault->text : QString(), QString());
    QVERIFY(text.ok());
    QCOMPARE(text.lines, lines);
}

void TestTextDecoding::bad_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("error");

    QTest::newRow("UTF-8 mark, bad byte on line 3, CRLF")
        << Bom + "Numéro;Mode\r\n1;Bloqué\r\n2;Bloqu\xff\r\n"
        << 3 << "Ligne 3 : " + NotUtf8;
    QTest::newRow("UTF-8 mark, bad byte on line 2, lone CR")
        << Bom + "Numéro;Mode\r1;Bloqu\xe9\r" << 2 << "Ligne 2 : " + NotUtf8;
    // 0xC3 opens a two-byte sequence and the input ends before the second byte.
    QTest::newRow("UTF-8 mark, cut sequence at the end")
        << Bom + "Numéro;Mode\n1;Bloqué\nAutres numéros;Bloqu\xc3" << 3 << "Ligne 3 : " + NotUtf8;
    QTest::newRow("Windows-1252, a byte it leaves unassigned")
        << QByteArray("Num\xe9ro;Mode\r\n0123;Bloqu\x81\r\n") << 2 << "Ligne 2 : " + NotText;
    // The literal holds NULs, and a plain QByteArray(const char *) would stop at the first one.
    QTest::newRow("UTF-16 without a mark")
        << withNuls("N\0u\0m\0\xe9\0r\0o\0;\0M\0o\0d\0e\0\n\0") << 1 << "Ligne 1 : " + NotText;
    QTest::newRow("UTF-16, a byte left over")
        << utf16(QStringLiteral("Numéro;Mode\n1;Bloqué\n"), true) + "\x41" << 3
        << "Ligne 3 : " + NotText;
    // 0xD800 is the first half of a surrogate pair, but a line feed follows instead of the second
    // half.
    QTest::newRow("UTF-16, a lone surrogate on line 2")
        << utf16(QStringLiteral("Numéro;Mode\n1;Bloqu") + QChar(0xD800) + QStringLiteral("\n"),
                 true)
        << 2 << "Ligne 2 : " + NotText;
    // The literal is split after \0 because "\023" would be read as one octal escape instead of a
    // NUL followed by "23".
    QTest::newRow("NUL inside line 2") << withNuls("Numéro;Mode\n01\0"
                                                   "23;Bloqué\n")
                                       << 2 << "Ligne 2 : " + NotText;

    // UTF-8 without a mark that a fault interrupts is still UTF-8, not Windows-1252 with
    // "Ã©" in it: the fault is named with its line.
    QTest::newRow("no mark, UTF-8 cut in its last character")
        << QByteArray("Num\xc3\xa9ro;Mode\n1;Bloqu\xc3\xa9\nAutres num\xc3\xa9ros;Bloqu\xc3") << 3
        << "Ligne 3 : " + NotUtf8;
    QTest::newRow("no mark, UTF-8 then a Windows-1252 byte on line 2")
        << QByteArray("Num\xc3\xa9ro;Mode\r\n1;Bloqu\xe9\r\n") << 2 << "Ligne 2 : " + NotUtf8;
    // ED A0 80 would spell U+D800, a surrogate, which UTF-8 does not allow.
    QTest::newRow("no mark, a surrogate written as UTF-8 on line 1")
        << QByteArray("\xc3\xa9\xed\xa0\x80") << 1 << "Ligne 1 : " + NotUtf8;

    QTest::newRow("UTF-8 mark twice") << Bom + Bom + "Numéro;Mode\r\n" << 1 << DoubledMark;
    QTest::newRow("UTF-16 mark twice")
        << utf16(QChar(0xFEFF) + QStringLiteral("Numéro;Mode\n"), true) << 1 << DoubledMark;
    // After a UTF-8 mark, FF FE is not a second mark but two bytes that cannot occur in UTF-8,
    // hence NotUtf8 and not DoubledMark.
    QTest::newRow("UTF-8 mark, then a UTF-16 one")
        << Bom + "\xFF\xFENum\xc3\xa9ro" << 1 << "Ligne 1 : " + NotUtf8;
}

void TestTextDecoding::bad()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(QString, error);

    const DecodedText text = decodeText(bytes);
    // Must come before the fault is read: on failure QVERIFY leaves the function, so a missing
    // fault is not dereferenced below.
    QVERIFY(!text.ok());
    QCOMPARE(text.fault->text, noBreak(error));
    QCOMPARE(text.fault->line, line);
}

QTEST_GUILESS_MAIN(TestTextDecoding)
#include "tst_textdecoding.moc"
