#pragma once

#include <QString>
#include <QtGlobal>

// Binary text helpers.
namespace bloqueur {

// a to the power n in 32-bit signed arithmetic (wrapping, never undefined).
[[nodiscard]] qint32 power(qint32 a, int n);

// Binary digits of value, most significant first; pad prepends "0" up to a multiple of 8.
[[nodiscard]] QString intToBin(qint32 value, bool pad);

[[nodiscard]] QString reverseStr(const QString &text);

// Value of a binary text, most significant first; anything but "1" counts as 0.
[[nodiscard]] qint64 binToInt(const QString &text);

// Bit n (0 = least significant) of a binary text; beyond the end gives false.
[[nodiscard]] bool binBit(const QString &text, int n);

} // namespace bloqueur
