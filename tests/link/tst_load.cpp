#include "linkfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QMutex>
#include <QSerialPort>
#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using bloqueur::byteOf;
using bloqueur::CardCommand;
using bloqueur::LinkError;
using bloqueur::LinkResult;
using bloqueur::LoadStage;
using bloqueur::PortFault;
using bloqueur::Timing;

namespace {
// Distinct numbers of growing length, for slot n.
QByteArray sampleNumber(int n)
{
    // Slot 1 gives "061" (10137 cut to one digit), slot 2 "0610", slot 4 "061054". From slot 5 on
    // all five digits are there, so the length stays at 7 and the digits alone tell the slots
    // apart: slot 5 is "0610685", slot 15 "0612055".
    return QByteArray("06") + QByteArray::number(10000 + n * 137).left(std::min(12, n));
}

// The form a number has in the result of a completed load: shown("4444") is "4444" and ten dashes.
// A load that ended early is compared with wireDigits() instead, because its entries are still as
// the card sent them. The digits must not be longer than NumberLength.
QByteArray shown(const QByteArray &digits)
{
    return digits + QByteArray(bloqueur::NumberLength - digits.size(), bloqueur::EmptyPosition);
}

qint64 ms(Timing::Ms duration)
{
    return qint64(duration.count());
}

// Where Qt SerialPort may keep the lock file of an open device: "LCK.." and the device's
// path without "/dev/", each "/" as "_" (older versions: its file name alone).
QStringList lockFiles(const QString &device)
{
    QString path = device;
    if (path.startsWith(QLatin1String("/dev/")))
        path.remove(0, 5);
    // replace() changes path in place, while the second name comes from the untouched device. For
    // "/dev/pts/3" the names are "pts_3" and "3"; a path outside /dev keeps its directories, so
    // "/tmp/a/b" gives "_tmp_a_b" and "b".
    const QStringList names{path.replace(QLatin1Char('/'), QLatin1Char('_')),
                            QFileInfo(device).fileName()};
    QStringList files;
    // Four directories with two names each make eight candidates. QDir::tempPath() is often /tmp
    // again; the repeats do no harm, since the callers ask only whether one of the files exists.
    for (const QString &dir : {QStringLiteral("/var/lock"), QStringLiteral("/run/lock"),
                               QStringLiteral("/tmp"), QDir::tempPath()}) {
        for (const QString &name : names)
            files << dir + QStringLiteral("/LCK..") + name;
    }
    return files;
}

bool anyExists(const QStringList &files)
{
    return std::any_of(files.cbegin(), files.cend(),
                       [](const QString &file) { return QFileInfo::exists(file); });
}
} // namespace

class TestLoad : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadsEveryCount_data();
    void loadsEveryCount();
    void traceWhenTurnedOn();
    void numberLinesAreTrimmedAndMapped();
    void counterDisplay_data();
    void counterDisplay();
    void countAboveFifteen_data();
    void countAboveFifteen();
    void modeWordNotANumber();

    void missingEcho_data();
    void missingEcho();
    void replyWithoutMarker_data();
    void replyWithoutMarker();
    void silentAfterCountEcho();
    void numberLoopLimitCoversWholeLoop();
    void slowCardInsideLimits_data();
    void slowCardInsideLimits();

    void strayLineHoldsMailbox();
    void overlongLineIsDroppedAndNextLoadWorks();
    void floodEndsTheLoad();

    void cancel_data();
    void cancel();
    void requestWhileBusyIsIgnored_data();
    void requestWhileBusyIsIgnored();
    void notConnected();

    void lineLost_data();
    void lineLost();
    void lostBetweenExchanges();
    void inputTakenElsewhereKeepsPortOpen();
    void devices_data();
    void devices();
    void heldByAnotherProgram();
};

void TestLoad::loadsEveryCount_data()
{
    QTest::addColumn<int>("count");
    // The upper bound is included: with 15 slots this makes 16 rows, from a card that announces no
    // number line at all to a full one.
    for (int count = 0; count <= bloqueur::SlotCount; ++count)
        QTest::addRow("%d", count) << count;
}

void TestLoad::loadsEveryCount()
{
    QFETCH(int, count);
    cardsim::Options options;
    for (int n = 1; n <= count; ++n)
        options.initial.setNumber(n, sampleNumber(n));
    // 32771 is above 32767, so a mode word squeezed through a signed 16-bit type would come back
    // as -32765 and fail the comparison below.
    options.initial.modeWord = 32771;
    options.initial.counter = 12;
    LinkFixture f(options, quickPauses());
    QVERIFY(f.open());

    const LinkResult r = f.load();

    QCOMPARE(r.error, LinkError::None);
    QCOMPARE(r.exchange, bloqueur::Exchange::Load);
    QVERIFY(r.rejectedText.isEmpty());
    QCOMPARE(r.card.stage, LoadStage::Complete);
    QCOMPARE(r.card.count, count);
    // Slots count from 1, entries from 0. A slot beyond the announced count stays an empty array,
    // which is not the same as an announced slot without digits: that one is read as 14 dashes.
    for (int n = 1; n <= bloqueur::SlotCount; ++n)
        QCOMPARE(r.card.entries[n - 1], n <= count ? shown(sampleNumber(n)) : QByteArray());
    QCOMPARE(r.card.modeWord, std::optional<qint32>(32771));
    QCOMPARE(r.card.counter, QStringLiteral("12"));
    QCOMPARE(f.sim->receivedBytes(), QByteArray("?UY"));
    QCOMPARE(f.events, LoadEvents);
    // Progress is measured in bytes sent, here all 3 of 3. Tests of loads that end early expect as
    // many steps as bytes went out, still out of 3.
    QCOMPARE(f.progress, ascending(3, 3));
    QVERIFY(f.link.isConnected());
}

