#include "fuzzcheck.h"
#include "tools.h"

#include <cstring>
#include <string>

using namespace bloqueur;

namespace {

bool onlyBits(const QString &text)
{
    for (const QChar c : text) {
        if (c != QLatin1Char('0') && c != QLatin1Char('1'))
            return false;
    }
    return true;
}

void checkIntToBin(qint32 value, bool pad, int n)
{
    const QString bits = intToBin(value, pad);
    FUZZ_CHECK(!bits.isEmpty() && onlyBits(bits));
    if (pad)
        FUZZ_CHECK(bits.size() % 8 == 0);
    else
        FUZZ_CHECK(bits.size() == 1 || bits.front() == QLatin1Char('1'));

    if (value >= 0) {
        FUZZ_CHECK(bits.size() <= 32);
        FUZZ_CHECK(binToInt(bits) == value);
        // Against Qt's own base-2 conversion.
        FUZZ_CHECK(QString::number(value, 2) == intToBin(value, false));
        const QString padded = intToBin(value, true);
        if (n >= 0 && n < 31)
            FUZZ_CHECK(binBit(padded, n) == (((value >> n) & 1) != 0));
        else
            FUZZ_CHECK(!binBit(padded, n));
    } else {
        // A negative value is written as its lowest bit alone.
        FUZZ_CHECK(bits.size() == (pad ? 8 : 1));
        FUZZ_CHECK(binToInt(bits) == (value & 1));
        FUZZ_CHECK(binBit(bits, n) == (n == 0 && (value & 1) != 0));
    }
}

void checkPower(qint32 a, int n)
{
    const qint32 p = power(a, n);
    if (n <= 0) {
        FUZZ_CHECK(p == 1);
        return;
    }
    // Wrapping 32-bit arithmetic: a^n = a^(n-1) * a modulo 2^32.
    FUZZ_CHECK(quint32(p) == quint32(power(a, n - 1)) * quint32(a));
    FUZZ_CHECK(power(2, n) == (n < 32 ? qint32(quint32(1) << n) : 0));
}

qsizetype firstKept(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).unicode() <= 32)
        ++i;
    return i;
}

void checkBinToInt(const QString &text)
{
    const qint64 value = binToInt(text);
    FUZZ_CHECK(value >= 0);

    // Independent reading, most significant end first: drop the blanks around, keep the
    // last 63 positions, '1' is one and anything else zero.
    QString kept = text.mid(firstKept(text));
    while (!kept.isEmpty() && kept.back().unicode() <= 32)
        kept.chop(1);
    if (kept.size() > 63)
        kept = kept.right(63);
    quint64 expected = 0;
    for (const QChar c : kept)
        expected = (expected << 1) | (c == QLatin1Char('1') ? 1 : 0);
    FUZZ_CHECK(value == static_cast<qint64>(expected));

    FUZZ_CHECK(binToInt(QLatin1String(" \t") + text + QLatin1String("\r\n")) == value);

    if (!kept.isEmpty() && onlyBits(kept)) {
        bool ok = false;
        FUZZ_CHECK(kept.toULongLong(&ok, 2) == expected && ok);
        for (int n = 0; n < kept.size(); ++n)
            FUZZ_CHECK(binBit(kept, n) == (((expected >> n) & 1) != 0));
        FUZZ_CHECK(!binBit(kept, int(kept.size())));
    }
}

void checkReverse(const QString &text)
{
    const QString reversed = reverseStr(text);
    FUZZ_CHECK(reversed.size() == text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        FUZZ_CHECK(reversed.at(i) == text.at(text.size() - 1 - i));
    FUZZ_CHECK(reverseStr(reversed) == text);
}

} // namespace

// Layout: a 32-bit value, a flags byte, a bit index, an exponent; the rest is a text read
// once as Latin-1 (what the card sends) and once as UTF-16.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const qint32 value = in.int32();
    const quint8 flags = in.byte();
    const int n = static_cast<qint8>(in.byte());
    const int exponent = static_cast<qint8>(in.byte());

    checkIntToBin(value, (flags & 1) != 0, n);
    checkPower(value, exponent);

    const QString latin = QString::fromLatin1(in.restData(), in.restSize());
    // Copied, not cast: the rest of the input need not be aligned for char16_t.
    std::u16string units(size_t(in.restSize() / 2), u'\0');
    std::memcpy(units.data(), in.restData(), units.size() * sizeof(char16_t));
    const QString wide = QString::fromStdU16String(units);
    checkBinToInt(latin);
    checkBinToInt(wide);
    checkReverse(latin);
    checkReverse(wide);
    return 0;
}
