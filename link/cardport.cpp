#include "cardport.h"

#include "linklog.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace bloqueur {

namespace {

#ifdef Q_OS_UNIX
// A character device with no terminal behind it (/dev/null) cannot be the card's line.
bool isTerminal(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true; // busy or forbidden: a terminal as far as can be told
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    return terminal;
}
#endif

// Qt SerialPort names a device held by another program, one the user may not open and one
// that is no serial port at all alike; the system tells them apart.
PortFault faultOf(const QString &device, QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::DeviceNotFoundError || !QFileInfo::exists(device))
        return PortFault::Missing;
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(device);
    // A folder, a plain file or a pipe.
    struct stat status {
    };
    if (::stat(path.constData(), &status) == 0 && !S_ISCHR(status.st_mode))
        return PortFault::NotSerial;
    if (::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES)
        return PortFault::NoRights;
    if (!isTerminal(path))
        return PortFault::NotSerial;
#endif
    return PortFault::InUse;
}

} // namespace

namespace {
// What a wait on the port may end with while the device is there: its time ran out, or an
// error that the device's own state showed to be none (see handleError()).
bool isPassing(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::TimeoutError || error == QSerialPort::NoError;
}

// A byte that cannot be handed to the device within this time finds the line stuck.
constexpr std::chrono::milliseconds WriteLimit{2000};
// Nothing wakes a wait on the port but input: a wait that may be cancelled looks at the
// flag this often.
constexpr std::chrono::milliseconds CancelPollInterval{20};

// Bytes as the trace shows them: printable ones as they are, the others in hex.
QByteArray printable(const QByteArray &bytes)
{
    QByteArray text;
    for (char c : bytes) {
        const auto byte = static_cast<quint8>(c);
        if (byte > 32 && byte < 127 && c != '\\')
            text += c;
        else
            text += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
    }
    return text;
}
} // namespace

Q_LOGGING_CATEGORY(lcLink, "bloqueur.link", QtWarningMsg)

CardPort::CardPort(const std::atomic<bool> &cancelRequested,
                   const std::atomic<SendObserver *> &sendObserver, QObject *parent)
    : QObject(parent), m_cancelRequested(cancelRequested), m_sendObserver(sendObserver),
      m_serial(this)
{
    connect(&m_serial, &QSerialPort::errorOccurred, this, &CardPort::handleError);
    connect(&m_serial, &QSerialPort::readyRead, this, [this] {
        // Between exchanges nobody waits for a line: what the card says then is dropped,
        // and the read keeps the port watched for a hang-up.
        if (!m_exchangeRunning) {
            const QByteArray dropped = m_serial.readAll();
            qCDebug(lcLink, "between exchanges, dropped %s", printable(dropped).constData());
        }
    });
}

QString CardPort::open(const QString &device)
{
    close();
    // A string of its own, shared with no other thread: Qt SerialPort releases its copy
    // where ThreadSanitizer cannot see the count.
    m_serial.setPortName(QString(device.constData(), device.size()));
    // Bounded, so that a device that floods the line cannot fill memory: a full input ends
    // the exchange (see check()).
    m_serial.setReadBufferSize(InputQueueSize);
    const bool opened =
        m_serial.open(QIODevice::ReadWrite) && m_serial.setBaudRate(QSerialPort::Baud9600) &&
        m_serial.setDataBits(QSerialPort::Data8) && m_serial.setParity(QSerialPort::NoParity) &&
        m_serial.setStopBits(QSerialPort::OneStop) &&
        m_serial.setFlowControl(QSerialPort::NoFlowControl);
    if (!opened) {
        m_openFault = faultOf(device, m_serial.error());
        const QString text = m_serial.errorString();
        close();
        return text.isEmpty() ? QStringLiteral("Ouverture impossible") : text;
    }
    m_serial.clear(QSerialPort::AllDirections);
    m_framer.reset();
    m_failed = false;
    m_openFault = PortFault::None;
    return {};
}

void CardPort::close()
{
    if (m_serial.isOpen())
        m_serial.close();
    m_serial.clearError();
    m_framer.reset(); // a half-read line is dropped
    m_failed = false;
}

QString CardPort::raiseDtr()
{
    if (m_serial.setDataTerminalReady(true))
        return {};
    if (m_serial.error() == QSerialPort::UnsupportedOperationError) {
        m_serial.clearError();
        return {};
    }
    const QString text = m_serial.errorString();
    return text.isEmpty() ? QStringLiteral("Impossible de lever DTR") : text;
}

