#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// The bytes of a text file, of whichever encoding spreadsheets and editors write, made
// lines of text:
// - UTF-8 with its byte-order mark: UTF-8 alone, each line checked;
// - UTF-16 with its mark, little- or big-endian;
// - without a mark: UTF-8 when the bytes are UTF-8, or when they hold UTF-8 sequences that
//   a fault interrupts (a file cut in its last character is still UTF-8); else
//   Windows-1252, what Windows spreadsheets write by default.
// Lines end at CRLF, LF or a lone CR. A control character other than a tab is no text.
namespace bloqueur {

struct LineFault {
    int line = 0; // 0: the file as a whole
    QString text; // in French, naming its line
};

struct DecodedText {
    QStringList lines;
    std::optional<LineFault> fault; // the first line that is not text; lines then unusable
    [[nodiscard]] bool ok() const { return !fault; }
};

[[nodiscard]] DecodedText decodeText(QByteArrayView bytes);

// "Ligne n : " before a fault's text.
[[nodiscard]] QString linePrefix(int line);

} // namespace bloqueur
