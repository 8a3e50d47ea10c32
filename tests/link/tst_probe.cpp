// Looking for the card: each port gets the load's first command, and only the card's answer
// (its echo, a count line and the number lines) is taken.
#include "cardcommand.h"
#include "linkfixture.h"

#include <QFile>
#include <QSerialPort>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>
#include <vector>

using namespace bloqueur;

namespace {

// A serial device that takes every byte and never answers: a pseudo-terminal whose other
// side nobody reads.
class SilentDevice
{
public:
    explicit SilentDevice(const QString &path)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            qFatal("no pseudo-terminal");
        QFile::link(QString::fromLocal8Bit(::ptsname(m_master)), path);
    }
    ~SilentDevice() { ::close(m_master); }
    SilentDevice(const SilentDevice &) = delete;
    SilentDevice &operator=(const SilentDevice &) = delete;

    // What it has received so far.
    [[nodiscard]] QByteArray received()
    {
        char buffer[256];
        pollfd ready{m_master, POLLIN, 0};
        while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_received.append(buffer, n);
        }
        return m_received;
    }

private:
    int m_master = -1;
    QByteArray m_received;
};

// One simulated device per kind: what it is is told by how it answers "?".
std::unique_ptr<cardsim::CardSimulator> startDevice(const QString &kind, const QString &path)
{
    cardsim::Options options;
    options.linkPath = path;
    options.initial.setNumber(1, "0123456789");
    options.initial.setNumber(2, "0612345678");
    if (kind == QLatin1String("stray")) {
        // A line that is not the echo, where the echo should be.
        options.faults.noEcho = "?";
        options.faults.strayAfter = cardsim::ByteMatch{byteOf(CardCommand::ListNumbers), 1};
        options.faults.strayLine = "ERROR\r";
    } else if (kind == QLatin1String("badCount")) {
        options.faults.count = 200; // an echo, then no count a card could hold
    } else if (kind == QLatin1String("thirteen")) {
        // A count that is itself a carriage return.
        for (int n = 1; n <= 13; ++n)
            options.initial.setNumber(n, QByteArray::number(100 + n));
    }
    auto device = std::make_unique<cardsim::CardSimulator>(options);
    device->start();
    return device;
}

QString outcomes(const ProbeReport &report)
{
    QStringList names;
    for (const ProbeStep &step : report.steps)
        names << QLatin1String(probeOutcomeName(step.outcome));
    return names.join(QLatin1Char(' '));
}

} // namespace

class TestProbe : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void probe_data();
    void probe();
    void cancelled();
};

void TestProbe::probe_data()
{
    // The devices tried, in order; what each gave; the index of the one taken (-1: none).
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("found");
    QTest::newRow("the card") << QStringList{"card"} << "Card" << 0;
    QTest::newRow("a card of 13 numbers") << QStringList{"thirteen"} << "Card" << 0;
    QTest::newRow("silent") << QStringList{"silent"} << "NoAnswer" << -1;
    QTest::newRow("a line that is no echo") << QStringList{"stray"} << "NotTheCard" << -1;
    QTest::newRow("an echo, then no count") << QStringList{"badCount"} << "NotTheCard" << -1;
    QTest::newRow("held by another program") << QStringList{"locked"} << "InUse" << -1;
    QTest::newRow("missing") << QStringList{"missing"} << "Missing" << -1;
    QTest::newRow("the card after the others")
        << QStringList{"missing", "locked", "silent", "stray", "card", "card"}
        << "Missing InUse NoAnswer NotTheCard Card" << 4;
}

void TestProbe::probe()
{
    QFETCH(QStringList, devices);
    QFETCH(QString, expected);
    QFETCH(int, found);

    // The link's own fixture holds COM1; the devices tried are paths of their own.
    LinkFixture f({}, shortLimits());
    QVERIFY(f.open());
    std::vector<std::unique_ptr<cardsim::CardSimulator>> sims;
    std::unique_ptr<QSerialPort> holder;
    std::unique_ptr<SilentDevice> silent;
    QStringList paths;
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const QString path = f.dir.filePath(QStringLiteral("port%1").arg(i));
        paths << path;
        const QString kind = devices.at(i);
        if (kind == QLatin1String("silent"))
            silent = std::make_unique<SilentDevice>(path);
        const bool simulated = kind != QLatin1String("missing") && kind != QLatin1String("silent");
        sims.push_back(!simulated ? nullptr
                    : kind == QLatin1String("locked") ? startDevice(QStringLiteral("card"), path)
                                                      : startDevice(kind, path));
        if (kind == QLatin1String("locked")) {
            holder = std::make_unique<QSerialPort>(path);
            QVERIFY(holder->open(QIODevice::ReadWrite));
        }
    }

    QSignalSpy steps(&f.link, &CardLink::probing);
    QSignalSpy reports(&f.link, &CardLink::probeFinished);
    f.link.probe(paths);
    // The port in use is given up at once.
    QVERIFY(!f.link.isConnected());
    QVERIFY(reports.wait(30000));
    const auto report = reports.takeFirst().at(0).value<ProbeReport>();

    QCOMPARE(outcomes(report), expected);
    QCOMPARE(steps.size(), report.steps.size());
    for (qsizetype i = 0; i < steps.size(); ++i) {
        QCOMPARE(steps.at(i).at(0).toString(), paths.at(i));
        QCOMPARE(steps.at(i).at(1).toInt(), int(i + 1));
        QCOMPARE(steps.at(i).at(2).toInt(), int(paths.size()));
    }
    QCOMPARE(report.found, found < 0 ? QString() : paths.at(found));
    QCOMPARE(f.link.isConnected(), found >= 0);

    // Nothing but "?" reached a port; a port held by another program or after the card
    // got nothing at all.
    for (size_t i = 0; i < sims.size(); ++i) {
        if (!sims.at(i))
            continue;
        const bool asked =
            qsizetype(i) < report.steps.size() && devices.at(qsizetype(i)) != QLatin1String("locked");
        QCOMPARE(sims.at(i)->receivedBytes(), asked ? QByteArray("?") : QByteArray());
    }
    if (silent)
        QCOMPARE(silent->received(), QByteArray("?"));
    // Nothing was left on the line: the load that follows reads the card as it is.
    if (found >= 0) {
        const LinkResult r = f.load();
        QCOMPARE(r.error, LinkError::None);
        QCOMPARE(r.card.stage, LoadStage::Complete);
        QCOMPARE(r.card.count, sims.at(size_t(found))->state().count());
        QCOMPARE(r.card.entries[0], numberText(sims.at(size_t(found))->state().count() == 13 ? "101" : "0123456789").toLatin1());
    }
}

void TestProbe::cancelled()
{
    LinkFixture f({}, quickPauses()); // the card's own limit: 2 s for the echo
    const QString silentPath = f.dir.filePath(QStringLiteral("muet"));
    SilentDevice silent(silentPath);
    QSignalSpy reports(&f.link, &CardLink::probeFinished);
    f.link.probe({silentPath, f.sim->devicePath()});
    QTRY_COMPARE(silent.received(), QByteArray("?"));
    f.link.cancel();
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 1000); // well before the echo's 2 s
    const auto report = reports.takeFirst().at(0).value<ProbeReport>();
    QVERIFY(report.isCancelled());
    QVERIFY(!report.isFound());
    // Stopped at the port it was trying: the card was not asked.
    QCOMPARE(f.sim->receivedBytes(), QByteArray());
    QVERIFY(!f.link.isConnected());
}

QTEST_GUILESS_MAIN(TestProbe)
#include "tst_probe.moc"
