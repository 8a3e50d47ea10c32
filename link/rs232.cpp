#include "rs232.h"

#include "errors.h"
#include "frames.h"
#include "mailbox.h"

#include <QSerialPort>
#include <QThread>

namespace bloqueur {

namespace {
QString closedPortText()
{
    return QStringLiteral("Opération impossible : le port est fermé");
}

QString lostLineText()
{
    return QStringLiteral("La liaison avec la carte est coupée");
}
} // namespace

QString resolveDevice(const QString &name)
{
#ifdef Q_OS_WIN
    return name;
#else
    static const QStringList comNames{QStringLiteral("COM1"), QStringLiteral("COM2"),
                                      QStringLiteral("COM3"), QStringLiteral("COM4")};
    const int index = comNames.indexOf(name);
    if (index < 0)
        return name;
    const QByteArray variable = "BLOQUEUR_COM" + QByteArray::number(index + 1);
    const QString fromEnvironment = qEnvironmentVariable(variable.constData());
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStringLiteral("/dev/ttyS%1").arg(index);
#endif
}

// Lives on the event thread and is the only user of the QSerialPort.
class PortWorker : public QObject
{
public:
    explicit PortWorker(Rs232 &owner) : m_owner(owner) {}
    ~PortWorker() override { close(); }

    // Runs on the event thread; the outcome goes back through the owner's mutex.
    void runCommand()
    {
        Rs232::Command command = Rs232::Close;
        QString device;
        {
            std::lock_guard lock(m_owner.m_mutex);
            command = m_owner.m_command;
            device = m_owner.m_openDevice;
        }
        QString result;
        switch (command) {
        case Rs232::Open:
            result = open(device);
            break;
        case Rs232::Close:
            close();
            break;
        case Rs232::RaiseDtr:
            result = raiseDtr();
            break;
        case Rs232::DiscardInput:
            discardInput();
            break;
        }
        {
            std::lock_guard lock(m_owner.m_mutex);
            m_owner.m_commandResult = result;
            ++m_owner.m_commandsRun;
        }
        m_owner.m_commandDone.notify_all();
    }

    QString open(const QString &device)
    {
        m_port = new QSerialPort(this);
        m_port->setPortName(device);
        m_port->setReadBufferSize(InputQueueSize);
        const bool opened =
            m_port->open(QIODevice::ReadWrite) && m_port->setBaudRate(QSerialPort::Baud9600) &&
            m_port->setDataBits(QSerialPort::Data8) && m_port->setParity(QSerialPort::NoParity) &&
            m_port->setStopBits(QSerialPort::OneStop) &&
            m_port->setFlowControl(QSerialPort::NoFlowControl);
        if (!opened) {
            const QString text = m_port->errorString();
            close();
            // Never an empty text: the caller takes an empty one for success.
            return text.isEmpty() ? QStringLiteral("Ouverture impossible") : text;
        }
        m_port->clear(QSerialPort::AllDirections);
        m_framer.reset();
        QObject::connect(m_port, &QSerialPort::readyRead, this, [this] { rs232RxChar(); });
        QObject::connect(m_port, &QSerialPort::errorOccurred, this,
                         [this](QSerialPort::SerialPortError error) { onError(error); });
        return {};
    }

    void close()
    {
        if (!m_port)
            return;
        m_port->disconnect(this);
        m_port->close();
        m_port->deleteLater(); // close() may run inside one of the port's own signals
        m_port = nullptr;
        m_framer.reset(); // a half-read line is dropped
    }

    // Empty when DTR is up or the device has no modem-control lines.
    QString raiseDtr()
    {
        if (!m_port)
            return closedPortText();
        if (m_port->setDataTerminalReady(true))
            return {};
        if (m_port->error() == QSerialPort::UnsupportedOperationError) {
            m_port->clearError();
            return {};
        }
        const QString text = m_port->errorString();
        return text.isEmpty() ? QStringLiteral("Impossible de lever DTR") : text;
    }

    void write(char byte)
    {
        if (!m_port)
            m_owner.recordError(closedPortText());
        else if (m_port->write(&byte, 1) != 1)
            loseDevice();
        else
            m_port->flush(); // out now, not at the next turn; a failure comes as WriteError
        m_owner.noteWritten();
    }

    // The receive handler: takes one line, carriage return included, into an empty mailbox.
    void rs232RxChar()
    {
        if (!m_port)
            return;
        RxMailbox &mailbox = m_owner.m_mailbox;
        while (!mailbox.RxReady()) {
            char byte = 0;
            if (!m_port->getChar(&byte))
                return; // nothing more queued: the line goes on at the next event
            if (std::optional<QByteArray> line = m_framer.push(byte)) {
                mailbox.store(*line);
                Q_EMIT m_owner.lineStored();
                return;
            }
        }
    }

