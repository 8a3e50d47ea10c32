/*
 * Fixes the results of the helpers for integer powers and for strings of binary digits, above all
 * at their edges: wrap-around, negative input, empty strings and positions past either end. The
 * slots ending in _data fill tables of input and expected result, and the slot of the same name
 * compares one row at a time; reverseStr has no table and checks its two cases directly.
 */
#include "tools.h"

#include <QTest>
#include <limits>

using namespace bloqueur;

class TstTools : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void power_data();
    void power();
    void intToBin_data();
    void intToBin();
    void binToInt_data();
    void binToInt();
    void binBit_data();
    void binBit();
    void reverseStr();
};

void TstTools::power_data()
{
    QTest::addColumn<qint32>("a");
    QTest::addColumn<int>("n");
    QTest::addColumn<qint32>("expected");

    QTest::newRow("n=0") << 7 << 0 << 1;
    // A negative exponent gives 1, as 0 does, and not a fraction rounded to 0.
    QTest::newRow("negative n") << 7 << -3 << 1;
    QTest::newRow("n=1") << 7 << 1 << 7;
    QTest::newRow("2^10") << 2 << 10 << 1024;
    QTest::newRow("(-2)^3") << -2 << 3 << -8;
    // 2^31 is one more than the largest qint32, so it comes out as the smallest.
    QTest::newRow("2^31 wraps to min") << 2 << 31 << std::numeric_limits<qint32>::min();
    QTest::newRow("2^32 wraps to 0") << 2 << 32 << 0;
    // 10000000000 less twice 2^32 (8589934592) leaves 1410065408.
    QTest::newRow("10^10 wraps") << 10 << 10 << 1410065408;
}

void TstTools::power()
{
    QFETCH(qint32, a);
    QFETCH(int, n);
    QFETCH(qint32, expected);
    // The namespace is needed: inside the class, power alone names this test slot. The other slots
    // qualify their calls for the same reason.
    QCOMPARE(bloqueur::power(a, n), expected);
}

void TstTools::intToBin_data()
{
    QTest::addColumn<qint32>("value");
    QTest::addColumn<bool>("pad");
    QTest::addColumn<QString>("expected");

    QTest::newRow("0 unpadded") << 0 << false << QStringLiteral("0");
    QTest::newRow("1 unpadded") << 1 << false << QStringLiteral("1");
    QTest::newRow("2 unpadded") << 2 << false << QStringLiteral("10");
    QTest::newRow("255 unpadded") << 255 << false << QStringLiteral("11111111");
    QTest::newRow("256 unpadded") << 256 << false << QStringLiteral("100000000");
    QTest::newRow("0 padded") << 0 << true << QStringLiteral("00000000");
    QTest::newRow("1 padded") << 1 << true << QStringLiteral("00000001");
    QTest::newRow("5 padded") << 5 << true << QStringLiteral("00000101");
    // 300 is 256 + 32 + 8 + 4, nine digits, and padding brings it to 16, the next multiple of 8.
    QTest::newRow("300 padded") << 300 << true << QStringLiteral("0000000100101100");
    QTest::newRow("65535 padded") << 65535 << true << QStringLiteral("1111111111111111");
    // A negative value does not give its two's complement digits: -1 leaves just "1", here padded
    // to eight, and -2 in the next row just "0".
    QTest::newRow("-1 keeps lowest bit") << -1 << true << QStringLiteral("00000001");
    QTest::newRow("-2 keeps lowest bit") << -2 << false << QStringLiteral("0");
}

void TstTools::intToBin()
{
    QFETCH(qint32, value);
    QFETCH(bool, pad);
    QFETCH(QString, expected);
    QCOMPARE(bloqueur::intToBin(value, pad), expected);
}

void TstTools::binToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("empty") << QString() << qint64(0);
    QTest::newRow("00000101") << QStringLiteral("00000101") << qint64(5);
    // Blanks at the ends take up no position; if the trailing CR and LF counted as two zeros, the
    // result would be 20.
    QTest::newRow("blanks and controls trimmed") << QStringLiteral(" \t101\r\n") << qint64(5);
    // A foreign character inside keeps its position but adds nothing: 4 + 0 + 1.
    QTest::newRow("other chars count 0") << QStringLiteral("1x1") << qint64(5);
    QTest::newRow("16 ones") << QStringLiteral("1111111111111111") << qint64(65535);
    // 2^32 does not fit in 32 bits, so this row shows that the sum is kept in 64.
    QTest::newRow("bit 32") << (QStringLiteral("1") + QString(32, QLatin1Char('0')))
                            << qint64(4294967296);
    // 2^63 - 1, the largest qint64.
    QTest::newRow("63 ones") << QString(63, QLatin1Char('1')) << qint64(9223372036854775807);
    // The leading 1 would weigh 2^63, beyond qint64, and is dropped; the 63 zeros after it leave
    // 0.
    QTest::newRow("position 64 ignored")
        << (QStringLiteral("1") + QString(63, QLatin1Char('0'))) << qint64(0);
}

void TstTools::binToInt()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    QCOMPARE(bloqueur::binToInt(text), expected);
}

void TstTools::binBit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("expected");

    // Bit 0 is the last character. "101" reads the same both ways, so these rows do not show the
    // direction; the "300 bit 8" row does.
    QTest::newRow("101 bit 0") << QStringLiteral("101") << 0 << true;
    QTest::newRow("101 bit 1") << QStringLiteral("101") << 1 << false;
    QTest::newRow("101 bit 2") << QStringLiteral("101") << 2 << true;
    QTest::newRow("101 bit 3 beyond end") << QStringLiteral("101") << 3 << false;
    // A position outside the string, on either side, reads as a clear bit.
    QTest::newRow("negative n") << QStringLiteral("101") << -1 << false;
    QTest::newRow("empty") << QString() << 0 << false;
    // 300 has its 256 bit set. Counted from the right, position 8 is that 1; counted from the left
    // it would be a 0.
    QTest::newRow("300 bit 8") << QStringLiteral("0000000100101100") << 8 << true;
    QTest::newRow("300 bit 15") << QStringLiteral("0000000100101100") << 15 << false;
}

void TstTools::binBit()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(bool, expected);
    QCOMPARE(bloqueur::binBit(text, n), expected);
}

void TstTools::reverseStr()
{
    // Seven digits that differ when read backwards, so returning the input unchanged would fail.
    QCOMPARE(bloqueur::reverseStr(QStringLiteral("0011010")), QStringLiteral("0101100"));
    QCOMPARE(bloqueur::reverseStr(QString()), QString());
}

QTEST_GUILESS_MAIN(TstTools)
#include "tst_tools.moc"