namespace {
// Qt calls a message handler on the thread that logs, and the link has a thread of its own, so
// lines can be added while the test reads them. Every use of traceLines takes this mutex.
QMutex traceMutex;
QStringList traceLines;
// Keeps the one category that matches exactly; messages of other categories are dropped, not
// passed on, as long as this handler is installed. It must not log anything itself.
void keepTrace(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (QLatin1String(context.category) != QLatin1String("bloqueur.link"))
        return;
    const QMutexLocker lock(&traceMutex);
    traceLines << message;
}
} // namespace

void TestLoad::traceWhenTurnedOn()
{
    cardsim::Options options;
    options.initial.setNumber(1, "4444");
    LinkFixture f(options, quickPauses());
    QVERIFY(f.open());
    const QtMessageHandler previous = qInstallMessageHandler(keepTrace);
    // Off unless turned on.
    QCOMPARE(f.load().error, LinkError::None);
    {
        // The block releases the mutex before the next load. keepTrace() takes the same mutex,
        // which is not recursive, so a load run with it held would block at its first trace line.
        const QMutexLocker lock(&traceMutex);
        QVERIFY2(traceLines.isEmpty(), qPrintable(traceLines.join(QLatin1Char('\n'))));
    }
    QLoggingCategory::setFilterRules(QStringLiteral("bloqueur.link*=true"));

    const LinkResult r = f.load();

    // The handler and the rules are put back before the result is checked, because a failing
    // QCOMPARE returns from the function at once and would leave them in force for the tests that
    // follow.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(r.error, LinkError::None);
    const QMutexLocker lock(&traceMutex);
    // The doubled backslashes below stand for one real backslash: the trace is expected to spell
    // the carriage return as \x0d and the filling as \xff. The expected texts start at "ms", so a
    // time must come before them but its value is not compared.
    const QString trace = traceLines.join(QLatin1Char('\n'));
    // Each byte sent, each byte received, the echoes taken, the end, with their times.
    for (const QString &expected :
         {QStringLiteral("ms sent ?"), QStringLiteral("ms received ?\\x0d"),
          QStringLiteral("ms echo of ? taken"), QStringLiteral("ms line taken: 4444\\xff"),
          QStringLiteral("ms sent U"), QStringLiteral("ms sent Y"),
          QStringLiteral("Load ends: None at Complete")})
        QVERIFY2(trace.contains(expected), qPrintable(expected + QStringLiteral(" in:\n") + trace));
}

void TestLoad::numberLinesAreTrimmedAndMapped()
{
    // Raw number lines as a card could send them, padded with 0xFF to 20 bytes: a space
    // before the digits, a line longer than 14, nothing but empty positions between two
    // numbers.
    cardsim::Options options;
    // Shows that the space goes before the line is cut. Of 20 bytes, 19 remain without the space,
    // and the first 14 are seven digits and seven empty positions. Cutting to 14 first and
    // trimming afterwards would leave only 13.
    options.initial.numbers[0] = " 0123456" + QByteArray(7, char(0xFF));
    options.initial.numbers[1] = "1234567890123456";
    options.initial.numbers[3] = wireDigits("555");
    // The announced count is forced to 4 so that slot 3, which has no digits, is sent as a line
    // between two numbers. It must take its place in the entries, or "555" would move up from slot
    // 4 to slot 3.
    options.faults.count = 4;
    options.faults.numberLineLength = 20;
    LinkFixture f(options, quickPauses());
    QVERIFY(f.open());

    const LinkResult r = f.load();

    QCOMPARE(r.card.stage, LoadStage::Complete);
    QCOMPARE(r.card.entries[0], QByteArray("0123456-------"));
    QCOMPARE(r.card.entries[1], QByteArray("12345678901234"));
    QCOMPARE(r.card.entries[2], QByteArray("--------------"));
    QCOMPARE(r.card.entries[3], QByteArray("555-----------"));
}

void TestLoad::counterDisplay_data()
{
    // Both 65535 and 0 are displayed as "0", so the text alone cannot tell them apart; that is
    // what counterUnset is for. The "u" on the values is needed because Qt Test checks a value's
    // type against its column, and a plain int is not a quint32.
    QTest::addColumn<quint32>("counter");
    QTest::addColumn<QString>("display");
    QTest::newRow("65535 reads as 0") << 65535u << QStringLiteral("0");
    QTest::newRow("12") << 12u << QStringLiteral("12");
    QTest::newRow("0") << 0u << QStringLiteral("0");
}

