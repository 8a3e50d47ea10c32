#pragma once

#include "availableports.h"

#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>

namespace bloqueur {

// Notices the serial ports that appear while it watches, by looking at the machine's list
// about once a second: a few directory reads, on the window's thread, only while active.
class PortWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 1000;

    explicit PortWatcher(PortLister lister, QObject *parent = nullptr);

    void setLister(PortLister lister);
    // Whether a port may be offered now; while not, the list is not looked at, and a port
    // that appeared meanwhile is offered at the first look that may.
    void setReady(std::function<bool()> ready) { m_ready = std::move(ready); }
    // Starting takes the ports there now as known: only the ones that come after appear.
    void setActive(bool active);
    [[nodiscard]] bool isActive() const { return m_timer.isActive(); }
    // One look now.
    void poll();

Q_SIGNALS:
    void appeared(const bloqueur::AvailablePort &port);

private:
    [[nodiscard]] QList<AvailablePort> list() const;

    PortLister m_lister;
    std::function<bool()> m_ready;
    QTimer m_timer;
    QSet<QString> m_known; // locations seen at the last look
};

} // namespace bloqueur
