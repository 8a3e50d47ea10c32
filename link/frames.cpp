/*
 * Converts between the card's bytes and the program's values. On the way in, LineFramer cuts bytes
 * into lines, and number lines and replies are trimmed before they are shortened or parsed; on the
 * way out, wireNumber() and modeText() make the bytes to send. Only LineFramer keeps state between
 * calls.
 */
#include "frames.h"

#include <limits>

namespace bloqueur {

std::optional<QByteArray> LineFramer::push(char byte)
{
    m_partial.append(byte);
    if (byte == '\r') {
        QByteArray line;
        line.swap(m_partial);
        return line;
    }
    if (m_partial.size() > InputQueueSize)
        m_partial.clear();
    return std::nullopt;
}

QByteArray trimControls(const QByteArray &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // The cast matters where char is signed: 0xFF would read as -1 and be trimmed.
    while (begin < end && static_cast<quint8>(text.at(begin)) <= 32)
        ++begin;
    while (end > begin && static_cast<quint8>(text.at(end - 1)) <= 32)
        --end;
    return text.mid(begin, end - begin);
}

int countFromLine(const QByteArray &line)
{
    return line.isEmpty() ? 0 : static_cast<quint8>(line.at(0));
}

QByteArray numberEntry(const QByteArray &line)
{
    // Trimming comes first, so a line feed left over from the previous line does not use up one of
    // the 14 positions.
    return trimControls(line).left(NumberLength);
}

QByteArray numberTextFromEntry(const QByteArray &entry)
{
    QByteArray text(NumberLength, EmptyPosition);
    for (qsizetype i = 0; i < NumberLength && i < entry.size(); ++i) {
        const char c = entry.at(i);
        if (c >= '0' && c <= '9')
            text[i] = c;
    }
    return text;
}

QByteArray replyValue(const QByteArray &reply)
{
    QByteArray value = trimControls(reply);
    // The trim has made the marker the last byte: "123V" and a carriage return give "123".
    value.chop(1);
    return value;
}

std::optional<qint32> parseDecimal(const QByteArray &text)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text.at(0) == '-';
    if (!text.isEmpty() && (text.at(0) == '-' || text.at(0) == '+'))
        ++i;
    qint64 value = 0;
    bool digits = false;
    for (; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c < '0' || c > '9') {
            digits = false;
            break;
        }
        digits = true;
        value = value * 10 + (c - '0');
        // The bound lets 2147483648 through so that "-2147483648" can still be negated into range;
        // without the minus, the last check rejects it. Stopping here also keeps a long digit
        // string from overflowing value.
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1) {
            digits = false;
            break;
        }
    }
    if (negative)
        value = -value;
    if (!digits || value < std::numeric_limits<qint32>::min() ||
        value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(value);
}

bool isUnsetCounter(const QByteArray &value)
{
    return value == "65535";
}

QString counterDisplay(const QByteArray &value)
{
    if (isUnsetCounter(value))
        return QStringLiteral("0");
    return QString::fromLatin1(value);
}

QByteArray wireNumber(const QString &numberText)
{
    QByteArray bytes = numberText.left(NumberLength).toLatin1();
    bytes.replace(EmptyPosition, EmptyWireByte);
    return bytes;
}

QByteArray modeText(quint16 modeWord)
{
    return QByteArray::number(modeWord);
}

} // namespace bloqueur
