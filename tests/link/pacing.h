#pragma once

#include "cardsim.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

// Judges the pauses between bytes from the simulator's trace. A byte is stamped when the
// simulator's read() returns it, so a stamp is late by however long the reader was held
// off, and bytes that came in one read share a stamp: their own spacing is unknown. What
// a trace can show about bytes p < f..l, where f..l came in one read and p in the one
// before, is that all of them left within the span from p's stamp to l's, so that span
// must hold every minimum from p to l.
namespace pacing {

// Minimum time in microseconds from byte index of the trace to the next; 0 when none.
using MinimumAfter = std::function<std::int64_t(std::size_t index, quint8 byte)>;

// A late stamp shortens the gap after it: a few milliseconds on a busy machine. A pause
// left out still shows. Late stamps cancel out in the mean of a kind of gap, nearly.
struct Allowance {
    std::int64_t gapUs = 10000;
    std::int64_t meanUs = 1000;
};

// The gaps that share a minimum.
struct Kind {
    int covered = 0;  // judged alone or within a read's span
    int measured = 0; // judged alone: a read of one byte after the byte that opens the gap
    std::int64_t shortestUs = std::numeric_limits<std::int64_t>::max();
    std::size_t shortestAfter = 0; // index of the byte that opens the shortest gap
    double totalUs = 0;
    [[nodiscard]] double meanUs() const { return measured > 0 ? totalUs / measured : 0; }
};

// Bytes first..last (trace indexes) whose pauses fell short.
struct Violation {
    std::size_t first = 0;
    std::size_t last = 0;
};

struct Result {
    QMap<std::int64_t, Kind> kinds; // by minimum
    QList<Violation> violations;
    QStringList failures;
    [[nodiscard]] bool ok() const { return failures.isEmpty(); }
    [[nodiscard]] bool flags(std::size_t index) const
    {
        return std::any_of(violations.cbegin(), violations.cend(), [index](const Violation &v) {
            return v.first <= index && index <= v.last;
        });
    }
    // The failures, then the figures of every kind.
    [[nodiscard]] QString text() const
    {
        QStringList lines = failures;
        for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
            const Kind &k = it.value();
            QString line = QStringLiteral("minimum %1 us: %2 gaps, %3 alone")
                               .arg(it.key())
                               .arg(k.covered)
                               .arg(k.measured);
            if (k.measured > 0)
                line += QStringLiteral(", shortest %1 us after byte %2, mean %3 us")
                            .arg(k.shortestUs)
                            .arg(k.shortestAfter)
                            .arg(k.meanUs(), 0, 'f', 1);
            lines << line;
        }
        return lines.join(QLatin1Char('\n'));
    }
};

[[nodiscard]] inline Result check(const std::vector<cardsim::TraceEntry> &trace,
                                  const MinimumAfter &minimumAfter, Allowance allowance = {})
{
    Result result;
    const std::size_t n = trace.size();
    std::vector<std::int64_t> minimum(n, 0);
    for (std::size_t i = 0; i + 1 < n; ++i)
        minimum[i] = minimumAfter(i, trace[i].byte);

    // A first read of several bytes has nothing before it to measure from.
    std::size_t first = 0;
    while (first < n && trace[first].read == trace[0].read)
        ++first;
    while (first < n) {
        std::size_t last = first;
        while (last + 1 < n && trace[last + 1].read == trace[first].read)
            ++last;
        const std::size_t previous = first - 1;
        std::int64_t required = 0;
        for (std::size_t i = previous; i < last; ++i) {
            required += minimum[i];
            if (minimum[i] > 0)
                ++result.kinds[minimum[i]].covered;
        }
        const std::int64_t span = trace[last].us - trace[previous].us;
        if (first == last && minimum[previous] > 0) {
            Kind &kind = result.kinds[minimum[previous]];
            ++kind.measured;
            kind.totalUs += double(span);
            if (span < kind.shortestUs) {
                kind.shortestUs = span;
                kind.shortestAfter = previous;
            }
        }
        if (required > 0 && span < required - allowance.gapUs) {
            result.violations.append({previous, last});
            result.failures << (first == last
                                    ? QStringLiteral("byte %1 came %2 us after byte %3; "
                                                     "minimum %4 us, %5 us allowed")
                                          .arg(last)
                                          .arg(span)
                                          .arg(previous)
                                          .arg(required)
                                          .arg(required - allowance.gapUs)
                                    : QStringLiteral("bytes %1..%2 came in one read %3 us after "
                                                     "byte %4; minimums add up to %5 us, %6 us "
                                                     "allowed")
                                          .arg(first)
                                          .arg(last)
                                          .arg(span)
                                          .arg(previous)
                                          .arg(required)
                                          .arg(required - allowance.gapUs));
        }
        first = last + 1;
    }

    for (auto it = result.kinds.cbegin(); it != result.kinds.cend(); ++it) {
        const Kind &kind = it.value();
        if (kind.measured > 0 && kind.meanUs() < double(it.key() - allowance.meanUs))
            result.failures << QStringLiteral("minimum %1 us: mean %2 us over %3 gaps, %4 us "
                                              "allowed")
                                   .arg(it.key())
                                   .arg(kind.meanUs(), 0, 'f', 1)
                                   .arg(kind.measured)
                                   .arg(it.key() - allowance.meanUs);
    }
    return result;
}

// The save's pauses: 100 ms after "N", 13 ms after a data byte (a number's position or a
// mode digit), 50 ms after "M", and 50 ms + the echo + 50 ms after "Z", "F" and "G". "K"
// and "O" wait for their echo alone.
[[nodiscard]] inline std::int64_t saveMinimumUs(std::size_t, quint8 byte)
{
    switch (byte) {
    case 'N':
    case 'Z':
    case 'F':
    case 'G':
        return 100000;
    case 'M':
        return 50000;
    case 'K':
    case 'O':
        return 0;
    default:
        return 13000;
    }
}

} // namespace pacing