void TestLoad::counterDisplay()
{
    QFETCH(quint32, counter);
    QFETCH(QString, display);
    cardsim::Options options;
    options.initial.counter = counter;
    LinkFixture f(options, quickPauses());
    QVERIFY(f.open());
    const bloqueur::LoadedCard card = f.load().card;
    QCOMPARE(card.counter, display);
    // Only the unset value is told apart from a real 0.
    QCOMPARE(card.counterUnset, counter == 65535u);
}

void TestLoad::countAboveFifteen_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("16") << 16;
    QTest::newRow("255") << 255;
}

void TestLoad::countAboveFifteen()
{
    // Every announced line is read; the first 15 are kept.
    QFETCH(int, count);
    cardsim::Options options;
    for (int n = 1; n <= bloqueur::SlotCount; ++n)
        options.initial.setNumber(n, sampleNumber(n));
    options.initial.counter = 3;
    options.faults.count = count;
    LinkFixture f(options, quickPauses());
    QVERIFY(f.open());

    const LinkResult r = f.load();

    QCOMPARE(r.error, LinkError::None);
    // The count is reported as announced, 255 included, and is not cut down to the 15 entries that
    // are kept. Code that walks the entries must therefore not use it as its bound.
    QCOMPARE(r.card.count, count);
    for (int n = 1; n <= bloqueur::SlotCount; ++n)
        QCOMPARE(r.card.entries[n - 1], shown(sampleNumber(n)));
    QCOMPARE(r.card.counter, QStringLiteral("3"));
}

void TestLoad::modeWordNotANumber()
{
    cardsim::Options options;
    options.faults.modeText = QByteArray("abc");
    LinkFixture f(options, quickPauses());
    QVERIFY(f.open());

    const LinkResult r = f.load();

    QCOMPARE(r.error, LinkError::NotANumber);
    // The text that could not be read as a number is handed back unchanged while modeWord stays
    // without a value. The load stops there: "Y" is never sent.
    QCOMPARE(r.rejectedText, QByteArray("abc"));
    QCOMPARE(r.card.stage, LoadStage::ModeWord);
    QVERIFY(!r.card.modeWord);
    QCOMPARE(f.sim->receivedBytes(), QByteArray("?U"));
    // What to do with the port is the caller's choice.
    QCOMPARE(f.events, LoadEvents);
    QVERIFY(f.link.isConnected());
}

void TestLoad::missingEcho_data()
{
    QTest::addColumn<QByteArray>("silent");
    QTest::addColumn<bool>("realLimits");
    QTest::addColumn<LoadStage>("stage");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("? at 2000 ms") << QByteArray("?") << true << LoadStage::CountEcho
                                  << QByteArray("?");
    QTest::newRow("U") << QByteArray("U") << false << LoadStage::ModeWord << QByteArray("?U");
    QTest::newRow("Y") << QByteArray("Y") << false << LoadStage::Counter << QByteArray("?UY");
}

void TestLoad::missingEcho()
{
    QFETCH(QByteArray, silent);
    QFETCH(bool, realLimits);
    QFETCH(LoadStage, stage);
    QFETCH(QByteArray, sent);
    cardsim::Options options;
    options.initial.setNumber(1, "4444");
    options.initial.modeWord = 1;
    options.faults.noEcho = silent;
    // quickPauses() keeps the real limits, which makes a row wait as long as a user would;
    // shortLimits() is for the rows that need only the outcome. One row at the real limit is
    // enough to check its length.
    const Timing timing = realLimits ? quickPauses() : shortLimits();
    LinkFixture f(options, timing);
    QVERIFY(f.open());
    QElapsedTimer clock;
    clock.start();

    const LinkResult r = f.load();

    // A lower bound only: the clock also covers what the load did before the silent command, so
    // this shows that it did not give up too early, not that it stopped exactly at the limit.
    QVERIFY(clock.elapsed() >= ms(timing.echoLimit));
    QCOMPARE(r.error, LinkError::NoCommunication);
    QCOMPARE(r.card.stage, stage);
    QCOMPARE(f.sim->receivedBytes(), sent);
    QCOMPARE(f.progress, ascending(sent.size(), 3));
    QCOMPARE(f.events, LoadEvents);
    // What was read before the silence is kept, as it came.
    const bool numbersRead = stage > LoadStage::Count;
    // These comparisons rely on LoadStage being declared in the order a load passes through its
    // stages. Silence after "U" ends at ModeWord, past Count, so the number is there but no mode
    // word; silence after "Y" ends at Counter, so both are there.
    QCOMPARE(r.card.count, numbersRead ? 1 : 0);
    QCOMPARE(r.card.entries[0], numbersRead ? wireDigits("4444") : QByteArray());
    QCOMPARE(r.card.modeWord.has_value(), stage > LoadStage::ModeWord);
    QVERIFY(r.card.counter.isEmpty());
}

