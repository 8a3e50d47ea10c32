#include "portwatcher.h"

namespace bloqueur {

namespace {
// A held look is tried again this often, and only while one is held.
constexpr int RetryMs = 1000;
} // namespace

PortWatcher::PortWatcher(PortLister lister, QObject *parent)
    : QObject(parent), m_lister(std::move(lister)), m_folder(this)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, &PortWatcher::poll);
    m_retry.setSingleShot(true);
    m_retry.setInterval(RetryMs);
    connect(&m_retry, &QTimer::timeout, this, &PortWatcher::poll);
    // Several changes at once (a node, then its links) make one look.
    connect(&m_folder, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (m_active)
            m_settle.start();
    });
}

void PortWatcher::setLister(PortLister lister)
{
    m_lister = std::move(lister);
    if (m_active) {
        m_known.clear();
        for (const AvailablePort &port : list())
            m_known.insert(port.location);
    }
}

void PortWatcher::setWatchedFolder(const QString &folder)
{
    const bool active = m_active;
    setActive(false);
    m_folderPath = folder;
    setActive(active);
}

QList<AvailablePort> PortWatcher::list() const
{
    return m_lister ? m_lister() : QList<AvailablePort>{};
}

void PortWatcher::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (!active) {
        m_settle.stop();
        m_retry.stop();
        if (!m_folder.directories().isEmpty())
            m_folder.removePaths(m_folder.directories());
        return;
    }
    m_known.clear();
    for (const AvailablePort &port : list())
        m_known.insert(port.location);
    m_folder.addPath(m_folderPath);
}

void PortWatcher::poll()
{
    if (!m_active)
        return;
    if (m_ready && !m_ready()) {
        m_retry.start();
        return;
    }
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
        if (!m_active)
            break;
        Q_EMIT appeared(port);
    }
}

} // namespace bloqueur
