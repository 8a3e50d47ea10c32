#pragma once

#include <QByteArray>
#include <QString>

// Bytes of text files as other programs write them, for the tests of the readers.
namespace textbytes {

inline const QByteArray Bom = "\xEF\xBB\xBF";

// Text as UTF-16 with its mark, little- or big-endian.
inline QByteArray utf16(const QString &text, bool littleEndian)
{
    QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        const char low = char(c.unicode() & 0xFF);
        const char high = char(c.unicode() >> 8);
        bytes.append(littleEndian ? low : high).append(littleEndian ? high : low);
    }
    return bytes;
}

// The whole literal, NUL bytes included.
template <size_t N> QByteArray withNuls(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

// Messages are written in the tests with plain spaces inside « »; the program's are
// no-break ones, so that a guillemet never ends a line alone.
inline QString noBreak(QString text)
{
    text.replace(QStringLiteral("« "), QStringLiteral("«\u00a0"));
    text.replace(QStringLiteral(" »"), QStringLiteral("\u00a0»"));
    return text;
}

} // namespace textbytes
