// The pacing check itself: made-up writes for its rules, then senders written against the
// simulator through Qt SerialPort, some of them wrong on purpose, that it must catch.

#include "cardsim.h"
#include "pacing.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTest>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

using Clock = std::chrono::steady_clock;
using bloqueur::byteOf;
using bloqueur::CardCommand;

namespace {

// A save of 0123 in slot 1 and mode word 65535, as "K", fifteen frames, "Z", "F", "G".
QByteArray saveStream()
{
    auto frame = [](const QByteArray &digits) {
        return "N" + digits +
               QByteArray(bloqueur::NumberLength - digits.size(), bloqueur::EmptyWireByte) + "M";
    };
    return "K" + frame("0123") + frame("").repeated(14) + "ZF65535G";
}

// Where the stream's frame f (0..14) starts.
constexpr int frameStart(int f)
{
    return 1 + 16 * f;
}

// One write to the port and the pause after it.
struct Step {
    QByteArray bytes;
    int pauseMs = 0;
    bool fromCall = false; // the pause counted from the write call, not from its return
    bool echo = false;     // the pause, the card's echo, the pause again
};

bool isEchoed(char byte)
{
    switch (CardCommand(byte)) {
    case CardCommand::StartSave:
    case CardCommand::EndNumbers:
    case CardCommand::OpenModeWord:
    case CardCommand::CloseModeWord:
        return true;
    default:
        return false;
    }
}

// One byte a write, each pause counted from the return of its write.
QList<Step> correctSteps(const QByteArray &stream)
{
    QList<Step> steps;
    for (char byte : stream) {
        Step step{QByteArray(1, byte)};
        step.echo = isEchoed(byte);
        step.pauseMs = byte == byteOf(CardCommand::StartSave) ? 0
                       : step.echo                            ? 50
                                   : int(pacing::saveMinimumUs(0, quint8(byte)) / 1000);
        steps << step;
    }
    return steps;
}

// The save with these data bytes followed by 2 ms instead of 13.
QList<Step> shortGapSteps(const QByteArray &stream, const QList<int> &bytes)
{
    QList<Step> steps = correctSteps(stream);
    for (int byte : bytes)
        steps[byte].pauseMs = 2;
    return steps;
}

// Each frame handed over two bytes a write, with both pauses slept from the call: the two
// bytes leave together and the first one's pause is spent after the second.
QList<Step> pairedSteps(const QByteArray &stream)
{
    QList<Step> steps = correctSteps(stream);
    QList<Step> paired;
    for (int i = 0; i < steps.size(); ++i) {
        if (i >= frameStart(0) && i < frameStart(15)) { // sixteen bytes a frame
            paired << Step{steps[i].bytes + steps[i + 1].bytes,
                           steps[i].pauseMs + steps[i + 1].pauseMs, true};
            ++i;
        } else {
            paired << steps[i];
        }
    }
    return paired;
}

std::unique_ptr<QSerialPort> openPort(const QString &path)
{
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(path);
    port->setBaudRate(QSerialPort::Baud9600);
    if (!port->open(QIODevice::ReadWrite))
        qWarning() << "cannot open" << path << port->errorString();
    return port;
}

QByteArray readBytes(QSerialPort &port, qsizetype n)
{
    QElapsedTimer timer;
    timer.start();
    while (port.bytesAvailable() < n && timer.elapsed() < 5000)
        port.waitForReadyRead(100);
    return port.read(n);
}

// Writes the steps and records each byte as the sender's clock saw its write return.
// Returns the echoes that did not come as expected, empty when all did.
QByteArray send(QSerialPort &port, const QList<Step> &steps, std::vector<pacing::Sent> &sent)
{
    QByteArray missing;
    int write = 0;
    for (const Step &step : steps) {
        const auto called = Clock::now();
        port.write(step.bytes);
        while (port.bytesToWrite() > 0 && port.waitForBytesWritten(5000)) {
        }
        const auto returned = Clock::now();
        ++write;
        for (char byte : step.bytes)
            sent.push_back({pacing::microseconds(returned), quint8(byte), write});
        const auto pause = std::chrono::milliseconds(step.pauseMs);
        std::this_thread::sleep_until((step.fromCall ? called : returned) + pause);
        if (step.echo) {
            if (readBytes(port, 2) != step.bytes + '\r')
                missing += step.bytes;
            std::this_thread::sleep_for(pause);
        }
    }
    return missing;
}

// Writes made at these times in ms: "t" one byte, "t*k" k bytes in one write.
std::vector<pacing::Sent> writesAt(const QString &writes)
{
    std::vector<pacing::Sent> sent;
    int write = 0;
    for (const QString &token : writes.split(QLatin1Char(' '))) {
        const QStringList parts = token.split(QLatin1Char('*'));
        const int count = parts.size() > 1 ? parts.at(1).toInt() : 1;
        ++write;
        for (int i = 0; i < count; ++i)
            sent.push_back({std::llround(parts.at(0).toDouble() * 1000), '0', write});
    }
    return sent;
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestPacing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rules_data();
    void rules();
    void secondLook_data();
    void secondLook();
    void senders_data();
    void senders();
};

void TestPacing::rules_data()
{
    // Data bytes, 13 ms each.
    QTest::addColumn<QString>("writes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("flagged"); // a byte index the failure must name, or -1

    QTest::newRow("separate writes at the minimum") << QStringLiteral("0 13 26 39") << true << -1;
    QTest::newRow("writes late, by any amount") << QStringLiteral("0 13 45 58 300") << true << -1;
    QTest::newRow("a gap of 2 ms") << QStringLiteral("0 13 15 37 50") << false << 2;
    QTest::newRow("a gap 9 ms short, made up after")
        << QStringLiteral("0 13 17 39 52") << false << 2;
    QTest::newRow("a gap 1 us short") << QStringLiteral("0 13 25.999 39") << false << 2;
    QTest::newRow("every gap 2 ms short") << QStringLiteral("0 11 22 33 44") << false << 1;
    QTest::newRow("two in one write, span holds both pauses")
        << QStringLiteral("0 26*2 39") << false << 2;
    QTest::newRow("three in the first write") << QStringLiteral("0*3 13") << false << 1;
}

void TestPacing::rules()
{
    QFETCH(QString, writes);
    QFETCH(bool, ok);
    QFETCH(int, flagged);

    const pacing::Result result = pacing::check(writesAt(writes), pacing::saveMinimumUs);

    QVERIFY2(result.ok() == ok, qPrintable(result.text()));
    if (flagged >= 0)
        QVERIFY2(result.flags(std::size_t(flagged)), qPrintable(result.text()));
}

void TestPacing::secondLook_data()
{
    // Data bytes, 13 ms each, written and read at these times in ms.
    QTest::addColumn<QString>("writes");
    QTest::addColumn<QString>("reads");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("flagged");

    QTest::newRow("read at once") << QStringLiteral("0 13 26") << QStringLiteral("0 13 26") << true
                                  << -1;
    QTest::newRow("read late, two together")
        << QStringLiteral("0 13 26") << QStringLiteral("0.2 40 40") << true << -1;
    // Each write called as its pause ran out and returning half a millisecond later.
    QTest::newRow("read before the write that carried it returned")
        << QStringLiteral("0 13.5 27") << QStringLiteral("0 13.2 26.6") << true << -1;
    QTest::newRow("read before the pause had run")
        << QStringLiteral("0 13 26") << QStringLiteral("0 5 26") << false << 1;
    QTest::newRow("a byte missing")
        << QStringLiteral("0 13 26") << QStringLiteral("0 13") << false << -1;
}

void TestPacing::secondLook()
{
    QFETCH(QString, writes);
    QFETCH(QString, reads);
    QFETCH(bool, ok);
    QFETCH(int, flagged);
    const std::vector<pacing::Sent> sent = writesAt(writes);
    std::vector<cardsim::TraceEntry> received;
    int read = 0;
    for (const QString &token : reads.split(QLatin1Char(' ')))
        received.push_back({std::llround(token.toDouble() * 1000), '0', ++read});

    const pacing::Result result = pacing::secondLook(sent, received, pacing::saveMinimumUs);

    QVERIFY2(result.ok() == ok, qPrintable(result.text()));
    if (flagged >= 0)
        QVERIFY2(result.flags(std::size_t(flagged)), qPrintable(result.text()));
}

void TestPacing::senders_data()
{
    QTest::addColumn<QList<Step>>("steps");
    // The bytes the check may flag, at least one of them; none: it must pass.
    QTest::addColumn<QList<int>>("flagged");

    const QByteArray stream = saveStream();
    // 2 ms between the sixth and seventh positions of every frame: each gap is short unless
    // the machine held the sender off for the rest of the pause, and not all fifteen are.
    QList<int> shortAfter;
    for (int f = 0; f < 15; ++f)
        shortAfter << frameStart(f) + 6;
    QList<int> shortened;
    for (int byte : shortAfter)
        shortened << byte + 1;
    QTest::newRow("correct") << correctSteps(stream) << QList<int>{};
    QTest::newRow("two data bytes 2 ms apart") << shortGapSteps(stream, shortAfter) << shortened;
    // Every frame's "N" and first position leave together, and so on along the frame; a
    // pause counted from the call may come out short as well.
    QList<int> paired;
    for (int i = frameStart(0) + 1; i < frameStart(15); ++i)
        paired << i;
    QTest::newRow("two bytes a write, paused from the call") << pairedSteps(stream) << paired;
}

void TestPacing::senders()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QList<int>, flagged);
    cardsim::CardSimulator sim;
    sim.start();
    auto port = openPort(sim.slavePath());
    QVERIFY(port->isOpen());

    std::vector<pacing::Sent> sent;
    QCOMPARE(send(*port, steps, sent), QByteArray());

    // The card took the save whatever the pauses: only the times tell.
    QCOMPARE(sim.receivedBytes(), saveStream());
    QCOMPARE(sim.completedSaves(), 1);
    const pacing::Result result = pacing::check(sent, pacing::saveMinimumUs);
    if (flagged.isEmpty()) {
        qInfo().noquote() << result.text();
        QVERIFY2(result.ok(), qPrintable(result.text()));
        const pacing::Result received =
            pacing::secondLook(sent, sim.trace(), pacing::saveMinimumUs);
        QVERIFY2(received.ok(), qPrintable(received.text()));
    } else {
        QVERIFY2(!result.ok(), qPrintable(result.text()));
        for (std::size_t byte : result.flagged)
            QVERIFY2(flagged.contains(int(byte)), qPrintable(result.text()));
    }
}

QTEST_GUILESS_MAIN(TestPacing)
#include "tst_pacing.moc"
