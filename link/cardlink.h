#pragma once

#include "linkresult.h"
#include "timing.h"

#include <QObject>
#include <QThread>
#include <atomic>

namespace bloqueur {

class CardSession;

// The window's side of the card link. The dialogue itself runs on a thread of its own
// that owns the serial port; every call here returns at once, and the outcome comes back
// as signals. One exchange (load or save) runs at a time: a request made while one runs
// is ignored.
class CardLink : public QObject
{
    Q_OBJECT
public:
    explicit CardLink(const Timing &timing = {}, QObject *parent = nullptr);
    ~CardLink() override;

    // "COM1".."COM4" or a device path. Closes the port first; finished() with
    // Exchange::Connect tells how the opening went.
    void openDevice(const QString &name);
    void closeDevice();
    void loadFromCard();
    void saveToCard(const SaveRequest &request);
    // Stops a running load at its next wait; a save always runs to its end.
    void cancel();

    [[nodiscard]] bool isConnected() const { return m_connected; }
    [[nodiscard]] bool isBusy() const { return m_busy; }

Q_SIGNALS:
    void connectedChanged(bool connected);
    // On when a load or save is handed over, off once its result has been delivered.
    void busyChanged(bool busy);
    // Bytes sent of the exchange's total.
    void progress(int sent, int total);
    void finished(const bloqueur::LinkResult &result);

private:
    [[nodiscard]] bool startExchange();
    void deliver(const LinkResult &result);

    std::atomic<bool> m_cancelRequested{false};
    std::atomic<bool> m_threadEnded{false};
    QThread m_thread;
    CardSession *m_session = nullptr; // lives on m_thread
    bool m_connected = false;
    bool m_busy = false;
};

} // namespace bloqueur
