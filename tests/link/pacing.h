#pragma once

#include "cardsim.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

// Judges the pauses between bytes from the simulator's trace. A byte is stamped when the
// simulator's read() returns it: late by however long the pty and the reader took, and
// bytes that came in one read share a stamp, so their own spacing is unknown. The last
// byte of a read is late by no more than the allowance; no stamp is early. So between the
// last bytes of any two reads, the span must hold every pause in between, less the
// allowance. Two reads in a row give the single gaps and, for a read of several bytes, the
// span from the read before; longer spans catch a short gap whose closing byte was late.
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
    int covered = 0;  // judged, whether alone or within a read's span
    int measured = 0; // alone: a read of one byte, after the last byte of the read before
    std::int64_t shortestUs = std::numeric_limits<std::int64_t>::max();
    std::size_t shortestAfter = 0; // index of the byte that opens the shortest gap
    double totalUs = 0;
    [[nodiscard]] double meanUs() const { return measured > 0 ? totalUs / measured : 0; }
};

// The span from byte first to byte last fell short.
struct Violation {
    std::size_t first = 0;
    std::size_t last = 0;
};

struct Result {
    QMap<std::int64_t, Kind> kinds; // by minimum
    QList<Violation> violations;
    QStringList failures;
    [[nodiscard]] bool ok() const { return failures.isEmpty(); }
    // Whether a span that fell short takes in byte index.
    [[nodiscard]] bool flags(std::size_t index) const
    {
        return std::any_of(violations.cbegin(), violations.cend(), [index](const Violation &v) {
            return v.first < index && index <= v.last;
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
    std::vector<std::int64_t> owed(n, 0); // the pauses from byte 0 to byte i added up
    for (std::size_t i = 0; i + 1 < n; ++i) {
        minimum[i] = minimumAfter(i, trace[i].byte);
        owed[i + 1] = owed[i] + minimum[i];
    }
    // The last byte of each read.
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < n; ++i)
        if (i + 1 == n || trace[i + 1].read != trace[i].read)
            ends.push_back(i);

    std::size_t barrier = 0; // spans start at ends[barrier] or later
    for (std::size_t b = 1; b < ends.size(); ++b) {
        const std::size_t last = ends[b];
        const std::size_t previous = ends[b - 1];
        for (std::size_t i = previous; i < last; ++i)
            if (minimum[i] > 0)
                ++result.kinds[minimum[i]].covered;
        if (last == previous + 1 && minimum[previous] > 0) {
            const std::int64_t gap = trace[last].us - trace[previous].us;
            Kind &kind = result.kinds[minimum[previous]];
            ++kind.measured;
            kind.totalUs += double(gap);
            if (gap < kind.shortestUs) {
                kind.shortestUs = gap;
                kind.shortestAfter = previous;
            }
        }

        // The shortest span ending here that falls short. Spans over a short one already
        // found would only repeat it.
        std::optional<std::size_t> from;
        for (std::size_t a = b; a-- > barrier && !from;) {
            const std::size_t start = ends[a];
            if (trace[last].us - trace[start].us < owed[last] - owed[start] - allowance.gapUs)
                from = start;
        }
        if (from) {
            barrier = b;
            result.violations.append({*from, last});
            const std::size_t first = previous + 1;
            const QString bytes =
                first == last ? QStringLiteral("byte %1").arg(last)
                              : QStringLiteral("bytes %1..%2, read together,").arg(first).arg(last);
            result.failures << QStringLiteral("%1 came %2 us after byte %3; the pauses between "
                                              "add up to %4 us, %5 us allowed")
                                   .arg(bytes)
                                   .arg(trace[last].us - trace[*from].us)
                                   .arg(*from)
                                   .arg(owed[last] - owed[*from])
                                   .arg(owed[last] - owed[*from] - allowance.gapUs);
        }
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
