#pragma once

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace bloqueur {

// The one-line hand-off between the receive thread and the user-interface thread.
// The text is stored and read whole under a short lock; RxReady is atomic, and set
// only after the text is in place.
class RxMailbox
{
public:
    using Clock = std::chrono::steady_clock;

    [[nodiscard]] QByteArray RxText() const;
    void setRxText(const QByteArray &text);

    [[nodiscard]] bool RxReady() const { return m_ready.load(std::memory_order_acquire); }
    void clearReady() { m_ready.store(false, std::memory_order_release); }

    // Receive side: replaces the text, then sets RxReady and wakes waiters.
    void store(const QByteArray &line);

    // Blocks (no events processed) until RxReady is set, interrupt() is called or the
    // deadline passes. Gives RxReady.
    bool waitReady(Clock::time_point deadline) const;
    // Wakes waitReady() early, for instance when the device fails.
    void interrupt();

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QByteArray m_text;
    std::atomic<bool> m_ready{false};
    quint64 m_interrupts = 0; // guarded by m_mutex
};

} // namespace bloqueur