    void discardInput()
    {
        if (m_port) {
            m_port->clear(QSerialPort::Input);
            m_port->readAll();
        }
        m_framer.reset();
        m_owner.m_mailbox.setRxText({});
        m_owner.m_mailbox.clearReady();
    }

private:
    void onError(QSerialPort::SerialPortError error)
    {
        // A read or a write that fails, or a read that meets the end of the line, means the
        // device is gone (a hung-up line, an unplugged adapter); a failed read's notifier
        // would fire again and again.
        if (error == QSerialPort::ReadError || error == QSerialPort::WriteError ||
            error == QSerialPort::ResourceError)
            loseDevice();
    }

    void loseDevice()
    {
        if (!m_port)
            return;
        close();
        // Closed before the error is told, so that whoever meets the error finds the port
        // closed too.
        m_owner.m_open.store(false, std::memory_order_release);
        m_owner.recordError(lostLineText());
        Q_EMIT m_owner.deviceLost();
    }

    Rs232 &m_owner;
    QSerialPort *m_port = nullptr;
    LineFramer m_framer;
};

Rs232::Rs232(RxMailbox &mailbox, QObject *parent) : QObject(parent), m_mailbox(mailbox) {}

Rs232::~Rs232()
{
    stopThread();
}

void Rs232::setDeviceName(const QString &name)
{
    if (Active())
        throw ComError(QStringLiteral("Impossible de changer de port pendant qu'il est ouvert"));
    m_deviceName = name;
}

void Rs232::setActive(bool active)
{
    if (active == Active())
        return;
    stopThread(); // a port closed by a lost device still has its thread
    if (!active)
        return;

    {
        std::lock_guard lock(m_mutex);
        m_error.clear();
        m_postedCount = m_writtenCount = 0;
        m_openDevice = resolveDevice(m_deviceName);
    }
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("rs232"));
    m_worker = new PortWorker(*this);
    m_worker->moveToThread(m_thread);
    PortWorker *worker = m_worker;
    connect(m_thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(
        this, &Rs232::writeRequested, worker, [worker](char byte) { worker->write(byte); },
        Qt::QueuedConnection);
    connect(
        this, &Rs232::receiveRequested, worker, [worker] { worker->rs232RxChar(); },
        Qt::QueuedConnection);
    connect(
        this, &Rs232::commandRequested, worker, [worker] { worker->runCommand(); },
        Qt::QueuedConnection);
    m_thread->start(QThread::TimeCriticalPriority);

    const QString error = runCommand(Open);
    if (!error.isEmpty()) {
        stopThread();
        throw ComError(error);
    }
    m_open.store(true, std::memory_order_release);
}

QString Rs232::runCommand(Command command)
{
    std::unique_lock lock(m_mutex);
    m_command = command;
    const quint64 ticket = ++m_commandsAsked;
    lock.unlock();
    Q_EMIT commandRequested();
    lock.lock();
    m_commandDone.wait(lock, [this, ticket] { return m_commandsRun >= ticket; });
    return m_commandResult;
}

void Rs232::stopThread()
{
    m_open.store(false, std::memory_order_release);
    if (!m_thread)
        return;
    runCommand(Close);
    disconnect(this, nullptr, m_worker, nullptr);
    m_thread->quit();
    m_thread->wait();
    delete m_thread; // the worker went with the thread's last events
    m_thread = nullptr;
    m_worker = nullptr;
    std::lock_guard lock(m_mutex);
    m_writtenCount = m_postedCount;
    m_written.notify_all();
}

void Rs232::raiseDtr()
{
    if (!Active())
        throw ComError(closedPortText());
    const QString error = runCommand(RaiseDtr);
    if (!error.isEmpty())
        throw ComError(error);
}

void Rs232::write(char byte)
{
    throwPendingError();
    if (!Active())
        throw ComError(closedPortText());
    {
        std::lock_guard lock(m_mutex);
        ++m_postedCount;
    }
    Q_EMIT writeRequested(byte);
}

Rs232::Clock::time_point Rs232::waitWritten()
{
    std::unique_lock lock(m_mutex);
    m_written.wait(lock, [this] { return m_writtenCount >= m_postedCount; });
    return m_lastWrite;
}

void Rs232::resumeReceive()
{
    if (m_worker)
        Q_EMIT receiveRequested();
}

void Rs232::discardInput()
{
    if (m_worker) {
        runCommand(DiscardInput);
    } else {
        m_mailbox.setRxText({});
        m_mailbox.clearReady();
    }
}

void Rs232::throwPendingError()
{
    QString error;
    {
        std::lock_guard lock(m_mutex);
        error.swap(m_error);
    }
    if (!error.isEmpty())
        throw ComError(error);
}

void Rs232::recordError(const QString &text)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_error.isEmpty())
            m_error = text;
    }
    m_mailbox.interrupt();
}

void Rs232::noteWritten()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_writtenCount;
        m_lastWrite = Clock::now();
    }
    m_written.notify_all();
}

} // namespace bloqueur
