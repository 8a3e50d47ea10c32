/*
 * Passes the latest received line from one thread to another; a line stored before the previous
 * one was read replaces it.
 */
#include "mailbox.h"

namespace bloqueur {

QByteArray RxMailbox::RxText() const
{
    std::lock_guard lock(m_mutex);
    return m_text;
}

void RxMailbox::setRxText(const QByteArray &text)
{
    std::lock_guard lock(m_mutex);
    m_text = text;
}

void RxMailbox::store(const QByteArray &line)
{
    {
        std::lock_guard lock(m_mutex);
        m_text = line;
        m_ready.store(true, std::memory_order_release);
    }
    m_changed.notify_all();
}

bool RxMailbox::waitReady(Clock::time_point deadline) const
{
    std::unique_lock lock(m_mutex);
    // interrupt() only changes this count, so comparing it with the value at entry ends the
    // present wait without a line and leaves later waits unaffected.
    const quint64 interrupts = m_interrupts;
    m_changed.wait_until(lock, deadline,
                         [this, interrupts] { return RxReady() || m_interrupts != interrupts; });
    return RxReady();
}

void RxMailbox::interrupt()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_interrupts;
    }
    m_changed.notify_all();
}

} // namespace bloqueur
