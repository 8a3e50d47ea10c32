#pragma once

#include "timing.h"

// Limits and pauses a tenth of the card's, or less, for rows that are not about them.
inline bloqueur::Timing quickTiming()
{
    using Ms = std::chrono::milliseconds;
    bloqueur::Timing t;
    t.echoLimit = Ms(400);
    t.replyLimit = t.countLimit = t.numbersLimit = Ms(800);
    t.afterCountEcho = Ms(1);
    t.afterReplyEcho = Ms(10);
    t.afterFrameOpen = Ms(3);
    t.afterDataByte = Ms(1);
    t.afterCommand = t.afterEcho = Ms(2);
    return t;
}
