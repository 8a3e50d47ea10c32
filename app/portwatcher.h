#pragma once

#include "availableports.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>

namespace bloqueur {

// Notices the serial ports that appear while it watches. Listing the ports reads the whole
// tty tree and takes a good part of a second on a busy machine, so it is not done on a
// clock: the system's notice that the device folder changed (a node made by a plugged
// adapter) starts one look, a moment later, once the device is set up.
class PortWatcher : public QObject
{
    Q_OBJECT
public:
    // From the folder's change to the look: the node comes before its by-id link and its
    // rights.
    static constexpr int SettleMs = 500;

    explicit PortWatcher(PortLister lister, QObject *parent = nullptr);

    void setLister(PortLister lister);
    // "/dev" unless a test gives a folder of its own.
    void setWatchedFolder(const QString &folder);
    // Whether a port may be offered now; while not, a look waits for the next change that
    // may (setActive or a look that was held is retried once it may).
    void setReady(std::function<bool()> ready) { m_ready = std::move(ready); }
    // Starting takes the ports there now as known: only the ones that come after appear.
    void setActive(bool active);
    [[nodiscard]] bool isActive() const { return m_active; }
    // One look now.
    void poll();

Q_SIGNALS:
    void appeared(const bloqueur::AvailablePort &port);

private:
    [[nodiscard]] QList<AvailablePort> list() const;

    PortLister m_lister;
    std::function<bool()> m_ready;
    QFileSystemWatcher m_folder;
    QString m_folderPath = QStringLiteral("/dev");
    QTimer m_settle;       // one look, SettleMs after the folder changed
    QTimer m_retry;        // a look held back while a question or a dialog was open
    QSet<QString> m_known; // locations seen at the last look
    bool m_active = false;
};

} // namespace bloqueur
