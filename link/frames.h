#pragma once

#include "cardfacts.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

// The card's encodings as pure functions: line framing, the pieces of the load's answers
// and the bytes of the save's frames.
namespace bloqueur {

// The port's input buffer: far beyond the longest line a
// card sends (a number line, 16 bytes with a line feed left over). During an exchange more
// than this, unread, is a flood; a line longer than this is no line of the card's.
inline constexpr qsizetype InputQueueSize = 4096;

// Cuts the received bytes into lines ended by a carriage return (kept). A line that grows
// past the input queue without one is dropped, and the next byte starts a new line.
class LineFramer
{
public:
    // The completed line when byte is a carriage return.
    [[nodiscard]] std::optional<QByteArray> push(char byte);
    void reset() { m_partial.clear(); }
    [[nodiscard]] qsizetype pending() const { return m_partial.size(); }

private:
    QByteArray m_partial;
};

// Removes every byte of value 32 or less from both ends (0xFF stays).
[[nodiscard]] QByteArray trimControls(const QByteArray &text);

// The count is the first byte of its line, taken as it is (a count of 5 is the byte 5).
[[nodiscard]] int countFromLine(const QByteArray &line);

// A number line as the load keeps it: trimmed, at most 14 characters.
[[nodiscard]] QByteArray numberEntry(const QByteArray &line);

// An entry as a slot shows it: 14 positions, digits kept, everything else "-", a short
// entry completed with "-".
[[nodiscard]] QByteArray numberTextFromEntry(const QByteArray &entry);

// The value of a "U" or "Y" answer: trimmed, the last character (the marker) removed.
[[nodiscard]] QByteArray replyValue(const QByteArray &reply);

// A decimal integer in 32 bits with an optional sign; nothing for anything else.
[[nodiscard]] std::optional<qint32> parseDecimal(const QByteArray &text);

// The card's counter never set: a fresh card answers "65535".
[[nodiscard]] bool isUnsetCounter(const QByteArray &value);
// What the counter display shows for the card's counter text ("65535" reads "0").
[[nodiscard]] QString counterDisplay(const QByteArray &value);

// The data bytes of a number frame: the number's first 14 characters, each "-" as 0xFF.
[[nodiscard]] QByteArray wireNumber(const QString &numberText);

// The mode word as the save sends it: decimal digits, no sign, no leading zeros.
[[nodiscard]] QByteArray modeText(quint16 modeWord);

} // namespace bloqueur