void TestLoad::replyWithoutMarker_data()
{
    // The echo comes here but the answer is never closed, so replyLimit ends the load and not
    // echoLimit. The stages are the same as for a missing echo: ModeWord covers both the echo and
    // the answer of "U", Counter both of "Y". Only "?" has a stage for its echo, CountEcho, apart
    // from the Count that follows.
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("realLimits");
    QTest::addColumn<LoadStage>("stage");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("U without V, at 10000 ms")
        << QByteArray("U") << true << LoadStage::ModeWord << QByteArray("?U");
    QTest::newRow("Y without Q") << QByteArray("Y") << false << LoadStage::Counter
                                 << QByteArray("?UY");
}

void TestLoad::replyWithoutMarker()
{
    QFETCH(QByteArray, command);
    QFETCH(bool, realLimits);
    QFETCH(LoadStage, stage);
    QFETCH(QByteArray, sent);
    cardsim::Options options;
    options.initial.setNumber(1, "4444");
    options.faults.noMarker = command;
    const Timing timing = realLimits ? quickPauses() : shortLimits();
    LinkFixture f(options, timing);
    QVERIFY(f.open());
    QElapsedTimer clock;
    clock.start();

    const LinkResult r = f.load();

    QVERIFY(clock.elapsed() >= ms(timing.replyLimit));
    QCOMPARE(r.error, LinkError::NoCommunication);
    QCOMPARE(r.card.stage, stage);
    QCOMPARE(f.sim->receivedBytes(), sent);

    // The next load with a healthy card goes through.
    f.sim->setFaults({});
    const LinkResult next = f.load();
    QCOMPARE(next.error, LinkError::None);
    QCOMPARE(next.card.entries[0], shown("4444"));
}

void TestLoad::silentAfterCountEcho()
{
    // The echo of "?" comes, the count line does not: the load gives up at its limit.
    cardsim::Options options;
    // Holds back the answers but not the echoes. It has to stay longer than countLimit, or the
    // count line would arrive in time and the load would go on.
    options.replyDelayMs = 12000;
    const Timing timing = quickPauses();
    LinkFixture f(options, timing);
    QVERIFY(f.open());
    QElapsedTimer clock;
    clock.start();

    const LinkResult r = f.load();

    QVERIFY(clock.elapsed() >= ms(timing.countLimit));
    QCOMPARE(r.error, LinkError::NoCommunication);
    QCOMPARE(r.card.stage, LoadStage::Count);
    QCOMPARE(f.sim->receivedBytes(), QByteArray("?"));
}

void TestLoad::numberLoopLimitCoversWholeLoop()
{
    // A card that drips a number line every 0.4 x the limit: each line comes in time on
    // its own, the loop as a whole does not. It must end at the limit, after two lines.
    const Timing timing = quickPauses();
    cardsim::Options options;
    for (int n = 1; n <= 5; ++n)
        options.initial.setNumber(n, sampleNumber(n));
    // Lines arrive at 0.4, 0.8, 1.2, 1.6 and 2.0 times the limit. If the limit started again with
    // each line, all five would be read and the load would move on to the mode word.
    options.faults.numberLineIntervalMs = int(ms(timing.numbersLimit) * 4 / 10);
    LinkFixture f(options, timing);
    QVERIFY(f.open());

    const LinkResult r = f.load();

    QCOMPARE(r.error, LinkError::NoCommunication);
    QCOMPARE(r.card.stage, LoadStage::NumberLines);
    QCOMPARE(r.card.entries[1], wireDigits(sampleNumber(2)));
    QVERIFY(r.card.entries[2].isEmpty());
    // Counted from the moment the card took "?", its first byte, so the echo and the pause after
    // it are included. The end must fall between 1.0 and 1.2 times the limit, where two lines have
    // been read and the third has not come.
    const qint64 sinceCommandMs = (monotonicUs(f.finishedAt) - f.sim->trace().front().us) / 1000;
    QVERIFY2(sinceCommandMs >= ms(timing.numbersLimit),
             qPrintable(QString::number(sinceCommandMs)));
    // The third line would have come at 1.2 x the limit.
    QVERIFY2(sinceCommandMs < ms(timing.numbersLimit) * 12 / 10,
             qPrintable(QString::number(sinceCommandMs)));
}

void TestLoad::slowCardInsideLimits_data()
{
    // With three echoes of 1500 ms each, a load waits 4500 ms for echoes in all. It passes because
    // the limit of 2000 ms starts afresh for each echo.
    QTest::addColumn<int>("echoDelayMs");
    QTest::addColumn<int>("answerDelayMs");
    QTest::newRow("echoes after 1500 ms of 2000") << 1500 << 0;
    // The answers come after the pause that follows each echo: collected once, whole.
    QTest::newRow("answers 300 ms after their echo") << 0 << 300;
}

