#pragma once

#include <chrono>

namespace bloqueur {

// Told of each byte the link writes, once its write has returned, with that instant on the
// link's own clock: the pauses the card gets are measured from these instants. Called on
// the link's thread, so what it keeps must be handed to other threads under a lock.
class SendObserver
{
public:
    using Clock = std::chrono::steady_clock;

    SendObserver() = default;
    SendObserver(const SendObserver &) = delete;
    SendObserver &operator=(const SendObserver &) = delete;
    virtual ~SendObserver() = default;

    virtual void byteSent(char byte, Clock::time_point returned) = 0;
};

} // namespace bloqueur
