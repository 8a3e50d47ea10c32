/*
 * Checks, without a card or a serial line, how bytes become values and how a save request becomes
 * a list of timed steps. On the receiving side, the framer cuts the byte stream into lines, and
 * the converters then take a count, a number entry, a reply value or a decimal from a line. On the
 * sending side, small helpers spell out the expected steps by hand, and the result of the save
 * builder is compared with them step by step. The tests share no state, so they can run in
 * whatever order.
 */
#include "cardcommand.h"
#include "frames.h"
#include "savesteps.h"

#include <QTest>

using namespace bloqueur;

// QTest keeps table cells as variants, so both types need to be known as metatypes for addColumn
// and QFETCH. The macro has to stand at global scope.
Q_DECLARE_METATYPE(bloqueur::SaveRequest)
Q_DECLARE_METATYPE(bloqueur::CardCommand)

namespace {

using Steps = QList<SaveStep>;
using Ms = Timing::Ms;

// The save's table written out: a byte and the pause after it, the echo awaited, the pause
// after the echo.
Steps send(char byte, int pauseMs)
{
    // The pause is part of the send step itself, so no Pause step follows it. The result is a
    // one-element list so that the helpers can be joined with +.
    return {{SaveStep::Kind::Send, byte, Ms(pauseMs)}};
}
Steps send(CardCommand command, int pauseMs)
{
    return send(byteOf(command), pauseMs);
}
Steps echo(CardCommand command)
{
    return {{SaveStep::Kind::AwaitEcho, byteOf(command), Ms(0)}};
}
Steps pause(int ms)
{
    // A pause has no byte to name, so the byte is 0.
    return {{SaveStep::Kind::Pause, 0, Ms(ms)}};
}
// Data bytes: each followed by 13 ms.
Steps data(const QByteArray &bytes)
{
    Steps steps;
    for (char byte : bytes)
        steps += send(byte, 13);
    return steps;
}
// "N", 100 ms, fourteen data bytes, "M", 50 ms.
Steps frame(const QByteArray &fourteen)
{
    // The step count is 1 + 14 + 1 = 16, all sends. The pauses add up to 100 + 14 * 13 + 50 = 332
    // ms, so fifteen frames take 4980 ms.
    return send(CardCommand::OpenNumber, 100) + data(fourteen) + send(CardCommand::CloseNumber, 50);
}
// "Z", "F" and "G": the letter, 50 ms, its echo, 50 ms.
Steps command(CardCommand letter)
{
    return send(letter, 50) + echo(letter) + pause(50);
}

} // namespace

namespace QTest {
// QCOMPARE prints steps through this when they differ, for example "send 0x4e 100 ms". The
// specialization must come before the first comparison of steps, and QTest releases the returned
// string with delete[], which is what qstrdup's allocation needs.
template <> char *toString(const SaveStep &step)
{
    // Indexed by the numeric value of the kind, so the names must keep the order of the
    // enumerators, and a new kind needs a name here.
    static const char *const kinds[] = {"send", "echo", "pause"};
    return qstrdup(QByteArray(kinds[int(step.kind)]) + " 0x" +
                   QByteArray::number(quint8(step.byte), 16) + " " +
                   QByteArray::number(qint64(step.pause.count())) + " ms");
}
} // namespace QTest

// The card's encodings, from tables of bytes written out by hand.
class TestFrames : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name ending in _data, and runs the test once
    // for each row that one adds.
    void commandBytes_data();
    void commandBytes();
    void lineFraming_data();
    void lineFraming();
    void countByte_data();
    void countByte();
    void numberLines_data();
    void numberLines();
    void replies_data();
    void replies();
    void decimal_data();
    void decimal();
    void saveBytes_data();
    void saveBytes();
    void saveSteps_data();
    void saveSteps();
};