void TestLoad::slowCardInsideLimits()
{
    QFETCH(int, echoDelayMs);
    QFETCH(int, answerDelayMs);
    cardsim::Options options;
    options.initial.setNumber(1, "4444");
    options.initial.modeWord = 32771;
    options.initial.counter = 12;
    options.delayMs = echoDelayMs;
    options.replyDelayMs = answerDelayMs;
    // No Timing is passed here, unlike in the other tests, so the fixture's default pauses apply.
    // The delays in the rows are meant to be set against those and not against the shortened ones.
    LinkFixture f(options);
    QVERIFY(f.open());

    const LinkResult r = f.load();

    QCOMPARE(r.error, LinkError::None);
    QCOMPARE(r.card.entries[0], shown("4444"));
    QCOMPARE(r.card.modeWord, std::optional<qint32>(32771));
    QCOMPARE(r.card.counter, QStringLiteral("12"));
}

void TestLoad::strayLineHoldsMailbox()
{
    // A line nobody asked for, after the number lines, holds the one-line mailbox: the
    // echo of "U" behind it is never taken.
    cardsim::Options options;
    options.initial.setNumber(1, "4444");
    options.initial.counter = 5;
    options.faults.strayAfter = cardsim::ByteMatch{byteOf(CardCommand::ListNumbers), 1};
    LinkFixture f(options, shortLimits());
    QVERIFY(f.open());

    const LinkResult r = f.load();
    QCOMPARE(r.error, LinkError::NoCommunication);
    QCOMPARE(r.card.stage, LoadStage::ModeWord);
    QCOMPARE(f.sim->receivedBytes(), QByteArray("?U"));

    // The stray line, the echo of "U" and its answer, left over, do not stand in for the
    // next load's lines.
    f.sim->setFaults({});
    const LinkResult next = f.load();
    QCOMPARE(next.error, LinkError::None);
    QCOMPARE(next.card.entries[0], shown("4444"));
    QCOMPARE(next.card.counter, QStringLiteral("5"));
}

void TestLoad::overlongLineIsDroppedAndNextLoadWorks()
{
    cardsim::Options options;
    options.initial.setNumber(1, "4444");
    options.faults.overlongAfter = cardsim::ByteMatch{byteOf(CardCommand::ListNumbers), 1};
    options.faults.overlongLength = 10000;
    LinkFixture f(options, shortLimits());
    QVERIFY(f.open());

    (void)f.load(); // garbled by the long line; it must end, whatever it gives
    QCOMPARE(f.events, LoadEvents);

    f.sim->setFaults({});
    const LinkResult next = f.load();
    QCOMPARE(next.error, LinkError::None);
    QCOMPARE(next.card.entries[0], shown("4444"));
}

void TestLoad::floodEndsTheLoad()
{
    // Once its number lines are out, the device sends without pause: a line that is not the
    // echo of "U" holds the mailbox, and the input fills behind it.
    cardsim::Options options;
    options.initial.setNumber(1, "4444");
    options.faults.floodAfter = cardsim::ByteMatch{byteOf(CardCommand::ListNumbers), 1};
    LinkFixture f(options, quickPauses());
    QVERIFY(f.open());

    const LinkResult r = f.load();

    QCOMPARE(r.error, LinkError::Garbled);
    // The input is found full while "U" goes out, or before. When the link's thread comes
    // late to its first wait, the whole answer and the flood behind it are already waiting
    // there: a full input is garbled input, whatever stage it meets.
    QVERIFY2(r.card.stage <= LoadStage::ModeWord, QMetaEnum::fromType<LoadStage>().valueToKey(
                                                      int(r.card.stage)));
    if (r.card.stage == LoadStage::ModeWord)
        QCOMPARE(r.card.entries[0], wireDigits("4444")); // as it came
    const QByteArray sent = f.sim->receivedBytes();
    QVERIFY2(sent == "?" || sent == "?U", sent.constData());
    QCOMPARE(f.events, LoadEvents);
    // Well before the echo limit.
    const qint64 lateMs = f.usFromLastByteToResult() / 1000;
    QVERIFY2(lateMs < 500, qPrintable(QString::number(lateMs)));
    // Still open for the next command: the flood stopped, a load on the same line runs,
    // though it may meet what the flood still had on its way.
    f.sim->setFaults({});
    const LinkError next = f.load().error;
    QVERIFY2(next == LinkError::None || next == LinkError::NoCommunication,
             bloqueur::enumName(next));
    QVERIFY(f.link.isConnected());

    // What the flood still had on its way may stand in for an echo: a fresh line loads.
    f.sim->restart();
    QVERIFY(f.open());
    QCOMPARE(f.load().error, LinkError::None);
}

void TestLoad::cancel_data()
{
    // The card falls silent once it has the byte; cancel() comes then, while the link is
    // in its wait. The limits are the real ones, so a cancel that waited for them would
    // show.
    QTest::addColumn<QByteArray>("noEcho");
    QTest::addColumn<QByteArray>("noMarker");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<LoadStage>("stage");
    QTest::newRow("echo wait of ?")
        << QByteArray("?") << QByteArray() << QByteArray("?") << LoadStage::CountEcho;
    QTest::newRow("echo wait of U")
        << QByteArray("U") << QByteArray() << QByteArray("?U") << LoadStage::ModeWord;
    QTest::newRow("answer of Y") << QByteArray() << QByteArray("Y") << QByteArray("?UY")
                                 << LoadStage::Counter;
}

