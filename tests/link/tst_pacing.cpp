// The pacing check itself: synthetic traces for its rules, then senders written against
// the simulator through Qt SerialPort, some of them wrong on purpose, that it must catch.

#include "cardsim.h"
#include "pacing.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTest>
#include <chrono>
#include <cmath>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace {

// A save of 0123 in slot 1 and mode word 65535, as "K", fifteen frames, "Z", "F", "G".
QByteArray saveStream()
{
    auto frame = [](const QByteArray &digits) {
        return 'N' + digits +
               QByteArray(bloqueur::NumberLength - digits.size(), bloqueur::EmptyWireByte) + 'M';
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
    bool fromCall = false; // the pause counted from the write call, not from the bytes' leaving
    bool echo = false;     // the pause, the card's echo, the pause again
};

// One byte a write, each pause counted from the moment the byte left.
QList<Step> correctSteps(const QByteArray &stream)
{
    QList<Step> steps;
    for (char byte : stream) {
        Step step{QByteArray(1, byte)};
        step.echo = byte == 'K' || byte == 'Z' || byte == 'F' || byte == 'G';
        step.pauseMs = byte == 'K' ? 0
                       : step.echo ? 50
                                   : int(pacing::saveMinimumUs(0, quint8(byte)) / 1000);
        steps << step;
    }
    return steps;
}

// The save with one data byte followed by 2 ms instead of 13.
QList<Step> shortGapSteps(const QByteArray &stream, int byte)
{
    QList<Step> steps = correctSteps(stream);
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

// A sender's pauses must be the ones it means, wrong ones included, not whatever a busy
// machine stretches them to: real-time scheduling while it sends, when allowed. Below the
// simulator's reader.
class RealTime
{
public:
    RealTime()
    {
        ::pthread_getschedparam(::pthread_self(), &m_policy, &m_saved);
        sched_param param{};
        param.sched_priority = ::sched_get_priority_min(SCHED_FIFO);
        m_raised = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0;
        if (!m_raised)
            qInfo("sender at ordinary priority: its pauses may stretch on a busy machine");
    }
    ~RealTime()
    {
        if (m_raised)
            ::pthread_setschedparam(::pthread_self(), m_policy, &m_saved);
    }
    RealTime(const RealTime &) = delete;
    RealTime &operator=(const RealTime &) = delete;

private:
    int m_policy = SCHED_OTHER;
    sched_param m_saved{};
    bool m_raised = false;
};

// Returns the echoes that did not come as expected, empty when all did.
QByteArray send(QSerialPort &port, const QList<Step> &steps)
{
    const RealTime realTime;
    QByteArray missing;
    for (const Step &step : steps) {
        const auto called = Clock::now();
        port.write(step.bytes);
        while (port.bytesToWrite() > 0 && port.waitForBytesWritten(5000)) {
        }
        const auto left = Clock::now();
        const auto pause = std::chrono::milliseconds(step.pauseMs);
        std::this_thread::sleep_until((step.fromCall ? called : left) + pause);
        if (step.echo) {
            if (readBytes(port, 2) != step.bytes + '\r')
                missing += step.bytes;
            std::this_thread::sleep_for(pause);
        }
    }
    return missing;
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestPacing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rules_data();
    void rules();
    void senders_data();
    void senders();
};

void TestPacing::rules_data()
{
    // Data bytes (13 ms each) read at these times in ms: "t" one byte, "t*k" k bytes in one
    // read.
    QTest::addColumn<QString>("reads");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("flagged"); // a byte index the failure must name, or -1

    QTest::newRow("separate reads at the minimum") << QStringLiteral("0 13 26 39") << true << -1;
    QTest::newRow("a gap 9 ms short, made up after")
        << QStringLiteral("0 13 17 39 52") << true << -1;
    QTest::newRow("a gap of 2 ms") << QStringLiteral("0 13 15 37 50") << false << 2;
    QTest::newRow("a gap of 2 ms, its closing byte late")
        << QStringLiteral("0 13 16.5 28 50 63") << false << 2;
    QTest::newRow("every gap 2 ms short") << QStringLiteral("0 11 22 33 44") << false << -1;
    QTest::newRow("two in one read, span holds both pauses")
        << QStringLiteral("0 26*2 39") << true << -1;
    QTest::newRow("two in one read, span 10 ms short") << QStringLiteral("0 16*2 29") << true << -1;
    QTest::newRow("two in one read, span too short") << QStringLiteral("0 15*2 28") << false << 1;
    QTest::newRow("three in one read, span too short")
        << QStringLiteral("0 20 45*3 58") << false << 3;
    QTest::newRow("first read of three proves nothing") << QStringLiteral("0*3 13") << true << -1;
}

void TestPacing::rules()
{
    QFETCH(QString, reads);
    QFETCH(bool, ok);
    QFETCH(int, flagged);

    std::vector<cardsim::TraceEntry> trace;
    int read = 0;
    for (const QString &token : reads.split(QLatin1Char(' '))) {
        const QStringList parts = token.split(QLatin1Char('*'));
        const int count = parts.size() > 1 ? parts.at(1).toInt() : 1;
        ++read;
        for (int i = 0; i < count; ++i)
            trace.push_back({std::llround(parts.at(0).toDouble() * 1000), '0', read});
    }

    const pacing::Result result = pacing::check(trace, pacing::saveMinimumUs);

    QVERIFY2(result.ok() == ok, qPrintable(result.text()));
    if (flagged >= 0)
        QVERIFY2(result.flags(std::size_t(flagged)), qPrintable(result.text()));
}

void TestPacing::senders_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<int>("flagged"); // a byte index the check must fail on, or -1: must pass

    const QByteArray stream = saveStream();
    // 2 ms between the sixth and seventh positions of the eighth frame.
    const int shortAfter = frameStart(7) + 6;
    QTest::newRow("correct") << correctSteps(stream) << -1;
    QTest::newRow("two data bytes 2 ms apart")
        << shortGapSteps(stream, shortAfter) << shortAfter + 1;
    // The eighth frame's "N" and first position leave together, 63 ms after the seventh's
    // last position and "M".
    QTest::newRow("two bytes a write, paused from the call")
        << pairedSteps(stream) << frameStart(7) + 1;
}

void TestPacing::senders()
{
    QFETCH(QList<Step>, steps);
    QFETCH(int, flagged);
    cardsim::CardSimulator sim;
    sim.start();
    auto port = openPort(sim.slavePath());
    QVERIFY(port->isOpen());

    QCOMPARE(send(*port, steps), QByteArray());

    // The card took the save whatever the pauses: only the trace tells.
    QCOMPARE(sim.receivedBytes(), saveStream());
    QCOMPARE(sim.completedSaves(), 1);
    const pacing::Result result = pacing::check(sim.trace(), pacing::saveMinimumUs);
    if (flagged < 0) {
        qInfo().noquote() << result.text(); // how close a busy machine comes to the allowance
        QVERIFY2(result.ok(), qPrintable(result.text()));
    } else {
        QVERIFY2(!result.ok(), qPrintable(result.text()));
        QVERIFY2(result.flags(std::size_t(flagged)), qPrintable(result.text()));
    }
}

QTEST_GUILESS_MAIN(TestPacing)
#include "tst_pacing.moc"