void TestFrames::commandBytes_data()
{
    // Every other test names the letters; here they meet the bytes the card takes.
    QTest::addColumn<CardCommand>("command");
    QTest::addColumn<int>("byte");
    QTest::newRow("?") << CardCommand::ListNumbers << 0x3F;
    QTest::newRow("U") << CardCommand::ReadModeWord << 0x55;
    QTest::newRow("Y") << CardCommand::ReadCounter << 0x59;
    QTest::newRow("K") << CardCommand::StartSave << 0x4B;
    QTest::newRow("N") << CardCommand::OpenNumber << 0x4E;
    QTest::newRow("M") << CardCommand::CloseNumber << 0x4D;
    QTest::newRow("Z") << CardCommand::EndNumbers << 0x5A;
    QTest::newRow("F") << CardCommand::OpenModeWord << 0x46;
    QTest::newRow("G") << CardCommand::CloseModeWord << 0x47;
    // The letter is 0x4F; the digit zero would be 0x30.
    QTest::newRow("O, the letter") << CardCommand::ResetCounter << 0x4F;
    QTest::newRow("V") << CardCommand::ModeWordEnd << 0x56;
    QTest::newRow("Q") << CardCommand::CounterEnd << 0x51;
}

void TestFrames::commandBytes()
{
    QFETCH(CardCommand, command);
    QFETCH(int, byte);
    QCOMPARE(int(quint8(byteOf(command))), byte);
    QCOMPARE(bytesOf(command), QByteArray(1, char(byte)));
}

void TestFrames::lineFraming_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<qsizetype>("pending");

    QTest::newRow("echo") << QByteArray("K\r") << QList<QByteArray>{"K\r"} << qsizetype(0);
    // The carriage return alone ends a line, and it stays in the line. A line feed after it is
    // therefore left at the front of the next line, which is why reply parsing has to cope with
    // one there.
    QTest::newRow("line feed starts the next line")
        << QByteArray("12Q\r\nK\r") << QList<QByteArray>{"12Q\r", "\nK\r"} << qsizetype(0);
    QTest::newRow("0xFF is an ordinary byte")
        << QByteArray("01\xFF\xFF\r") << QList<QByteArray>{"01\xFF\xFF\r"} << qsizetype(0);
    QTest::newRow("unfinished") << QByteArray("32771") << QList<QByteArray>{} << qsizetype(5);
    // The limit of 4096 does not count the carriage return: as byte 4097 it still completes the
    // line.
    QTest::newRow("4096 bytes then a carriage return")
        << QByteArray(4096, 'A') + '\r' << QList<QByteArray>{QByteArray(4096, 'A') + '\r'}
        << qsizetype(0);
    // Byte 4097 is not a carriage return, so the whole buffer goes, that byte included. The "U"
    // that follows starts an empty buffer and its line arrives intact.
    QTest::newRow("4097 bytes are dropped")
        << QByteArray(4097, 'A') + "U\r" << QList<QByteArray>{"U\r"} << qsizetype(0);
    // The buffer is emptied twice, after 4097 and 8194 bytes, which leaves 1806 pending.
    QTest::newRow("10000 bytes") << QByteArray(10000, 'A') << QList<QByteArray>{}
                                 << qsizetype(10000 - 2 * 4097);
}

void TestFrames::lineFraming()
{
    QFETCH(QByteArray, input);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(qsizetype, pending);
    LineFramer framer;
    QList<QByteArray> got;
    for (char byte : input) {
        // Most pushes give an empty optional; a line comes out at the push of its carriage return.
        if (std::optional<QByteArray> line = framer.push(byte))
            got.append(*line);
    }
    QCOMPARE(got, lines);
    QCOMPARE(framer.pending(), pending);
}

void TestFrames::countByte_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("count");
    // The explicit length is needed: without it the constructor would stop at the zero byte and
    // give an empty array.
    QTest::newRow("0") << QByteArray("\x00\r", 2) << 0;
    QTest::newRow("5, not the digit") << QByteArray("\x05\r") << 5;
    QTest::newRow("the digit 5 is 53") << QByteArray("5\r") << 53;
    // A count of 13 is the same byte as the line end, so the framer closes the line on it. The
    // line is then one byte long, and its first byte is still the count.
    QTest::newRow("13 is the carriage return itself") << QByteArray("\r") << 13;
    // The byte has to be read as unsigned; as a signed char it would give -1.
    QTest::newRow("255") << QByteArray("\xFF\r") << 255;
}

void TestFrames::countByte()
{
    QFETCH(QByteArray, line);
    QFETCH(int, count);
    QCOMPARE(countFromLine(line), count);
}

