#pragma once

#include "cardlink.h"
#include "cardsim.h"
#include "pacing.h"

#include <QMetaEnum>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>
#include <utility>

// Names in failure messages, for every enum of the link.
namespace bloqueur {
template <typename Enum> char *enumName(Enum value)
{
    const char *name = QMetaEnum::fromType<Enum>().valueToKey(int(value));
    return qstrdup(name ? name : "(not a value)");
}
inline char *toString(LinkState state)
{
    return enumName(state);
}
inline char *toString(LinkError error)
{
    return enumName(error);
}
inline char *toString(Exchange exchange)
{
    return enumName(exchange);
}
inline char *toString(LoadStage stage)
{
    return enumName(stage);
}
inline char *toString(PortFault fault)
{
    return enumName(fault);
}
} // namespace bloqueur

using Progress = QList<std::pair<int, int>>;

// Real limits, pauses of a millisecond: for what does not depend on pacing.
inline bloqueur::Timing quickPauses()
{
    bloqueur::Timing t;
    const bloqueur::Timing::Ms pause{1};
    t.afterCountEcho = t.afterReplyEcho = t.afterFrameOpen = t.afterDataByte = t.afterCommand =
        t.afterEcho = pause;
    return t;
}

// Quick pauses and limits cut short, for the rows that run into a limit.
inline bloqueur::Timing shortLimits()
{
    bloqueur::Timing t = quickPauses();
    t.echoLimit = bloqueur::Timing::Ms(500);
    t.replyLimit = t.countLimit = t.numbersLimit = bloqueur::Timing::Ms(1000);
    return t;
}

// Fourteen wire bytes of a number: its digits, then 0xFF.
inline QByteArray wireDigits(const QByteArray &digits)
{
    return digits + QByteArray(bloqueur::NumberLength - digits.size(), bloqueur::EmptyWireByte);
}

// A number as the table holds it: its digits, then "-".
inline QString numberText(const QByteArray &digits)
{
    return QString::fromLatin1(digits).leftJustified(bloqueur::NumberLength,
                                                     QLatin1Char(bloqueur::EmptyPosition));
}

// What progress says of an exchange that sent `sent` bytes of `total`: one step per byte.
inline Progress ascending(qsizetype sent, qsizetype total)
{
    Progress steps;
    for (int i = 1; i <= sent; ++i)
        steps.append({i, int(total)});
    return steps;
}

inline std::int64_t monotonicUs(std::chrono::steady_clock::time_point t)
{
    return pacing::microseconds(t);
}

// A simulated card reached as "COM1" and a link to it, with everything the link reports
// recorded in order: each new state by its name ("Closed", "Idle", "Loading", "Saving"),
// and the end of each exchange as "open", "load" or "save"; and every byte the link wrote,
// with the instant its write returned.
class LinkFixture
{
public:
    using Clock = std::chrono::steady_clock;

    explicit LinkFixture(cardsim::Options options = {}, const bloqueur::Timing &timing = {})
        : link(timing)
    {
        link.setSendObserver(&sent);
        options.linkPath = dir.filePath(QStringLiteral("carte"));
        sim = std::make_unique<cardsim::CardSimulator>(options);
        sim->start();
        qputenv("BLOQUEUR_COM1", sim->devicePath().toLocal8Bit());
        for (const char *other : {"BLOQUEUR_COM2", "BLOQUEUR_COM3", "BLOQUEUR_COM4"})
            qunsetenv(other);

        QObject::connect(
            &link, &bloqueur::CardLink::stateChanged, &link, [this](bloqueur::LinkState state) {
                events.append(QString::fromLatin1(
                    QMetaEnum::fromType<bloqueur::LinkState>().valueToKey(int(state))));
            });
        QObject::connect(&link, &bloqueur::CardLink::progress, &link, [this](int sent, int total) {
            progress.append({sent, total});
        });
        QObject::connect(&link, &bloqueur::CardLink::finished, &link,
                         [this](const bloqueur::LinkResult &result) {
                             finishedAt = Clock::now();
                             static const QStringList names{QStringLiteral("open"),
                                                            QStringLiteral("load"),
                                                            QStringLiteral("save")};
                             events.append(names.at(int(result.exchange)));
                         });
    }

    // The next result, once the link has delivered it.
    [[nodiscard]] bloqueur::LinkResult result(int timeoutMs = 60000)
    {
        if (m_results.isEmpty() && !m_results.wait(timeoutMs)) {
            QTest::qFail("the link gave no result", __FILE__, __LINE__);
            return {};
        }
        return m_results.takeFirst().at(0).value<bloqueur::LinkResult>();
    }

    [[nodiscard]] bloqueur::LinkResult openPort(const QString &port)
    {
        link.openDevice(port);
        return result();
    }

    // Opens COM1; true when the port is open.
    [[nodiscard]] bool open()
    {
        return openPort(QStringLiteral("COM1")).isOk() && link.isConnected();
    }

    // Each runs one exchange from a clean record.
    [[nodiscard]] bloqueur::LinkResult load()
    {
        clearRecords();
        link.loadFromCard();
        return result();
    }

    [[nodiscard]] bloqueur::LinkResult save(const bloqueur::SaveRequest &request)
    {
        clearRecords();
        link.saveToCard(request);
        return result();
    }

    void clearRecords()
    {
        events.clear();
        progress.clear();
        sim->clearTrace();
        sent.clear();
    }

    // From the last byte the card received to the result, in microseconds.
    [[nodiscard]] std::int64_t usFromLastByteToResult() const
    {
        const std::vector<cardsim::TraceEntry> trace = sim->trace();
        return trace.empty() ? -1 : monotonicUs(finishedAt) - trace.back().us;
    }

    QTemporaryDir dir;
    std::unique_ptr<cardsim::CardSimulator> sim;
    pacing::SendLog sent; // outlives the link, which writes to it
    bloqueur::CardLink link;
    QStringList events;
    Progress progress;
    Clock::time_point finishedAt{};

private:
    QSignalSpy m_results{&link, &bloqueur::CardLink::finished};
};

// What a load or a save records, from the request to its end.
inline const QStringList LoadEvents{QStringLiteral("Loading"), QStringLiteral("load"),
                                    QStringLiteral("Idle")};
inline const QStringList SaveEvents{QStringLiteral("Saving"), QStringLiteral("save"),
                                    QStringLiteral("Idle")};
