#include "linkfixture.h"
#include "pacing.h"
#include "resident.h"

#include <QElapsedTimer>
#include <QFile>

using bloqueur::byteOf;
using bloqueur::CardCommand;
using bloqueur::LinkError;
using bloqueur::LinkResult;
using bloqueur::SaveRequest;

Q_DECLARE_METATYPE(cardsim::Faults)
Q_DECLARE_METATYPE(bloqueur::SaveRequest)

namespace {

// Frames written out by hand: "N", fourteen positions, "M".
const QByteArray EmptyFrame = QByteArray::fromHex("4e"
                                                  "ffffffffffffffffffffffffffff"
                                                  "4d");
const QByteArray Frame0123 = QByteArray::fromHex("4e"
                                                 "30313233"
                                                 "ffffffffffffffffffff"
                                                 "4d");
const QByteArray Frame4567 = QByteArray::fromHex("4e"
                                                 "34353637"
                                                 "ffffffffffffffffffff"
                                                 "4d");

// Without the read-back, so that the stream is the save's alone; readBack has its own rows.
SaveRequest emptyRequest()
{
    SaveRequest request;
    request.numbers.fill(numberText(""));
    request.verify = false;
    return request;
}

// 0123 and 4567 in slots 1 and 2, slot 2 blocked, other numbers allowed, counter reset;
// and its bytes.
SaveRequest mixedRequest()
{
    SaveRequest request = emptyRequest();
    request.numbers[0] = numberText("0123");
    request.numbers[1] = numberText("4567");
    request.modeWord = 65533;
    request.resetCounter = true;
    return request;
}
const QByteArray MixedStream =
    QByteArray("K") + Frame0123 + Frame4567 + EmptyFrame.repeated(13) + QByteArray("ZF65533GO");

// The letters of a save that the card echoes.
const QList<CardCommand> EchoedInSave{CardCommand::StartSave, CardCommand::EndNumbers,
                                      CardCommand::OpenModeWord, CardCommand::CloseModeWord,
                                      CardCommand::ResetCounter};

// The stream up to and with the given occurrence (1 = first) of byte.
QByteArray upTo(const QByteArray &stream, char byte, int occurrence)
{
    qsizetype at = -1;
    for (int i = 0; i < occurrence; ++i)
        at = stream.indexOf(byte, at + 1);
    return stream.left(at + 1);
}

// The stream up to the first letter from position from on that the card echoes.
QByteArray upToEcho(const QByteArray &stream, qsizetype from)
{
    for (qsizetype at = from; at < stream.size(); ++at) {
        if (EchoedInSave.contains(CardCommand(stream.at(at))))
            return stream.left(at + 1);
    }
    return stream;
}
} // namespace

class TestSave : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void byteStreamAndPacing_data();
    void byteStreamAndPacing();
    void echoTextRule_data();
    void echoTextRule();
    void missingEcho_data();
    void missingEcho();
    void strayLineDuringFrames();
    void hangUpAtEachStage_data();
    void hangUpAtEachStage();
    void cancelLeavesSaveRunning();
    void floodEndsTheSave();
    void readBack_data();
    void readBack();
};

void TestSave::byteStreamAndPacing_data()
{
    QTest::addColumn<bool>("withNumber");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty table, mode 65535, counter reset")
        << false << QByteArray("K") + EmptyFrame.repeated(15) + QByteArray("ZF65535GO");
    QTest::newRow("0123 in slot 1, mode 0, counter kept")
        << true << QByteArray("K") + Frame0123 + EmptyFrame.repeated(14) + QByteArray("ZF0G");
}

void TestSave::byteStreamAndPacing()
{
    QFETCH(bool, withNumber);
    QFETCH(QByteArray, expected);
    cardsim::Options options;
    options.initial.counter = 7;
    LinkFixture f(options);
    QVERIFY(f.open());
    SaveRequest request = emptyRequest();
    if (withNumber) {
        request.numbers[0] = numberText("0123");
        request.modeWord = 0;
    } else {
        request.modeWord = 65535;
        request.resetCounter = true;
    }

    const LinkResult r = f.save(request);

    QCOMPARE(r.error, LinkError::None);
    QCOMPARE(r.exchange, bloqueur::Exchange::Save);
    QCOMPARE(f.sim->receivedBytes(), expected);
    QCOMPARE(f.sent.bytes(), expected);
    QCOMPARE(f.events, SaveEvents);
    QCOMPARE(f.progress, ascending(expected.size(), expected.size()));
    QCOMPARE(f.sim->completedSaves(), 1);
    const cardsim::CardState state = f.sim->state();
    QCOMPARE(state.numbers[0], wireDigits(withNumber ? "0123" : ""));
    QCOMPARE(state.modeWord, withNumber ? quint16(0) : quint16(65535));
    QCOMPARE(state.counter, withNumber ? 7u : 0u);

    // Each of the fourteen positions of a frame and each mode digit is a data byte.
    const std::vector<pacing::Sent> sent = f.sent.sent();
    const pacing::Result paced = pacing::check(sent, pacing::saveMinimumUs);
    QCOMPARE(paced.kinds.value(13000).measured, 15 * 14 + (withNumber ? 1 : 5));
    QVERIFY2(paced.ok(), qPrintable(paced.text()));
    const pacing::Result received = pacing::secondLook(sent, f.sim->trace(), pacing::saveMinimumUs);
    QVERIFY2(received.ok(), qPrintable(received.text()));
}

