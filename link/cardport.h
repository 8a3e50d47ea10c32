#pragma once

#include "frames.h"
#include "linkresult.h"
#include "sendobserver.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <atomic>
#include <chrono>

namespace bloqueur {

// The serial port as the card's dialogue uses it, on the link's thread: 9600 baud, 8 data
// bits, no parity, 1 stop bit, no flow control; one byte per write; the card's lines taken
// one at a time into a one-line mailbox; an input of InputQueueSize bytes. Every wait
// blocks this thread on the port or on the clock, never longer than its deadline.
class CardPort : public QObject
{
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;
    using Ms = std::chrono::milliseconds;

    enum class Status {
        Ok,
        TimedOut,
        Lost,      // the device failed; the port is closed
        Cancelled, // the cancel flag was raised
        Overflow,  // the input is full during an exchange: more came than any answer holds
    };

    CardPort(const std::atomic<bool> &cancelRequested,
             const std::atomic<SendObserver *> &sendObserver, QObject *parent = nullptr);

    // Empty on success, else the system's text; the port is then closed.
    [[nodiscard]] QString open(const QString &device);
    // Why the last open() failed.
    [[nodiscard]] PortFault openFault() const { return m_openFault; }
    void close();
    [[nodiscard]] bool isOpen() const { return m_serial.isOpen(); }
    // A device without modem-control lines (a pseudo-terminal) has no DTR to raise.
    [[nodiscard]] QString raiseDtr();

    // Between exchanges, lines from the card are dropped and a failing device closes the
    // port at once; during one, everything waits for the exchange's own reads. The trace's
    // times count from the start of the exchange.
    void setExchangeRunning(bool running);
    // Milliseconds since the exchange began, for the trace.
    [[nodiscard]] qint64 elapsedMs() const;
    // Whether the cancel flag is looked at by the waits.
    void setCancellable(bool cancellable) { m_cancellable = cancellable; }

    // Drops whatever waits in the input and empties the mailbox.
    void discardInput();

    [[nodiscard]] Status send(char byte);
    // Waits until ms after the last byte left.
    [[nodiscard]] Status pauseAfterSend(Ms ms);
    // Waits ms from now.
    [[nodiscard]] Status pause(Ms ms);
    // Trimmed mailbox text equal to the letter: the mailbox is freed. The limit is tested
    // before the text, so an echo seen after the limit counts as late.
    [[nodiscard]] Status waitEcho(char letter, Ms limit);
    // The next line, once it is in the mailbox; the mailbox is then freed.
    [[nodiscard]] Status takeLine(Clock::time_point deadline, QByteArray &line);
    // Every line up to the one holding the marker, joined; the value without the marker.
    [[nodiscard]] Status collectReply(char marker, Ms limit, QByteArray &value);

Q_SIGNALS:
    // The port closed by itself: the device failed or hung up.
    void lost();

private:
    // Moves the next complete line from the input into the mailbox when it is free.
    void fillMailbox();
    void freeMailbox();
    // Blocks until input arrives, the device fails or the deadline passes.
    [[nodiscard]] Status waitForInput(Clock::time_point deadline);
    [[nodiscard]] Status pauseUntil(Clock::time_point until);
    [[nodiscard]] Status check();
    [[nodiscard]] bool inputFull() const;
    void handleError(QSerialPort::SerialPortError error);
    // Whether the device itself says it failed or hung up.
    [[nodiscard]] bool deviceGone() const;
    void loseDevice();

    const std::atomic<bool> &m_cancelRequested;
    const std::atomic<SendObserver *> &m_sendObserver;
    QSerialPort m_serial;
    LineFramer m_framer;
    QByteArray m_rxText;
    bool m_rxReady = false;
    bool m_exchangeRunning = false;
    bool m_cancellable = false;
    bool m_failed = false;
    Clock::time_point m_lastSent{};
    PortFault m_openFault = PortFault::None;
    Clock::time_point m_exchangeStart{};
};

} // namespace bloqueur