void CardPort::setExchangeRunning(bool running)
{
    m_exchangeRunning = running;
    if (running) {
        m_exchangeStart = Clock::now();
        return;
    }
    m_cancellable = false;
    // A full input stopped Qt's notices of more: emptied here, they come again, and with
    // them the notice of a hang-up.
    if (m_serial.isOpen() && m_serial.bytesAvailable() > 0) {
        const QByteArray dropped = m_serial.readAll();
        qCDebug(lcLink, "%6lld ms dropped after the exchange: %lld bytes", elapsedMs(),
                qint64(dropped.size()));
    }
}

qint64 CardPort::elapsedMs() const
{
    return std::chrono::duration_cast<Ms>(Clock::now() - m_exchangeStart).count();
}

void CardPort::discardInput()
{
    if (m_serial.isOpen()) {
        m_serial.clear(QSerialPort::Input);
        const QByteArray dropped = m_serial.readAll();
        if (!dropped.isEmpty())
            qCDebug(lcLink, "%6lld ms dropped before the first command: %s", elapsedMs(),
                    printable(dropped).constData());
    }
    m_framer.reset();
    m_rxText.clear();
    m_rxReady = false;
}

CardPort::Status CardPort::send(char byte)
{
    if (const Status status = check(); status != Status::Ok)
        return status;
    if (m_serial.write(&byte, 1) != 1) {
        loseDevice();
        return Status::Lost;
    }
    const Clock::time_point limit = Clock::now() + WriteLimit;
    while (m_serial.bytesToWrite() > 0) {
        const auto left = std::chrono::ceil<Ms>(limit - Clock::now()).count();
        if (left <= 0)
            return Status::TimedOut;
        if (!m_serial.waitForBytesWritten(int(left))) {
            // Qt's wait reads as it writes: with the input full, it gives up at once. The
            // byte must not leave later, out of its exchange.
            if (!m_failed && inputFull()) {
                m_serial.clear(QSerialPort::Output);
                return check();
            }
            if (m_failed || !isPassing(m_serial.error())) {
                loseDevice();
                return Status::Lost;
            }
            m_serial.clearError();
        }
    }
    m_lastSent = Clock::now();
    if (SendObserver *observer = m_sendObserver.load(std::memory_order_acquire))
        observer->byteSent(byte, m_lastSent);
    qCDebug(lcLink, "%6lld ms sent %s", elapsedMs(), printable(QByteArray(1, byte)).constData());
    return Status::Ok;
}

CardPort::Status CardPort::pauseAfterSend(Ms ms)
{
    // Counted from the byte's departure, so that the card sees at least the whole pause.
    return pauseUntil(m_lastSent + ms);
}

CardPort::Status CardPort::pause(Ms ms)
{
    qCDebug(lcLink, "%6lld ms pause of %lld ms", elapsedMs(), qint64(ms.count()));
    return pauseUntil(Clock::now() + ms);
}

CardPort::Status CardPort::pauseUntil(Clock::time_point until)
{
    while (Clock::now() < until) {
        if (const Status status = waitForInput(until); status != Status::Ok)
            return status;
    }
    return check();
}

CardPort::Status CardPort::waitEcho(char letter, Ms limit)
{
    const Clock::time_point start = Clock::now();
    const QByteArray wanted = trimControls(QByteArray(1, letter));
    qCDebug(lcLink, "%6lld ms awaiting the echo of %c", elapsedMs(), letter);
    for (;;) {
        fillMailbox();
        if (Clock::now() - start > limit) {
            qCDebug(lcLink, "%6lld ms no echo of %c; the mailbox holds %s", elapsedMs(), letter,
                    printable(m_rxText).constData());
            return Status::TimedOut;
        }
        if (trimControls(m_rxText) == wanted) {
            qCDebug(lcLink, "%6lld ms echo of %c taken", elapsedMs(), letter);
            freeMailbox();
            return Status::Ok;
        }
        // A line that is not the echo holds the mailbox: nothing more is taken, and the
        // wait runs out.
        if (const Status status = waitForInput(start + limit + Ms(1)); status != Status::Ok)
            return status;
    }
}

CardPort::Status CardPort::takeLine(Clock::time_point deadline, QByteArray &line)
{
    for (;;) {
        fillMailbox();
        if (m_rxReady) {
            line = m_rxText;
            qCDebug(lcLink, "%6lld ms line taken: %s", elapsedMs(), printable(line).constData());
            freeMailbox();
            return Status::Ok;
        }
        if (Clock::now() > deadline) {
            qCDebug(lcLink, "%6lld ms no line in time", elapsedMs());
            return Status::TimedOut;
        }
        if (const Status status = waitForInput(deadline + Ms(1)); status != Status::Ok)
            return status;
    }
}