void TestSave::echoTextRule_data()
{
    // The card's answer to "K" in place of its echo.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("matches");
    QTest::newRow("line feed, K, carriage return") << QByteArray("\nK\r") << true;
    QTest::newRow("spaces and tab around") << QByteArray(" \tK \r") << true;
    QTest::newRow("lower case") << QByteArray("k\r") << false;
    QTest::newRow("0xFF stays") << QByteArray("K\xFF\r") << false;
}

void TestSave::echoTextRule()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, matches);
    cardsim::Options options;
    options.faults.noEcho = "K";
    options.faults.strayAfter = cardsim::ByteMatch{byteOf(CardCommand::StartSave), 1};
    options.faults.strayLine = line;
    LinkFixture f(options, shortLimits());
    QVERIFY(f.open());

    const LinkResult r = f.save(mixedRequest());

    QCOMPARE(r.error, matches ? LinkError::None : LinkError::NoCommunication);
    QCOMPARE(f.sim->receivedBytes(), matches ? MixedStream : QByteArray("K"));
}

void TestSave::missingEcho_data()
{
    QTest::addColumn<char>("letter");
    for (const CardCommand command : EchoedInSave)
        QTest::addRow("%c", byteOf(command)) << byteOf(command);
}

void TestSave::missingEcho()
{
    QFETCH(char, letter);
    cardsim::Options options;
    options.faults.noEcho = QByteArray(1, letter);
    const bloqueur::Timing timing = shortLimits();
    LinkFixture f(options, timing);
    QVERIFY(f.open());
    QElapsedTimer clock;
    clock.start();

    const LinkResult r = f.save(mixedRequest());

    QVERIFY(clock.elapsed() >= timing.echoLimit.count());
    QCOMPARE(r.error, LinkError::NoCommunication);
    // Nothing after the silent letter.
    const QByteArray sent = upTo(MixedStream, letter, 1);
    QCOMPARE(f.sim->receivedBytes(), sent);
    QCOMPARE(f.progress, ascending(sent.size(), MixedStream.size()));
    QCOMPARE(f.events, SaveEvents);
    QVERIFY(f.link.isConnected());

    // The next save to a healthy card completes.
    f.sim->setFaults({});
    QCOMPARE(f.save(mixedRequest()).error, LinkError::None);
    QCOMPARE(f.sim->receivedBytes(), MixedStream);
}

void TestSave::strayLineDuringFrames()
{
    // A line from the card between the echoes of "K" and "Z" holds the one-line mailbox:
    // the echo of "Z" is never taken.
    cardsim::Options options;
    options.faults.strayAfter = cardsim::ByteMatch{byteOf(CardCommand::OpenNumber), 3};
    LinkFixture f(options, shortLimits());
    QVERIFY(f.open());

    const LinkResult r = f.save(mixedRequest());

    QCOMPARE(r.error, LinkError::NoCommunication);
    QCOMPARE(f.sim->receivedBytes(), upTo(MixedStream, byteOf(CardCommand::EndNumbers), 1));
    QCOMPARE(f.sim->completedSaves(), 0);

    f.sim->setFaults({});
    QCOMPARE(f.save(mixedRequest()).error, LinkError::None);
    QCOMPARE(f.sim->completedSaves(), 1);
}

void TestSave::hangUpAtEachStage_data()
{
    // The line closes as the card takes this byte; mode digits "65533" follow the frames'
    // 0123 and 4567.
    QTest::addColumn<char>("byte");
    QTest::addColumn<int>("occurrence");
    QTest::newRow("after K") << byteOf(CardCommand::StartSave) << 1;
    QTest::newRow("in the frames") << byteOf(CardCommand::OpenNumber) << 2;
    QTest::newRow("after Z") << byteOf(CardCommand::EndNumbers) << 1;
    QTest::newRow("after F") << byteOf(CardCommand::OpenModeWord) << 1;
    QTest::newRow("in the mode digits") << '5' << 2;
    QTest::newRow("after G") << byteOf(CardCommand::CloseModeWord) << 1;
    QTest::newRow("after O") << byteOf(CardCommand::ResetCounter) << 1;
}