void TestLoad::cancel()
{
    QFETCH(QByteArray, noEcho);
    QFETCH(QByteArray, noMarker);
    QFETCH(QByteArray, sent);
    QFETCH(LoadStage, stage);
    cardsim::Options options;
    options.initial.setNumber(1, "4444");
    options.faults.noEcho = noEcho;
    options.faults.noMarker = noMarker;
    LinkFixture f(options, quickPauses());
    QVERIFY(f.open());
    // f.load() returns only with the result, too late to cancel anything, so the link is called
    // directly. That means clearing the records left by f.open() here and collecting the end with
    // f.result().
    f.clearRecords();

    f.link.loadFromCard();
    // Waits until the card has the last expected byte, so that cancel() falls into the wait for
    // its echo or answer. Cancelled any earlier, the load could end at another stage with fewer
    // bytes sent.
    QTRY_COMPARE(f.sim->receivedBytes(), sent);
    const LinkFixture::Clock::time_point cancelledAt = LinkFixture::Clock::now();
    f.link.cancel();
    const LinkResult r = f.result();

    QCOMPARE(r.error, LinkError::Cancelled);
    QCOMPARE(r.card.stage, stage);
    QCOMPARE(f.progress, ascending(sent.size(), 3));
    QCOMPARE(f.events, LoadEvents);
    const qint64 lateMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(f.finishedAt - cancelledAt).count();
    QVERIFY2(lateMs < 500, qPrintable(QString::number(lateMs)));

    // An earlier cancel does not reach the next load.
    f.link.cancel();
    // The cancel() just before this came with no exchange running. Had the link kept it for later,
    // the load that follows would end as Cancelled.
    f.sim->setFaults({});
    QCOMPARE(f.load().error, LinkError::None);
}

void TestLoad::requestWhileBusyIsIgnored_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QByteArray>("sent");
    // One "K", fifteen frames of 16 bytes ("N", 14 empty positions, "M") and the four bytes "ZF0G"
    // make 245 bytes. The progress check below takes its number of steps from this length.
    const QByteArray saved =
        QByteArray("K") + QByteArray("N" + wireDigits("") + "M").repeated(15) + "ZF0G";
    QTest::newRow("load, then load") << "load"
                                     << "load" << QByteArray("?UY");
    QTest::newRow("load, then save") << "load"
                                     << "save" << QByteArray("?UY");
    QTest::newRow("save, then save") << "save"
                                     << "save" << saved;
    QTest::newRow("save, then load") << "save"
                                     << "load" << saved;
}

void TestLoad::requestWhileBusyIsIgnored()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QByteArray, sent);
    LinkFixture f({}, quickPauses());
    QVERIFY(f.open());
    bloqueur::SaveRequest request;
    request.numbers.fill(numberText(""));
    request.verify = false; // the save's bytes alone
    const auto start = [&](const QString &exchange) {
        if (exchange == QLatin1String("load"))
            f.link.loadFromCard();
        else
            f.link.saveToCard(request);
    };
    f.clearRecords();

    start(first);
    // No event loop runs between the two requests, so the link must count as busy by the time the
    // first call returns. If it became busy only later, the second request would be accepted as
    // well.
    QVERIFY(f.link.isBusy());
    start(second);
    const LinkResult r = f.result();

    QCOMPARE(r.error, LinkError::None);
    const QString running =
        first == QLatin1String("load") ? QStringLiteral("Loading") : QStringLiteral("Saving");
    // The result is reported before the state goes back to Idle, and a second request that had
    // been taken up would add its own events to this list.
    QCOMPARE(f.events, (QStringList{running, first, QStringLiteral("Idle")}));
    QCOMPARE(f.sim->receivedBytes(), sent);
    QCOMPARE(f.progress, ascending(sent.size(), sent.size()));
    QVERIFY(!f.link.isBusy());
    // Nothing of the second request was kept for later.
    const LinkResult next = f.load();
    QCOMPARE(next.exchange, bloqueur::Exchange::Load);
    QCOMPARE(f.events, LoadEvents);
    QCOMPARE(f.sim->receivedBytes(), QByteArray("?UY"));
}

void TestLoad::notConnected()
{
    LinkFixture f({}, quickPauses());
    // The first pass has a link that was never opened, the second one that was opened and closed
    // again. Both must refuse in the same way: a result with NotConnected, no change of state, no
    // progress, and no byte on the line.
    for (const bool openedBefore : {false, true}) {
        if (openedBefore) {
            QVERIFY(f.open());
            f.link.closeDevice();
            // Closing is finished on the link's own thread, so the new state is waited for and not
            // expected at once.
            QTRY_VERIFY(!f.link.isConnected());
        }
        // The state stays Closed: no exchange runs.
        const LinkResult load = f.load();
        QCOMPARE(load.error, LinkError::NotConnected);
        QCOMPARE(load.exchange, bloqueur::Exchange::Load);
        QCOMPARE(f.events, QStringList{QStringLiteral("load")});
        const LinkResult save = f.save({});
        QCOMPARE(save.error, LinkError::NotConnected);
        QCOMPARE(save.exchange, bloqueur::Exchange::Save);
        QCOMPARE(f.events, QStringList{QStringLiteral("save")});
        QVERIFY(f.progress.isEmpty());
        QVERIFY(f.sim->receivedBytes().isEmpty());
    }
}

