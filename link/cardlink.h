#pragma once

#include "cardprobe.h"
#include "linkresult.h"
#include "sendobserver.h"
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
    // The state is Closed at once (after the running exchange, if any); the port itself
    // closes on the link's thread a moment later.
    void closeDevice();
    // With the port closed, finished() says NotConnected and the state stays Closed.
    void loadFromCard();
    void saveToCard(const SaveRequest &request);
    // Stops a running load at its next wait; a save always runs to its end.
    void cancel();
    // Told of every byte written from the next one on; nullptr for none. It must outlive
    // the link.
    void setSendObserver(SendObserver *observer);
    // Closes the port and asks each port the load's first command, in order, until one
    // answers as the card: probing() before each, probeFinished() at the end, the card's
    // port left open. cancel() stops it at the port being tried.
    void probe(const QStringList &ports);

    [[nodiscard]] LinkState state() const { return m_state; }
    [[nodiscard]] bool isConnected() const { return m_state != LinkState::Closed; }
    [[nodiscard]] bool isBusy() const
    {
        return m_state == LinkState::Loading || m_state == LinkState::Saving;
    }

Q_SIGNALS:
    // Each change, once. An exchange's finished() comes before the state leaves Loading or
    // Saving; a line lost during it shows then, as Closed.
    void stateChanged(bloqueur::LinkState state);
    // Bytes sent of the exchange's total.
    void progress(int sent, int total);
    void finished(const bloqueur::LinkResult &result);
    // The port tried now: index of total, from 1.
    void probing(const QString &port, int index, int total);
    void probeFinished(const bloqueur::ProbeReport &report);

private:
    [[nodiscard]] bool startExchange(Exchange exchange);
    void portChanged(bool open);
    void deliver(const LinkResult &result);
    void setState(LinkState state);

    std::atomic<bool> m_cancelRequested{false};
    std::atomic<bool> m_threadEnded{false};
    std::atomic<SendObserver *> m_sendObserver{nullptr};
    QThread m_thread;
    CardSession *m_session = nullptr; // lives on m_thread
    LinkState m_state = LinkState::Closed;
    bool m_portOpen = false; // as the link's thread last reported it
};

} // namespace bloqueur
