#pragma once

#include "cardcommand.h"
#include "cardsim.h"
#include "sendobserver.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

// Judges the pauses between bytes on the sender's own clock: the instant each write of the
// sender returned. A busy machine can only make a write return later, never sooner, so a
// pause kept by the sender is never seen short; two bytes handed over in one write, or a
// write made before its pause ran out, always are.
//
// The card's own stamps (when the simulator read each byte) are a second look: a byte
// stamped before the previous write returned plus its pause left too early, whatever the
// lateness of the reader, which can only make stamps later.
namespace pacing {

inline std::int64_t microseconds(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

// One byte as the sender wrote it.
struct Sent {
    std::int64_t us = 0; // steady clock, microseconds, when the write that carried it returned
    quint8 byte = 0;
    int write = 0; // which write carried it, counted from 1: bytes of one write share it
};

// What the link writes, as it tells it: each call is one write of one byte. The link calls
// it on its own thread; the test reads it on its own.
class SendLog : public bloqueur::SendObserver
{
public:
    void byteSent(char byte, Clock::time_point returned) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_sent.push_back({microseconds(returned), quint8(byte), ++m_writes});
    }
    [[nodiscard]] std::vector<Sent> sent() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    [[nodiscard]] QByteArray bytes() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        QByteArray bytes;
        for (const Sent &s : m_sent)
            bytes.append(char(s.byte));
        return bytes;
    }
    void clear()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_sent.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Sent> m_sent;
    int m_writes = 0;
};

// Minimum time in microseconds from byte index of the stream to the next; 0 when none.
using MinimumAfter = std::function<std::int64_t(std::size_t index, quint8 byte)>;

// The gaps that share a minimum.
struct Kind {
    int measured = 0;
    std::int64_t shortestUs = std::numeric_limits<std::int64_t>::max();
    std::size_t shortestAfter = 0; // index of the byte that opens the shortest gap
    double totalUs = 0;
    [[nodiscard]] double meanUs() const { return measured > 0 ? totalUs / measured : 0; }
};

struct Result {
    QMap<std::int64_t, Kind> kinds; // by minimum
    QList<std::size_t> flagged;     // bytes that came too soon after the one before
    QStringList failures;
    [[nodiscard]] bool ok() const { return failures.isEmpty(); }
    [[nodiscard]] bool flags(std::size_t index) const { return flagged.contains(index); }
    // The failures, then the figures of every kind.
    [[nodiscard]] QString text() const
    {
        QStringList lines = failures;
        for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
            const Kind &k = it.value();
            lines << QStringLiteral("minimum %1 us: %2 gaps, shortest %3 us after byte %4, "
                                    "mean %5 us")
                         .arg(it.key())
                         .arg(k.measured)
                         .arg(k.shortestUs)
                         .arg(k.shortestAfter)
                         .arg(k.meanUs(), 0, 'f', 1);
        }
        return lines.join(QLatin1Char('\n'));
    }
};

// Each byte in a write of its own, each write at least the pause after the one before.
[[nodiscard]] inline Result check(const std::vector<Sent> &sent, const MinimumAfter &minimumAfter)
{
    Result result;
    for (std::size_t i = 1; i < sent.size(); ++i) {
        const std::int64_t minimum = minimumAfter(i - 1, sent[i - 1].byte);
        if (sent[i].write == sent[i - 1].write) {
            result.flagged << i;
            result.failures
                << QStringLiteral("bytes %1 and %2 went out in one write").arg(i - 1).arg(i);
            continue;
        }
        const std::int64_t gap = sent[i].us - sent[i - 1].us;
        if (minimum > 0) {
            Kind &kind = result.kinds[minimum];
            ++kind.measured;
            kind.totalUs += double(gap);
            if (gap < kind.shortestUs) {
                kind.shortestUs = gap;
                kind.shortestAfter = i - 1;
            }
        }
        if (gap < minimum) {
            result.flagged << i;
            result.failures << QStringLiteral("byte %1 was written %2 us after byte %3; its "
                                              "pause is %4 us")
                                   .arg(i)
                                   .arg(gap)
                                   .arg(i - 1)
                                   .arg(minimum);
        }
    }
    return result;
}

// No byte reached the card before the write of the byte before it had returned and its
// pause had run. A reader held off only stamps later, so this never fails a sender that
// kept its pauses.
[[nodiscard]] inline Result secondLook(const std::vector<Sent> &sent,
                                       const std::vector<cardsim::TraceEntry> &received,
                                       const MinimumAfter &minimumAfter)
{
    Result result;
    if (received.size() != sent.size()) {
        result.failures << QStringLiteral("the card received %1 bytes of the %2 written")
                               .arg(received.size())
                               .arg(sent.size());
        return result;
    }
    for (std::size_t i = 1; i < sent.size(); ++i) {
        const std::int64_t due = sent[i - 1].us + minimumAfter(i - 1, sent[i - 1].byte);
        if (received[i].us < due) {
            result.flagged << i;
            result.failures << QStringLiteral("byte %1 reached the card %2 us before its "
                                              "pause after byte %3 had run")
                                   .arg(i)
                                   .arg(due - received[i].us)
                                   .arg(i - 1);
        }
    }
    return result;
}

// The save's pauses: 100 ms after opening a number frame, 13 ms after a data byte (a
// number's position or a mode digit), 50 ms after closing a frame, and 50 ms + the echo +
// 50 ms after the end of the numbers and the two letters of the mode frame. The start and
// the counter's reset wait for their echo alone.
[[nodiscard]] inline std::int64_t saveMinimumUs(std::size_t, quint8 byte)
{
    using bloqueur::CardCommand;
    switch (static_cast<CardCommand>(static_cast<char>(byte))) {
    case CardCommand::OpenNumber:
    case CardCommand::EndNumbers:
    case CardCommand::OpenModeWord:
    case CardCommand::CloseModeWord:
        return 100000;
    case CardCommand::CloseNumber:
        return 50000;
    case CardCommand::StartSave:
    case CardCommand::ResetCounter:
        return 0;
    default:
        return 13000;
    }
}

} // namespace pacing