void TestSave::hangUpAtEachStage()
{
    QFETCH(char, byte);
    QFETCH(int, occurrence);
    cardsim::Options options;
    options.faults.hangUpAfter = cardsim::ByteMatch{byte, occurrence};
    LinkFixture f(options, quickPauses());
    QVERIFY(f.open());

    const LinkResult r = f.save(mixedRequest());

    QVERIFY(f.sim->hungUp());
    QCOMPARE(r.error, LinkError::LineLost);
    const QByteArray sent = upTo(MixedStream, byte, occurrence);
    QCOMPARE(f.sim->receivedBytes(), sent);
    // Bytes that need no echo may have been written after it, while the card's reader was
    // held off, before the system told the program that the line was gone; an echo it
    // waits for never comes, so the save stops there at the latest.
    const QByteArray written = f.sent.bytes();
    QVERIFY2(written.startsWith(sent), written.constData());
    QVERIFY2(written.size() <= upToEcho(MixedStream, sent.size() - 1).size(), written.constData());
    QCOMPARE(f.progress, ascending(written.size(), MixedStream.size()));
    // The result first; the line found lost then.
    QCOMPARE(f.events, (QStringList{QStringLiteral("Saving"), QStringLiteral("save"),
                                    QStringLiteral("Closed")}));
    QVERIFY(!f.link.isConnected());
    // At once, well inside the echo limit.
    const qint64 lateMs = f.usFromLastByteToResult() / 1000;
    QVERIFY2(lateMs < 500, qPrintable(QString::number(lateMs)));

    // The card's new line, opened again, takes a whole save.
    f.sim->restart();
    QVERIFY(f.open());
    const int completed = f.sim->completedSaves(); // a save is complete at "G" already
    QCOMPARE(f.save(mixedRequest()).error, LinkError::None);
    QCOMPARE(f.sim->completedSaves(), completed + 1);
}

void TestSave::cancelLeavesSaveRunning()
{
    LinkFixture f({}, quickPauses());
    QVERIFY(f.open());
    QObject::connect(&f.link, &bloqueur::CardLink::progress, &f.link, [&f](int sent, int) {
        if (sent == 1)
            f.link.cancel();
    });

    const LinkResult r = f.save(mixedRequest());

    QCOMPARE(r.error, LinkError::None);
    QCOMPARE(f.sim->receivedBytes(), MixedStream);
    QCOMPARE(f.sim->completedSaves(), 1);
}

void TestSave::floodEndsTheSave()
{
    // A device that sends without pause once it has echoed "K": a pseudo-terminal or a USB
    // device does not care for the baud rate.
    cardsim::Options options;
    options.faults.floodAfter = cardsim::ByteMatch{byteOf(CardCommand::StartSave), 1};
    LinkFixture f(options);
    QVERIFY(f.open());
    const qint64 before = residentKiB();

    const LinkResult r = f.save(mixedRequest());

    const qint64 after = residentKiB();
    qInfo("resident memory before and after the save: %lld KiB, %lld KiB", before, after);
    QCOMPARE(r.error, LinkError::Garbled);
    // The input fills within the first frame's opening pause, if not before the "N".
    const QByteArray sent = f.sim->receivedBytes();
    QVERIFY2(sent == "K" || sent == "KN", sent.constData());
    QVERIFY2(after - before < 20 * 1024, qPrintable(QString::number(after - before)));
    QVERIFY(f.link.isConnected());
    // Still open for the next command, once the link has seen to the notices of input that
    // the save's own waits had already read: the flood stopped, a load on the same line
    // runs. It may meet what the flood still had on its way.
    f.sim->setFaults({});
    const LinkError next = f.load().error;
    QVERIFY2(next == LinkError::None || next == LinkError::NoCommunication,
             bloqueur::enumName(next));
    QVERIFY(f.link.isConnected());

    // What the flood still had on its way may stand in for an echo: a fresh line saves.
    f.sim->restart();
    QVERIFY(f.open());
    QCOMPARE(f.save(mixedRequest()).error, LinkError::None);
    QCOMPARE(f.sim->receivedBytes(), MixedStream);
}

