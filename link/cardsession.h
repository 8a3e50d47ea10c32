#pragma once

#include "cardcommand.h"
#include "cardport.h"
#include "cardprobe.h"
#include "linkresult.h"
#include "savesteps.h"
#include "timing.h"

#include <QObject>
#include <atomic>

namespace bloqueur {

// The card's dialogue, on the link's thread: opening the port, the load and the save,
// each as straight-line code over the port's blocking waits. It reports by signals only.
class CardSession : public QObject
{
    Q_OBJECT
public:
    CardSession(const Timing &timing, const std::atomic<bool> &cancelRequested,
                const std::atomic<SendObserver *> &sendObserver, QObject *parent = nullptr);

    void openDevice(const QString &name);
    void closeDevice();
    void loadFromCard();
    // By value: the request becomes this thread's own at once, not a reference into the
    // queued call that carried it.
    void saveToCard(bloqueur::SaveRequest request);
    // Asks each port "?" in turn until one answers as the card; that one stays open.
    void probe(QStringList ports);

Q_SIGNALS:
    void connectedChanged(bool connected);
    void progress(int sent, int total);
    void finished(const bloqueur::LinkResult &result);
    void probing(const QString &port, int index, int total);
    void probeFinished(const bloqueur::ProbeReport &report);

private:
    using Status = CardPort::Status;

    // The port open: the exchange begins with total bytes to send. Closed: the result says
    // so, and false.
    [[nodiscard]] bool startExchange(LinkResult &result, int total);
    // Each step of an exchange: true to go on; false once the result holds the error.
    [[nodiscard]] bool succeeded(Status status, LinkResult &result);
    [[nodiscard]] Status sendCounted(char byte);
    // The mode word or the counter: the command, its echo, the pause, the answer up to the
    // marker.
    [[nodiscard]] Status askValue(CardCommand command, CardCommand marker, QByteArray &value);
    void runLoad(LinkResult &result);
    void runSave(const QList<SaveStep> &steps, LinkResult &result);
    void readNumberLines(LinkResult &result);
    // The load's dialogue after a save, compared with what was sent.
    void verifySave(const SaveRequest &request, LinkResult &result);
    void finish(LinkResult &result);

    Timing m_timing;
    CardPort m_port;
    int m_sent = 0;
    int m_total = 0;
};

} // namespace bloqueur