CardPort::Status CardPort::collectReply(char marker, Ms limit, QByteArray &value)
{
    const Clock::time_point start = Clock::now();
    QByteArray reply;
    for (;;) {
        fillMailbox();
        const bool taken = m_rxReady;
        if (taken) {
            qCDebug(lcLink, "%6lld ms answer line taken: %s", elapsedMs(),
                    printable(m_rxText).constData());
            reply += m_rxText;
            m_rxText.clear();
            freeMailbox();
        }
        // The limit is tested before the marker: a marker taken late counts as late.
        if (Clock::now() - start > limit) {
            qCDebug(lcLink, "%6lld ms no %c in time", elapsedMs(), marker);
            return Status::TimedOut;
        }
        if (reply.contains(marker))
            break;
        if (taken)
            continue; // another line may be complete already
        if (const Status status = waitForInput(start + limit + Ms(1)); status != Status::Ok)
            return status;
    }
    value = replyValue(reply);
    return Status::Ok;
}

void CardPort::fillMailbox()
{
    const bool tracing = lcLink().isDebugEnabled();
    QByteArray received;
    char byte = 0;
    while (!m_rxReady && m_serial.getChar(&byte)) {
        if (tracing)
            received += byte;
        if (std::optional<QByteArray> line = m_framer.push(byte)) {
            m_rxText = *line;
            m_rxReady = true;
        }
    }
    if (!received.isEmpty())
        qCDebug(lcLink, "%6lld ms received %s", elapsedMs(), printable(received).constData());
}

void CardPort::freeMailbox()
{
    // The text stays: only a new line replaces it.
    m_rxReady = false;
}

CardPort::Status CardPort::waitForInput(Clock::time_point deadline)
{
    if (const Status status = check(); status != Status::Ok)
        return status;
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return Status::Ok;
    // Whole milliseconds on the port, the rest on the clock: a pause ends on time, not up
    // to a millisecond late.
    auto wholeMs = std::chrono::floor<Ms>(left).count();
    if (m_cancellable)
        wholeMs = std::min(wholeMs, CancelPollInterval.count());
    if (wholeMs == 0) {
        std::this_thread::sleep_until(deadline);
        return check();
    }
    if (m_serial.waitForReadyRead(int(wholeMs)))
        return check();
    // Qt's wait gives up at once when the input is full.
    if (!m_failed && inputFull())
        return check();
    if (m_failed || !isPassing(m_serial.error())) {
        // A read that fails or meets the end of the line: the device is gone.
        loseDevice();
        return Status::Lost;
    }
    m_serial.clearError();
    return check();
}

CardPort::Status CardPort::check()
{
    if (m_failed)
        loseDevice();
    if (!m_serial.isOpen())
        return Status::Lost;
    if (m_cancellable && m_cancelRequested.load(std::memory_order_acquire))
        return Status::Cancelled;
    if (inputFull()) {
        qCDebug(lcLink, "%6lld ms the input is full: %lld bytes unread", elapsedMs(),
                qint64(m_serial.bytesAvailable()));
        return Status::Overflow;
    }
    return Status::Ok;
}

bool CardPort::inputFull() const
{
    return m_exchangeRunning && m_serial.bytesAvailable() >= InputQueueSize;
}

void CardPort::handleError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::WriteError &&
        error != QSerialPort::ResourceError)
        return;
    // Qt reports a read that finds nothing, as when a notice of input comes after a wait of
    // the exchange had already taken that input, as it reports a device that is gone.
    if (!deviceGone()) {
        qCDebug(lcLink, "%6lld ms %s, the device still there", elapsedMs(),
                qUtf8Printable(m_serial.errorString()));
        m_serial.clearError();
        // That read switched Qt's notices of input off: on again once Qt is done with it, or
        // a hang-up between exchanges would go unseen.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_serial.isOpen())
                    m_serial.setReadBufferSize(InputQueueSize);
            },
            Qt::QueuedConnection);
        return;
    }
    // During an exchange the wait that met the error closes the port; between exchanges
    // nobody waits, so it closes here.
    if (m_exchangeRunning)
        m_failed = true;
    else
        loseDevice();
}

bool CardPort::deviceGone() const
{
#ifdef Q_OS_UNIX
    pollfd device{int(m_serial.handle()), POLLIN, 0};
    if (device.fd < 0)
        return true;
    int ready = 0;
    do {
        ready = ::poll(&device, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready < 0 || (device.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return true;
#endif
}

void CardPort::loseDevice()
{
    const bool wasOpen = m_serial.isOpen();
    close();
    if (wasOpen) {
        qCDebug(lcLink, "%6lld ms the line is lost", elapsedMs());
        Q_EMIT lost();
    }
}

} // namespace bloqueur