void TestLoad::lineLost_data()
{
    QTest::addColumn<char>("hangUpAfterByte");     // the line closes as the card takes it
    QTest::addColumn<QByteArray>("answerHangsUp"); // or where it would answer this command
    QTest::addColumn<int>("answerDelayMs");
    QTest::addColumn<int>("pauseAfterCountEchoMs");
    QTest::addColumn<LoadStage>("stage");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("U taken") << byteOf(CardCommand::ReadModeWord) << QByteArray() << 0 << 1
                             << LoadStage::ModeWord << QByteArray("?U");
    // A pause made long enough for the line to close inside it.
    QTest::newRow("pause after the echo of ?")
        << '\0' << QByteArray("?") << 300 << 2000 << LoadStage::Count << QByteArray("?");
    QTest::newRow("count wait") << '\0' << QByteArray("?") << 300 << 1 << LoadStage::Count
                                << QByteArray("?");
    QTest::newRow("answer of U") << '\0' << QByteArray("U") << 300 << 1 << LoadStage::ModeWord
                                 << QByteArray("?U");
}

void TestLoad::lineLost()
{
    QFETCH(char, hangUpAfterByte);
    QFETCH(QByteArray, answerHangsUp);
    QFETCH(int, answerDelayMs);
    QFETCH(int, pauseAfterCountEchoMs);
    QFETCH(LoadStage, stage);
    QFETCH(QByteArray, sent);
    cardsim::Options options;
    options.initial.setNumber(1, "4444");
    if (hangUpAfterByte != '\0')
        options.faults.hangUpAfter = cardsim::ByteMatch{hangUpAfterByte, 1};
    options.faults.hangUpForAnswer = answerHangsUp;
    options.replyDelayMs = answerDelayMs;
    Timing timing = quickPauses();
    timing.afterCountEcho = Timing::Ms(pauseAfterCountEchoMs);
    LinkFixture f(options, timing);
    QVERIFY(f.open());

    const LinkResult r = f.load();

    // Makes sure that the card really closed the line, so that the checks below are about this
    // loss and not about some other failure.
    QVERIFY(f.sim->hungUp());
    QCOMPARE(r.error, LinkError::LineLost);
    QCOMPARE(r.card.stage, stage);
    QCOMPARE(f.sim->receivedBytes(), sent);
    QCOMPARE(f.progress, ascending(sent.size(), 3));
    // The result first; the line found lost then.
    QCOMPARE(f.events, (QStringList{QStringLiteral("Loading"), QStringLiteral("load"),
                                    QStringLiteral("Closed")}));
    QVERIFY(!f.link.isConnected());
    // At once: well inside the pause and every limit.
    const qint64 lateMs = f.usFromLastByteToResult() / 1000 - answerDelayMs;
    // The card's own delay has been subtracted, since the line closes only after it: a result 310
    // ms after the last byte, with a delay of 300, counts as 10 ms late. In the row with the pause
    // of 2000 ms, sleeping through the pause would exceed the 500 allowed.
    QVERIFY2(lateMs < 500, qPrintable(QString::number(lateMs)));

    // The card's new line, opened again, loads.
    f.sim->restart();
    QVERIFY(f.open());
    QCOMPARE(f.load().card.entries[0], shown("4444"));
}

void TestLoad::lostBetweenExchanges()
{
    LinkFixture f({}, quickPauses());
    QVERIFY(f.open());
    f.clearRecords();
    f.sim->stop();
    // With no exchange running, nothing is being sent that could fail, so the link has to notice
    // the loss by itself. Closed is the only event, because no request is waiting for a result.
    QTRY_COMPARE_WITH_TIMEOUT(f.events, QStringList{QStringLiteral("Closed")}, 1000);
    QVERIFY(!f.link.isConnected());
    QCOMPARE(f.load().error, LinkError::NotConnected);
}

