#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class QThread;

namespace bloqueur {

class RxMailbox;
class PortWorker;

// "COM1".."COM4" name the device in BLOQUEUR_COM1..4 when set, else /dev/ttyS0..3.
// Any other name is used as it is.
[[nodiscard]] QString resolveDevice(const QString &name);

// The serial component: 9600 baud, 8 data bits, no parity, 1 stop bit, no flow control.
// The port object lives on an event thread of its own, started at opening and ended at
// closing; everything the user-interface thread asks of it goes there as a queued call,
// so writes leave in the order given. Received lines go to the mailbox, one at a time.
class Rs232 : public QObject
{
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    explicit Rs232(RxMailbox &mailbox, QObject *parent = nullptr);
    ~Rs232() override;

    [[nodiscard]] QString DeviceName() const { return m_deviceName; }
    // Throws ComError on an open port.
    void setDeviceName(const QString &name);

    [[nodiscard]] bool Active() const { return m_open.load(std::memory_order_acquire); }
    // Opening throws ComError and leaves the port closed on failure; opening an open port
    // or closing a closed one does nothing.
    void setActive(bool active);

    // Raises DTR. A device without modem-control lines (a pseudo-terminal) is left as is;
    // any other failure throws ComError.
    void raiseDtr();

    // Hands one byte over and returns at once. Throws ComError on a closed port or when
    // an earlier write or the device itself failed.
    void write(char byte);
    // Blocks until every byte handed over has been written; gives the time the last one
    // left. Returns at once when nothing is pending.
    Clock::time_point waitWritten();

    // After RxReady was cleared: take the next line, even one already complete in the queue.
    void resumeReceive();
    // Drops what waits in the input queue and the partial line, and empties the mailbox.
    void discardInput();

    // Throws the error the event thread recorded, if any, and forgets it.
    void throwPendingError();

Q_SIGNALS:
    // From the event thread: a line was stored in the mailbox.
    void lineStored();
    // From the event thread: the device failed and the port was closed.
    void deviceLost();

    // To the event thread, queued in order; connected before the thread starts and without
    // blocking connections, so that everything shared is under the mutex below (and
    // ThreadSanitizer sees every hand-off).
    void writeRequested(char byte);
    void receiveRequested();
    void commandRequested();

private:
    friend class PortWorker;
    enum Command { Open, Close, RaiseDtr, DiscardInput };
    // Runs a command on the event thread and waits for it; gives its error text.
    QString runCommand(Command command);
    void stopThread();
    void recordError(const QString &text);
    void noteWritten();

    RxMailbox &m_mailbox;
    QString m_deviceName = QStringLiteral("COM1");
    std::atomic<bool> m_open{false};
    QThread *m_thread = nullptr;
    PortWorker *m_worker = nullptr;

    std::mutex m_mutex; // guards the fields below
    std::condition_variable m_written;
    quint64 m_postedCount = 0;
    quint64 m_writtenCount = 0;
    Clock::time_point m_lastWrite{};
    QString m_error;
    std::condition_variable m_commandDone;
    quint64 m_commandsAsked = 0;
    quint64 m_commandsRun = 0;
    Command m_command = Close; // the command the event thread is asked to run
    QString m_openDevice;      // the device a pending Open command opens
    QString m_commandResult;   // the error text of the last command, empty on success
};

} // namespace bloqueur