void TestFrames::numberLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QByteArray>("shown");

    QTest::newRow("seven digits and seven 0xFF")
        << QByteArray("0123456\xFF\xFF\xFF\xFF\xFF\xFF\xFF\r")
        << QByteArray("0123456\xFF\xFF\xFF\xFF\xFF\xFF\xFF") << QByteArray("0123456-------");
    // Sixteen digits arrive, and the last two, "45", are cut off.
    QTest::newRow("longer than 14 keeps the first 14")
        << QByteArray("0123456789012345\r") << QByteArray("01234567890123")
        << QByteArray("01234567890123");
    // The space has to go before the cut to 14. The line holds 1 + 4 + 10 = 15 bytes before its
    // end; cutting first would keep the space and lose the last 0xFF, leaving an entry of 13
    // bytes.
    QTest::newRow("a space before the digits goes")
        << QByteArray(" 0123\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\r")
        << QByteArray("0123\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF")
        << QByteArray("0123----------");
    QTest::newRow("nothing but empty positions")
        << QByteArray("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\r")
        << QByteArray("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF")
        << QByteArray("--------------");
    // The entry stays two bytes long. The twelve dashes are added when it is turned into the shown
    // text.
    QTest::newRow("short line completed with dashes")
        << QByteArray("12\r") << QByteArray("12") << QByteArray("12------------");
    QTest::newRow("empty line") << QByteArray("\r") << QByteArray() << QByteArray("--------------");
    QTest::newRow("a letter inside becomes a dash")
        << QByteArray("12a4\r") << QByteArray("12a4") << QByteArray("12-4----------");
}

void TestFrames::numberLines()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, entry);
    QFETCH(QByteArray, shown);
    QCOMPARE(numberEntry(line), entry);
    // Starts from the expected entry, not from the result above, so the two conversions are
    // checked independently.
    QCOMPARE(numberTextFromEntry(entry), shown);
}

void TestFrames::replies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("counter");
    QTest::newRow("mode word") << QByteArray("12345V\r") << QByteArray("12345") << QString("12345");
    QTest::newRow("counter 12") << QByteArray("12Q\r") << QByteArray("12") << QString("12");
    QTest::newRow("counter 65535 reads 0")
        << QByteArray("65535Q\r") << QByteArray("65535") << QString("0");
    // The value loses the line feed in front as well as the marker and carriage return behind.
    QTest::newRow("line feed first") << QByteArray("\n0Q\r") << QByteArray("0") << QString("0");
    QTest::newRow("marker alone") << QByteArray("Q\r") << QByteArray() << QString();
}

void TestFrames::replies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, value);
    QFETCH(QString, counter);
    QCOMPARE(replyValue(reply), value);
    // A mode word takes this path too, and passes unchanged. 65535 is the one value in the table
    // that is shown as something else.
    QCOMPARE(counterDisplay(value), counter);
}

void TestFrames::decimal_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint32>("value");
    QTest::newRow("32771") << QByteArray("32771") << true << 32771;
    QTest::newRow("-1") << QByteArray("-1") << true << -1;
    QTest::newRow("+5") << QByteArray("+5") << true << 5;
    QTest::newRow("70000") << QByteArray("70000") << true << 70000;
    QTest::newRow("largest") << QByteArray("2147483647") << true << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so the plain negative
    // literal would have a wider type.
    QTest::newRow("smallest") << QByteArray("-2147483648") << true << qint32(-2147483647 - 1);
    // In the invalid rows the 0 is a filler that is not compared.
    QTest::newRow("one past largest") << QByteArray("2147483648") << false << 0;
    QTest::newRow("99999999999") << QByteArray("99999999999") << false << 0;
    QTest::newRow("abc") << QByteArray("abc") << false << 0;
    QTest::newRow("empty") << QByteArray() << false << 0;
    QTest::newRow("sign alone") << QByteArray("-") << false << 0;
    QTest::newRow("space inside") << QByteArray("1 2") << false << 0;
    QTest::newRow("trailing letter") << QByteArray("12x") << false << 0;
}

void TestFrames::decimal()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(qint32, value);
    if (valid)
        QCOMPARE(parseDecimal(text), std::optional<qint32>(value));
    else
        QCOMPARE(parseDecimal(text), std::nullopt);
}