void TestLoad::inputTakenElsewhereKeepsPortOpen()
{
    // Between exchanges the card floods the line and another reader of the same device takes
    // what it can: the link's reads that come after a notice of input often find nothing.
    // The device is there all along, and the port stays open.
    cardsim::Options options;
    options.faults.floodAfter = cardsim::ByteMatch{byteOf(CardCommand::ListNumbers), 1};
    LinkFixture f(options, shortLimits());
    QVERIFY(f.open());
    const int other = ::open(QFile::encodeName(f.sim->slavePath()).constData(),
                             O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (other < 0)
        QSKIP("the line is held exclusively: no second reader without privileges");
    QCOMPARE(f.load().error, LinkError::Garbled);

    QElapsedTimer clock;
    clock.start();
    char buffer[256];
    while (clock.elapsed() < 1500) {
        pollfd input{other, POLLIN, 0};
        if (::poll(&input, 1, 5) > 0)
            (void)::read(other, buffer, sizeof buffer);
    }
    ::close(other);

    // Whatever the link saw in that time, it has seen by the time it answers the next load.
    f.sim->setFaults({});
    const LinkError next = f.load().error;
    QVERIFY2(next == LinkError::None || next == LinkError::NoCommunication,
             bloqueur::enumName(next));
    QVERIFY(!f.events.contains(QStringLiteral("Closed")));
    QVERIFY(f.link.isConnected());

    // A hang-up is still told from that.
    f.clearRecords();
    f.sim->stop();
    QTRY_COMPARE_WITH_TIMEOUT(f.events, QStringList{QStringLiteral("Closed")}, 5000);
}

void TestLoad::devices_data()
{
    // What BLOQUEUR_<port> names: a path, or one made here.
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<PortFault>("fault"); // why it would not open
    const PortFault none = PortFault::None;
    const PortFault notSerial = PortFault::NotSerial;
    QTest::newRow("/dev/null") << "COM1"
                               << "/dev/null" << false << notSerial;
    QTest::newRow("/dev/zero") << "COM1"
                               << "/dev/zero" << false << notSerial;
    QTest::newRow("regular file") << "COM1"
                                  << "file" << false << notSerial;
    QTest::newRow("directory") << "COM1"
                               << "directory" << false << notSerial;
    QTest::newRow("FIFO") << "COM1"
                          << "fifo" << false << notSerial;
    QTest::newRow("missing") << "COM1"
                             << "missing" << false << PortFault::Missing;
    QTest::newRow("path with spaces") << "COM1"
                                      << "spaces" << true << none;
    QTest::newRow("COM4") << "COM4"
                          << "card" << true << none;
}

void TestLoad::devices()
{
    QFETCH(QString, port);
    QFETCH(QString, device);
    QFETCH(bool, opens);
    QFETCH(PortFault, fault);
    LinkFixture f({}, quickPauses());
    QString path = device;
    if (device == QLatin1String("file")) {
        path = f.dir.filePath(QStringLiteral("fichier"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("?UY\r");
    } else if (device == QLatin1String("directory")) {
        path = f.dir.filePath(QStringLiteral("dossier"));
        QVERIFY(QDir().mkdir(path));
    } else if (device == QLatin1String("fifo")) {
        path = f.dir.filePath(QStringLiteral("tube"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (device == QLatin1String("missing")) {
        path = f.dir.filePath(QStringLiteral("absent"));
    } else if (device == QLatin1String("spaces")) {
        path = f.dir.filePath(QStringLiteral("carte avec espaces"));
        QVERIFY(QFile::link(f.sim->slavePath(), path));
    } else if (device == QLatin1String("card")) {
        path = f.sim->devicePath();
    }
    qputenv(("BLOQUEUR_" + port).toLatin1().constData(), QFile::encodeName(path));
    const QStringList locks = lockFiles(path);
    QVERIFY(!anyExists(locks));

    const LinkResult r = f.openPort(port);

    if (opens) {
        QCOMPARE(r.error, LinkError::None);
        QCOMPARE(r.device, path);
        QCOMPARE(f.events, (QStringList{QStringLiteral("Idle"), QStringLiteral("open")}));
        QVERIFY(anyExists(locks)); // the lock is where it is looked for
        QCOMPARE(f.load().card.stage, LoadStage::Complete);
        f.link.closeDevice();
        QTRY_VERIFY(!f.link.isConnected());
    } else {
        QCOMPARE(r.error, LinkError::PortUnavailable);
        QCOMPARE(r.portFault, fault);
        QCOMPARE(r.device, path);
        QVERIFY(!r.systemText.isEmpty());
        // Closed it was, closed it stays.
        QCOMPARE(f.events, QStringList{QStringLiteral("open")});
        QVERIFY(!f.link.isConnected());
        QCOMPARE(f.load().error, LinkError::NotConnected);
    }
    // The link's thread closes the port just after the link reports it closed.
    QTRY_VERIFY2(!anyExists(locks), qPrintable(locks.join(QLatin1Char(' '))));
}

void TestLoad::heldByAnotherProgram()
{
    LinkFixture f({}, quickPauses());
    QSerialPort other(f.sim->devicePath());
    QVERIFY(other.open(QIODevice::ReadWrite));

    const LinkResult r = f.openPort(QStringLiteral("COM1"));
    QCOMPARE(r.error, LinkError::PortUnavailable);
    QCOMPARE(r.portFault, PortFault::InUse);
    QVERIFY2(!r.systemText.isEmpty(), "the system's words for the user");
    QVERIFY(!f.link.isConnected());

    other.close();
    QVERIFY(f.open());
    QCOMPARE(f.load().error, LinkError::None);
}

// Supplies main() with a QCoreApplication and no window system; the event loop is still there for
// the QTRY_ checks. The moc file has to be included below because the Q_OBJECT class is declared
// in a .cpp file.
QTEST_GUILESS_MAIN(TestLoad)
#include "tst_load.moc"
