#pragma once

#include "linkresult.h"
#include "timing.h"

#include <QList>

namespace bloqueur {

// One step of a save, in the order the card takes them.
struct SaveStep {
    enum class Kind {
        Send,      // the byte, then the pause counted from its departure (none when zero)
        AwaitEcho, // the card's echo of the byte, within the echo limit
        Pause,     // the pause, counted from the echo before it
    };
    Kind kind = Kind::Send;
    char byte = 0;
    Timing::Ms pause{0};

    [[nodiscard]] bool operator==(const SaveStep &other) const
    {
        return kind == other.kind && byte == other.byte && pause == other.pause;
    }
    [[nodiscard]] bool operator!=(const SaveStep &other) const { return !(*this == other); }
};

// The whole save: "K" (echo), the fifteen number frames, "Z" (echo), "F" (echo), the mode
// digits, "G" (echo), and "O" (echo) when the counter is reset.
[[nodiscard]] QList<SaveStep> saveSteps(const SaveRequest &request, const Timing &timing);

// The bytes the steps send.
[[nodiscard]] int sentBytes(const QList<SaveStep> &steps);

} // namespace bloqueur