void TestSave::readBack_data()
{
    // After its last echo the save reads the card with the load's dialogue and compares.
    QTest::addColumn<cardsim::Faults>("faults");
    QTest::addColumn<SaveRequest>("request");
    QTest::addColumn<QByteArray>("stream");   // the save's own bytes
    QTest::addColumn<QByteArray>("readBack"); // what the card receives after the save
    QTest::addColumn<LinkError>("error");
    QTest::addColumn<QList<int>>("slots");
    QTest::addColumn<bool>("modes");
    QTest::addColumn<bool>("counter");
    const SaveRequest mixed = mixedRequest();
    const QList<int> none;
    cardsim::Faults changed;
    changed.corruptSavedSlot = 2;
    cardsim::Faults kept;
    kept.keepOldList = true;
    cardsim::Faults silent;
    silent.noEcho = "?";
    QTest::newRow("card holds what was sent")
        << cardsim::Faults{} << mixed << MixedStream << QByteArray("?UY") << LinkError::None << none
        << false << false;
    QTest::newRow("a byte changed on the way")
        << changed << mixed << MixedStream << QByteArray("?UY") << LinkError::NotStored
        << QList<int>{2} << false << false;
    QTest::newRow("card kept its old list")
        << kept << mixed << MixedStream << QByteArray("?UY") << LinkError::NotStored
        << QList<int>{1, 2} << true << false;
    QTest::newRow("no answer to the read-back")
        << silent << mixed << MixedStream << QByteArray("?") << LinkError::NoCommunication << none
        << false << false;

    // 0123456789, an empty slot, 0498765432.
    SaveRequest gap = mixed;
    gap.numbers[0] = numberText("0123456789");
    gap.numbers[1] = numberText("");
    gap.numbers[2] = numberText("0498765432");
    const QByteArray gapStream = QByteArray("K") +
                                 QByteArray::fromHex("4e"
                                                     "30313233343536373839ffffffff"
                                                     "4d") +
                                 EmptyFrame +
                                 QByteArray::fromHex("4e"
                                                     "30343938373635343332ffffffff"
                                                     "4d") +
                                 EmptyFrame.repeated(12) + QByteArray("ZF65533GO");
    cardsim::Faults thirdWrong;
    thirdWrong.corruptSavedSlot = 3;
    cardsim::Faults listsOne; // a card that would list up to its first empty slot
    listsOne.count = 1;
    QTest::newRow("gap listed by the card")
        << cardsim::Faults{} << gap << gapStream << QByteArray("?UY") << LinkError::None << none
        << false << false;
    QTest::newRow("gap listed, the number after it stored wrong")
        << thirdWrong << gap << gapStream << QByteArray("?UY") << LinkError::NotStored
        << QList<int>{3} << false << false;
    // Not listed, the number past the gap cannot be shown to be on the card.
    QTest::newRow("gap, the number after it not listed")
        << listsOne << gap << gapStream << QByteArray("?UY") << LinkError::NotStored
        << QList<int>{3} << false << false;

    cardsim::Faults keepsCounter;
    keepsCounter.ignoreReset = true;
    QTest::newRow("reset echoed, counter kept")
        << keepsCounter << mixed << MixedStream << QByteArray("?UY") << LinkError::NotStored << none
        << false << true;

    // "-1" is read as a load reads it: slot 1 Authorised, nothing else.
    cardsim::Faults minusOne;
    minusOne.modeText = "-1";
    SaveRequest slotOneOnly = mixed;
    slotOneOnly.modeWord = 1;
    QTest::newRow("mode answer -1 after 1")
        << minusOne << slotOneOnly
        << upTo(MixedStream, byteOf(CardCommand::OpenModeWord), 1) + "1GO" << QByteArray("?UY")
        << LinkError::None << none << false << false;
    QTest::newRow("mode answer -1 after 65533")
        << minusOne << mixed << MixedStream << QByteArray("?UY") << LinkError::NotStored << none
        << true << false;
}

void TestSave::readBack()
{
    QFETCH(cardsim::Faults, faults);
    QFETCH(SaveRequest, request);
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, readBack);
    QFETCH(LinkError, error);
    QFETCH(QList<int>, slots);
    QFETCH(bool, modes);
    QFETCH(bool, counter);
    cardsim::Options options;
    options.initial.counter = 7;
    options.faults = faults;
    LinkFixture f(options, shortLimits());
    QVERIFY(f.open());
    request.verify = true;

    const LinkResult r = f.save(request);

    QCOMPARE(r.error, error);
    QCOMPARE(r.mismatch.slots, slots);
    QCOMPARE(r.mismatch.modes, modes);
    QCOMPARE(r.mismatch.counter, counter);
    QCOMPARE(f.sim->receivedBytes(), stream + readBack);
    // The read-back's commands count in the save's progress.
    QCOMPARE(f.progress, ascending(stream.size() + readBack.size(), stream.size() + 3));
}

QTEST_GUILESS_MAIN(TestSave)
#include "tst_save.moc"
