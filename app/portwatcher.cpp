#include "portwatcher.h"

namespace bloqueur {

PortWatcher::PortWatcher(PortLister lister, QObject *parent)
    : QObject(parent), m_lister(std::move(lister))
{
    m_timer.setInterval(IntervalMs);
    // Nothing here needs to be on time: the system may fold the wake-ups together.
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PortWatcher::poll);
}

void PortWatcher::setLister(PortLister lister)
{
    m_lister = std::move(lister);
    if (isActive()) {
        m_known.clear();
        for (const AvailablePort &port : list())
            m_known.insert(port.location);
    }
}

QList<AvailablePort> PortWatcher::list() const
{
    return m_lister ? m_lister() : QList<AvailablePort>{};
}

void PortWatcher::setActive(bool active)
{
    if (active == isActive())
        return;
    if (!active) {
        m_timer.stop();
        return;
    }
    m_known.clear();
    for (const AvailablePort &port : list())
        m_known.insert(port.location);
    m_timer.start();
}

void PortWatcher::poll()
{
    if (!isActive() || (m_ready && !m_ready()))
        return;
    const QList<AvailablePort> ports = list();
    QSet<QString> now;
    QList<AvailablePort> fresh;
    for (const AvailablePort &port : ports) {
        now.insert(port.location);
        if (!m_known.contains(port.location))
            fresh.append(port);
    }
    // Known before a port is offered: an offer that opens a question does not offer it again.
    m_known = now;
    for (const AvailablePort &port : std::as_const(fresh)) {
        if (!isActive())
            break;
        Q_EMIT appeared(port);
    }
}

} // namespace bloqueur
