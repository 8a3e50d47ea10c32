/*
 * Plays one card load from raw fuzz bytes: a LineFramer cuts them into lines, and one index, next,
 * walks those lines through the count, the numbers and the two replies. Each stage starts where
 * the previous one stopped, so their order matters. Results are held against a second, simpler
 * calculation or against properties such as length and prefix. The kept entries are turned into
 * number texts at the end and put through the conversion used for saving. A mismatch aborts
 * through FUZZ_CHECK; short input just ends the walk early.
 */
#include "cardcommand.h"
#include "frames.h"
#include "fuzzcheck.h"
#include "numbertable.h"

#include <limits>
#include <optional>
#include <vector>

using namespace bloqueur;

namespace {

// Independent of parseDecimal: an optional sign, then digits only (leading zeros allowed),
// the value within 32 bits.
std::optional<qint32> referenceDecimal(const QByteArray &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.at(0) == '-' || text.at(0) == '+')) {
        negative = text.at(0) == '-';
        i = 1;
    }
    // An empty text or a lone sign stops here, so the code below has at least one character to
    // work on.
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text.at(j) < '0' || text.at(j) > '9')
            return std::nullopt;
    }
    // Leaves the last digit alone: "-000" still ends as "0", and "+007" as "7".
    while (i < text.size() - 1 && text.at(i) == '0')
        ++i;
    // Ten digits are enough for 2147483648, the largest magnitude allowed, and fit in 64 bits, so
    // the conversion below cannot overflow.
    if (text.size() - i > 10)
        return std::nullopt;
    bool ok = false;
    const qint64 magnitude = text.mid(i).toLongLong(&ok);
    FUZZ_CHECK(ok);
    // The sign is applied in 64 bits: "-2147483648" is accepted while "2147483648" is refused.
    const qint64 value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(value);
}

std::optional<qint32> checkedDecimal(const QByteArray &text)
{
    const std::optional<qint32> parsed = parseDecimal(text);
    // Compares the optionals themselves, so a text refused by one side must be refused by the
    // other.
    FUZZ_CHECK(parsed == referenceDecimal(text));
    if (parsed) {
        // What the save writes back must read as the same value.
        FUZZ_CHECK(parseDecimal(QByteArray::number(*parsed)) == *parsed);
    }
    return parsed;
}

bool isControl(char c)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and would count
    // as controls.
    return static_cast<quint8>(c) <= 32;
}

void checkEntry(const QByteArray &line, const QByteArray &entry)
{
    FUZZ_CHECK(entry.size() <= NumberLength);
    if (!entry.isEmpty()) {
        FUZZ_CHECK(!isControl(entry.front()));
        FUZZ_CHECK(line.contains(entry));
    }
    const QByteArray trimmed = trimControls(line);
    FUZZ_CHECK(trimmed.startsWith(entry));
    FUZZ_CHECK(trimmed.isEmpty() || (!isControl(trimmed.front()) && !isControl(trimmed.back())));
}

void checkNumberText(const QByteArray &entry, const QByteArray &text)
{
    FUZZ_CHECK(text.size() == NumberLength);
    for (qsizetype i = 0; i < NumberLength; ++i) {
        // The size test comes first because at() must stay inside a short entry: "06 12" must give
        // "06-12", then dashes.
        const bool digit = i < entry.size() && entry.at(i) >= '0' && entry.at(i) <= '9';
        FUZZ_CHECK(text.at(i) == (digit ? entry.at(i) : '-'));
    }
    // The save sends the same number back, each "-" as 0xFF.
    const QByteArray wire = wireNumber(QString::fromLatin1(text));
    FUZZ_CHECK(wire.size() == NumberLength);
    for (qsizetype i = 0; i < NumberLength; ++i)
        FUZZ_CHECK(wire.at(i) == (text.at(i) == '-' ? '\xFF' : text.at(i)));
}

// A reply is every line until one holds its marker, as the load gathers it.
std::optional<QByteArray> collectReply(const std::vector<QByteArray> &lines, size_t &next,
                                       char marker)
{
    QByteArray reply;
    while (next < lines.size()) {
        // Moves the caller's index, so the counter reply is looked for after the mode reply;
        // without a marker every remaining line is used up.
        reply += lines[next++];
        if (reply.contains(marker))
            return reply;
    }
    return std::nullopt;
}

} // namespace

// The input is what the card sends during a load: the count line, the number lines, the
// mode answer ("V") and the counter answer ("Q").
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<QByteArray> lines;
    LineFramer framer;
    for (size_t i = 0; i < size; ++i) {
        if (std::optional<QByteArray> line = framer.push(static_cast<char>(data[i])))
            lines.push_back(*line);
    }
    if (lines.empty())
        return 0;

    size_t next = 0;
    const QByteArray &countLine = lines[next++];
    const int count = countFromLine(countLine);
    // front() needs a non-empty line. The count is the byte's own value, not a digit: '2' means
    // 50.
    FUZZ_CHECK(count == static_cast<quint8>(countLine.front()));
    FUZZ_CHECK(countFromLine(QByteArray()) == 0);
    // A count of 13 is itself a carriage return: its own terminator follows as a line.
    if (count == 13)
        ++next;

    std::vector<QByteArray> entries;
    // next can already be past the end when the count of 13 came last, hence the < test. Lines
    // beyond SlotCount are still taken, so that the mode reply is looked for after them.
    for (int taken = 0; taken < count && next < lines.size(); ++taken) {
        const QByteArray &line = lines[next++];
        const QByteArray entry = numberEntry(line);
        checkEntry(line, entry);
        if (taken < SlotCount)
            entries.push_back(entry);
    }

    if (const std::optional<QByteArray> reply =
            collectReply(lines, next, byteOf(CardCommand::ModeWordEnd))) {
        const QByteArray value = replyValue(*reply);
        FUZZ_CHECK(value.size() < reply->size());
        if (const std::optional<qint32> mode = checkedDecimal(value)) {
            NumberTable table;
            table.applyModeWord(*mode);
            const ModeWord word = table.buildModeWord();
            // For instance, -3 and 65537 must both give the word 1.
            FUZZ_CHECK(word == expectedModeWord(*mode));
            FUZZ_CHECK(checkedDecimal(modeText(word)) == word);
        }
    }

    if (const std::optional<QByteArray> reply =
            collectReply(lines, next, byteOf(CardCommand::CounterEnd))) {
        const QByteArray value = replyValue(*reply);
        checkedDecimal(value);
        const QString shown = counterDisplay(value);
        // The exact text matters: "065535" must be shown as it came.
        if (value == "65535")
            FUZZ_CHECK(shown == QLatin1String("0"));
        else
            FUZZ_CHECK(shown.toLatin1() == value && shown.size() == value.size());
    }

    for (const QByteArray &entry : entries)
        checkNumberText(entry, numberTextFromEntry(entry));
    return 0;
}