void TestFrames::saveBytes_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("0123") << QStringLiteral("0123----------")
                          << QByteArray::fromHex("30313233ffffffffffffffffffff");
    // An empty slot still has a wire form of fourteen bytes, so a frame has the same length
    // whether or not it holds a number.
    QTest::newRow("empty slot") << QStringLiteral("--------------")
                                << QByteArray::fromHex("ffffffffffffffffffffffffffff");
    QTest::newRow("14 digits") << QStringLiteral("01234567890123") << QByteArray("01234567890123");
}

void TestFrames::saveBytes()
{
    QFETCH(QString, number);
    QFETCH(QByteArray, wire);
    QCOMPARE(wireNumber(number), wire);

    // These do not depend on the row and are repeated with each one. The mode word goes out as
    // plain decimal digits, with no leading zeros and no terminator.
    QCOMPARE(modeText(0), QByteArray("0"));
    QCOMPARE(modeText(65535), QByteArray("65535"));
    QCOMPARE(modeText(32771), QByteArray("32771"));
}

void TestFrames::saveSteps_data()
{
    QTest::addColumn<SaveRequest>("request");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<int>("bytes");
    const QByteArray empty = QByteArray::fromHex("ffffffffffffffffffffffffffff");

    // resetCounter keeps its default here, and the expected steps contain no "O".
    SaveRequest number;
    number.numbers.fill(QStringLiteral("--------------"));
    number.numbers[0] = QStringLiteral("0123----------");
    number.modeWord = 0;
    using C = CardCommand;
    // No pause follows "K": its echo is awaited at once, before the first number is opened.
    Steps steps = send(C::StartSave, 0) + echo(C::StartSave) +
                  frame(QByteArray::fromHex("30313233ffffffffffffffffffff"));
    // The slots without a number are sent too, so a save has fifteen frames however few numbers it
    // holds.
    for (int n = 2; n <= 15; ++n)
        steps += frame(empty);
    steps += command(C::EndNumbers) + send(C::OpenModeWord, 50) + echo(C::OpenModeWord) +
             pause(50) + data("0") + command(C::CloseModeWord);
    // One byte for "K", 15 * 16 = 240 for the frames, then "Z", "F", one digit and "G": 245 in
    // all.
    QTest::newRow("0123 in slot 1, mode 0, counter kept") << number << steps << 1 + 240 + 4;

    SaveRequest emptyTable;
    emptyTable.numbers.fill(QStringLiteral("--------------"));
    emptyTable.modeWord = 65535;
    emptyTable.resetCounter = true;
    steps = send(C::StartSave, 0) + echo(C::StartSave);
    for (int n = 1; n <= 15; ++n)
        steps += frame(empty);
    steps += command(C::EndNumbers) + send(C::OpenModeWord, 50) + echo(C::OpenModeWord) +
             pause(50) + data("65535") + command(C::CloseModeWord) + send(C::ResetCounter, 50) +
             echo(C::ResetCounter); // no pause after the echo of "O"
    // After the frames come "Z", "F", five digits, "G" and "O", which makes 9 and a total of 250.
    QTest::newRow("empty table, mode 65535, counter reset") << emptyTable << steps << 1 + 240 + 9;
}

void TestFrames::saveSteps()
{
    QFETCH(SaveRequest, request);
    QFETCH(Steps, steps);
    QFETCH(int, bytes);

    // The default Timing must match the pauses written in the helpers above, so a changed default
    // has to be changed there too. The bloqueur:: prefix is needed because this test slot hides
    // the function of the same name.
    const Steps built = bloqueur::saveSteps(request, Timing{});

    // A failed QCOMPARE leaves the function, so the loop below cannot index past the end of a
    // shorter list.
    QCOMPARE(built.size(), steps.size());
    for (qsizetype i = 0; i < steps.size(); ++i)
        QCOMPARE(built.at(i), steps.at(i));
    // Counts bytes sent, not steps: awaited echoes and pauses add nothing.
    QCOMPARE(sentBytes(built), bytes);
}

QTEST_GUILESS_MAIN(TestFrames)
#include "tst_frames.moc"
