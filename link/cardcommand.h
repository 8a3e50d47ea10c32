#pragma once

#include <QByteArray>

namespace bloqueur {

// The card's one-byte vocabulary: the letters the program sends, each echoed by the card as
// a line when it answers at all, and the letters that end the card's two value answers.
enum class CardCommand : char {
    // Reading the card
    ListNumbers = '?',  // echo, the count line, then one line per number
    ReadModeWord = 'U', // echo, then the mode word's digits up to ModeWordEnd
    ReadCounter = 'Y',  // echo, then the blocked-call counter's digits up to CounterEnd

    // Writing it: StartSave, fifteen number frames, EndNumbers, the mode frame,
    // ResetCounter when the counter is to go back to 0
    StartSave = 'K',     // echoed
    OpenNumber = 'N',    // not echoed; fourteen number bytes follow
    CloseNumber = 'M',   // not echoed
    EndNumbers = 'Z',    // echoed
    OpenModeWord = 'F',  // echoed; the mode word's digits follow
    CloseModeWord = 'G', // echoed
    ResetCounter = 'O',  // echoed; the capital letter, not the digit 0

    // The ends of the card's answers
    ModeWordEnd = 'V',
    CounterEnd = 'Q',
};

// The byte on the wire.
[[nodiscard]] constexpr char byteOf(CardCommand command)
{
    return static_cast<char>(command);
}

[[nodiscard]] inline QByteArray bytesOf(CardCommand command)
{
    return QByteArray(1, byteOf(command));
}

} // namespace bloqueur
