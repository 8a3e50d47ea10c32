#pragma once

#include "cardfacts.h"

#include <QString>
#include <QStringView>

#include <algorithm>

// The digits of a number. A card stores ASCII digits alone, so that is all a digit is here:
// QChar::isDigit() would take "٣" or "３" too.
namespace bloqueur {

[[nodiscard]] constexpr bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// True for the empty text too.
[[nodiscard]] inline bool isAllDigits(QStringView text)
{
    return std::all_of(text.cbegin(), text.cend(), isAsciiDigit);
}

// The digits of text in their order, anything else left out: "06 12-3" gives "06123".
[[nodiscard]] inline QString digitsOf(QStringView text)
{
    QString digits;
    for (const QChar c : text) {
        if (isAsciiDigit(c))
            digits += c;
    }
    return digits;
}

// A number text as a slot holds it: text, then the empty position up to the card's 14;
// anything past 14 characters is cut.
[[nodiscard]] inline QString paddedNumber(const QString &text)
{
    return text.leftJustified(NumberLength, QChar(EmptyPosition), true);
}

} // namespace bloqueur
