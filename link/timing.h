#pragma once

#include <chrono>

namespace bloqueur {

// Every pause and time limit of the card's dialogue in one value. The defaults are what
// the card needs; tests of what happens at a limit may shorten it.
struct Timing {
    using Ms = std::chrono::milliseconds;

    // Limits
    Ms echoLimit{2000};     // from a command letter to its echo
    Ms replyLimit{10000};   // the answer of "U" or "Y", up to its marker
    Ms countLimit{10000};   // the count line after the echo of "?"
    Ms numbersLimit{10000}; // all the number lines, counted from the first wait

    // Pauses: after a byte, counted from its departure; after an echo, from the echo
    Ms afterCountEcho{10};  // the echo of "?" to the count line
    Ms afterReplyEcho{100}; // the echo of "U" or "Y" to their answer
    Ms afterFrameOpen{100}; // after "N"
    Ms afterDataByte{13};   // after each number byte and mode digit
    Ms afterCommand{50};    // after "M", "Z", "F", "G" and "O"
    Ms afterEcho{50};       // after the echoes of "Z", "F" and "G"
};

} // namespace bloqueur
