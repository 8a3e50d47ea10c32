#include "tools.h"

#include <algorithm>

namespace bloqueur {

qint32 power(qint32 a, int n)
{
    if (n <= 0)
        return 1;
    // Unsigned so that overflow wraps like the card's 32-bit arithmetic instead of being UB.
    const quint32 base = static_cast<quint32>(a);
    quint32 result = base;
    for (int i = 1; i < n; ++i)
        result *= base;
    return static_cast<qint32>(result);
}

QString intToBin(qint32 value, bool pad)
{
    int count = 0;
    for (qint32 copy = value; copy >= 1; copy /= 2)
        ++count;
    if (count < 1)
        count = 1;

    QString bits(count, QLatin1Char('0'));
    for (int b = count - 1; b >= 0; --b) {
        if ((value & power(2, b)) > 0)
            bits[count - 1 - b] = QLatin1Char('1');
    }

    if (pad) {
        while (bits.size() % 8 != 0)
            bits.prepend(QLatin1Char('0'));
    }
    return bits;
}

QString reverseStr(const QString &text)
{
    QString reversed = text;
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

qint64 binToInt(const QString &text)
{
    // Only blanks and control characters (code <= 32) are trimmed, not other Unicode spaces.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;

    quint64 sum = 0;
    // Walk from the least significant end; bits past 63 would not fit.
    for (qsizetype i = last - 1, bit = 0; i >= first && bit < 63; --i, ++bit) {
        if (text.at(i) == QLatin1Char('1'))
            sum |= quint64{1} << bit;
    }
    return static_cast<qint64>(sum);
}

bool binBit(const QString &text, int n)
{
    if (text.isEmpty() || n < 0 || n >= text.size())
        return false;
    return text.at(text.size() - 1 - n) == QLatin1Char('1');
}

} // namespace bloqueur
