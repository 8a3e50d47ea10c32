#include "textdecoding.h"

#include "guillemets.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace bloqueur {

namespace {

constexpr QByteArrayView Utf8Bom = "\xEF\xBB\xBF";
constexpr QByteArrayView Utf16LeBom = "\xFF\xFE";
constexpr QByteArrayView Utf16BeBom = "\xFE\xFF";
constexpr QChar ByteOrderMark = QChar(0xFEFF);

// 0x80..0x9F of Windows-1252; the five unassigned bytes keep their C1 control, which the
// reader then refuses as not text. The other bytes are Latin-1's.
constexpr std::array<char16_t, 32> Windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr auto Strict =
    QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless;

[[nodiscard]] QString csvUtf8()
{
    return guillemets(QStringLiteral("CSV UTF-8"));
}

[[nodiscard]] LineFault notText(int line, bool utf8)
{
    return {line,
            linePrefix(line) + QStringLiteral("ce n'est pas du texte%1 ; enregistrez le fichier au "
                                              "format %2.")
                                   .arg(utf8 ? QStringLiteral(" UTF-8") : QString(), csvUtf8())};
}

[[nodiscard]] LineFault doubledMark()
{
    return {1, linePrefix(1) +
                   QStringLiteral("le fichier commence par deux marques d'ordre des octets "
                                  "(BOM) au lieu d'une ; enregistrez-le de nouveau au format "
                                  "%1 depuis le tableur.")
                       .arg(csvUtf8())};
}

[[nodiscard]] bool isControl(QChar c)
{
    return (c.unicode() < 0x20 && c != u'\t') || (c.unicode() >= 0x7F && c.unicode() < 0xA0);
}

[[nodiscard]] QString fromWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        text[i] = byte >= 0x80 && byte < 0xA0 ? QChar(Windows1252High[byte - 0x80]) : QChar(byte);
    }
    return text;
}

// Cut at CRLF, LF or a lone CR (older Mac spreadsheets).
template <typename Text, typename Piece> [[nodiscard]] QList<Piece> splitLines(const Text &text)
{
    QList<Piece> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text.at(i) != '\n' && text.at(i) != '\r')
            continue;
        lines << Piece(text.sliced(start, i - start));
        if (i + 1 < text.size() && text.at(i) == '\r' && text.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    return lines;
}

[[nodiscard]] QStringList textLines(const QString &text)
{
    return splitLines<QString, QString>(text);
}

// Length of the well-formed UTF-8 sequence of two to four bytes at i, or 0.
[[nodiscard]] int utf8SequenceAt(QByteArrayView bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) {
        return static_cast<unsigned char>(bytes.at(k));
    };
    const unsigned char lead = at(i);
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > bytes.size() || at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (int k = 2; k < length; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xBF)
            return 0;
    }
    return length;
}

// Bytes without a mark that are not all UTF-8: the line of the first fault when they still
// hold a UTF-8 sequence, which Windows-1252 text all but never does ("Ã©" is "é" read
// wrong); 0 when they are Windows-1252.
[[nodiscard]] int brokenUtf8Line(QByteArrayView bytes)
{
    bool sequences = false;
    qsizetype firstFault = -1;
    for (qsizetype i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes.at(i)) < 0x80) {
            ++i;
        } else if (const int length = utf8SequenceAt(bytes, i); length > 0) {
            sequences = true;
            i += length;
        } else {
            if (firstFault < 0)
                firstFault = i;
            ++i;
        }
    }
    if (!sequences || firstFault < 0)
        return 0;
    return int(splitLines<QByteArrayView, QByteArrayView>(bytes.first(firstFault)).size());
}

// UTF-16: Qt lets a half surrogate pair through; the first one, or a byte left over at
// the end, is where the text stops.
[[nodiscard]] DecodedText decodeUtf16(QByteArrayView bytes)
{
    const QByteArrayView body = bytes.sliced(Utf16LeBom.size());
    QStringDecoder decoder(bytes.startsWith(Utf16LeBom) ? QStringConverter::Utf16LE
                                                        : QStringConverter::Utf16BE,
                           Strict);
    const QString text = decoder.decode(body);
    DecodedText decoded{textLines(text), {}};
    qsizetype bad = body.size() % 2 != 0 ? text.size() : -1;
    for (qsizetype i = 0; i < text.size() && bad < 0; ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            bad = i;
    }
    if (bad >= 0)
        decoded.fault = notText(int(textLines(text.left(bad)).size()), false);
    return decoded;
}

// A file that says it is UTF-8 is read as nothing else; each line alone, so that a fault
// names its line (no line end byte occurs inside a UTF-8 sequence).
[[nodiscard]] DecodedText decodeMarkedUtf8(QByteArrayView bytes)
{
    DecodedText decoded;
    for (const QByteArrayView part :
         splitLines<QByteArrayView, QByteArrayView>(bytes.sliced(Utf8Bom.size()))) {
        QStringDecoder decoder(QStringConverter::Utf8, Strict);
        decoded.lines << decoder.decode(part);
        if (decoder.hasError()) {
            decoded.fault = notText(int(decoded.lines.size()), true);
            break;
        }
    }
    return decoded;
}

} // namespace

QString linePrefix(int line)
{
    return QStringLiteral("Ligne %1 : ").arg(line);
}

DecodedText decodeText(QByteArrayView bytes)
{
    DecodedText decoded;
    const bool marked =
        bytes.startsWith(Utf8Bom) || bytes.startsWith(Utf16LeBom) || bytes.startsWith(Utf16BeBom);
    if (bytes.startsWith(Utf16LeBom) || bytes.startsWith(Utf16BeBom)) {
        decoded = decodeUtf16(bytes);
    } else if (bytes.startsWith(Utf8Bom)) {
        decoded = decodeMarkedUtf8(bytes);
    } else {
        QStringDecoder decoder(QStringConverter::Utf8, Strict);
        const QString text = decoder.decode(bytes);
        if (!decoder.hasError()) {
            decoded.lines = textLines(text);
        } else if (const int line = brokenUtf8Line(bytes); line > 0) {
            decoded.fault = notText(line, true);
        } else {
            decoded.lines = textLines(fromWindows1252(bytes));
        }
    }
    if (decoded.fault)
        return decoded;
    // A second mark reads as an invisible character before the header, which would then
    // be unknown for no reason the user can see.
    if (marked && !decoded.lines.isEmpty() && decoded.lines.first().startsWith(ByteOrderMark)) {
        decoded.fault = doubledMark();
        return decoded;
    }
    for (qsizetype i = 0; i < decoded.lines.size(); ++i) {
        if (std::any_of(decoded.lines.at(i).cbegin(), decoded.lines.at(i).cend(), isControl)) {
            decoded.fault = notText(int(i + 1), false);
            break;
        }
    }
    return decoded;
}

} // namespace bloqueur
