#pragma once

#include "timing.h"

// Pauses a tenth of the card's, or less, for rows that are not about them. The limits stay
// the card's own: a row whose card answers never waits one out, and a machine that holds
// the test up for a moment must not make one run out.
inline bloqueur::Timing quickTiming()
{
    using Ms = std::chrono::milliseconds;
    bloqueur::Timing t;
    t.afterCountEcho = Ms(1);
    t.afterReplyEcho = Ms(10);
    t.afterFrameOpen = Ms(3);
    t.afterDataByte = Ms(1);
    t.afterCommand = t.afterEcho = Ms(2);
    return t;
}

// Quick pauses and limits cut short, for rows in which the card stays silent and a limit
// has to run out. Still far above what a healthy exchange takes here (a few milliseconds
// an answer), so that the rows that go on with a healthy card ride out a held-up machine.
inline bloqueur::Timing shortLimitTiming()
{
    using Ms = std::chrono::milliseconds;
    bloqueur::Timing t = quickTiming();
    t.echoLimit = Ms(800);
    t.replyLimit = t.countLimit = t.numbersLimit = Ms(1600);
    return t;
}
