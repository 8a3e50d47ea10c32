// Finding the card's port: the one kept from the last run, a search over the machine's
// serial ports, a port that appears while no card is connected.
#include "cardcontroller.h"

#include "cardlink.h"
#include "linktexts.h"
#include "portmemory.h"
#include "ports.h"
#include "portwatcher.h"
#include "questions.h"
#include "searchtexts.h"
#include "texts.h"

#include <QFileInfo>
#include <QSet>
#include <utility>

namespace bloqueur {

namespace {

// The device a port name opens, links followed, so that one device is tried once.
QString deviceOf(const QString &port)
{
    const QString device = resolveDevice(port);
    const QString canonical = QFileInfo(device).canonicalFilePath();
    return canonical.isEmpty() ? device : canonical;
}

} // namespace

void CardController::setUpSearch()
{
    m_memory = std::make_unique<PortMemory>();
    m_watcher = std::make_unique<PortWatcher>(m_portLister);
    m_watcher->setReady([this] {
        return !m_offering && !isBusy() && !isConnected() && !m_opening && !m_startUnsettled &&
               (!m_mayInterrupt || m_mayInterrupt());
    });
    connect(m_watcher.get(), &PortWatcher::appeared, this, &CardController::portAppeared);
    connect(m_link.get(), &CardLink::probing, this, &CardController::searchStep);
    connect(m_link.get(), &CardLink::probeFinished, this, &CardController::handleProbeReport);
}

void CardController::setPortLister(PortLister lister)
{
    m_portLister = lister;
    m_watcher->setLister(std::move(lister));
}

void CardController::startFromMemory()
{
    m_startUnsettled = true;
    const PortIdentity kept = m_memory->remembered();
    if (kept.isEmpty()) {
        openPort(true); // COM1
        return;
    }
    const QString port = findPort(kept);
    if (port.isEmpty()) {
        m_startUnsettled = false;
        offerSearch(texts::rememberedPortGoneQuestion(kept.name), {});
        updateWatching();
        return;
    }
    m_portName = port;
    Q_EMIT stateChanged();
    openPort(true);
}

void CardController::startFailed()
{
    if (!std::exchange(m_startUnsettled, false))
        return;
    // The port just tried is not tried again.
    offerSearch(texts::searchQuestion(), m_portName);
    updateWatching();
}

void CardController::searchForCard()
{
    if (isBusy())
        return;
    offerSearch(texts::searchQuestion(), {});
}

void CardController::offerSearch(const QString &question, const QString &skipPort)
{
    const QStringList ports = searchCandidates(skipPort);
    if (ports.isEmpty()) {
        // Asked for: the user learns why nothing happens. After a failed start the failure
        // has been told already.
        if (skipPort.isEmpty())
            m_questions.message(texts::noPortToSearch());
        return;
    }
    if (m_questions.askYesNo(texts::searchTitle(), question))
        startSearch(ports);
}

QStringList CardController::searchCandidates(const QString &skipPort) const
{
    QStringList ports;
    QSet<QString> devices;
    if (!skipPort.isEmpty())
        devices.insert(deviceOf(skipPort));
    auto add = [&](const QString &port) {
        const QString device = deviceOf(port);
        // Only what is a serial device now: a stale name costs no time.
        if (devices.contains(device) || !isSerialDevice(device))
            return;
        devices.insert(device);
        ports << port;
    };
    // The COMn that name a device of their own first: the menu shows them checked.
    for (int n = 1; n <= ComPortCount; ++n) {
        const QByteArray variable = "BLOQUEUR_COM" + QByteArray::number(n);
        if (qEnvironmentVariableIsSet(variable.constData()))
            add(comPortName(n));
    }
    if (m_portLister) {
        for (const AvailablePort &port : m_portLister())
            add(port.location);
    }
    return ports;
}

void CardController::startSearch(const QStringList &ports)
{
    if (m_searching || ports.isEmpty())
        return;
    // The search takes the port: its closing is no loss of the line.
    if (isConnected())
        m_closingOnPurpose = true;
    m_searching = true;
    // Another card may answer: only a reset the user asked for still holds.
    m_counterUnset = false;
    m_watcher->setActive(false);
    Q_EMIT stateChanged();
    if (m_link->isBusy()) {
        // Offered as a load ends: the link leaves the load once its result is handled.
        QMetaObject::invokeMethod(
            this, [this, ports] { m_link->probe(ports); }, Qt::QueuedConnection);
        return;
    }
    m_link->probe(ports);
}

void CardController::searchStep(const QString &port, int index, int total)
{
    Q_EMIT searchProgress(texts::portLabel(port, resolveDevice(port)), index, total);
}

void CardController::handleProbeReport(const ProbeReport &report)
{
    m_searching = false;
    if (report.isFound())
        m_portName = report.found;
    Q_EMIT stateChanged();
    if (m_closePending) {
        m_closePending = false;
        Q_EMIT closeReady();
        return;
    }
    if (report.isFound()) {
        m_offerLoad = true;
        if (m_questions.askYesNo(texts::connecting(), texts::loadQuestion()))
            startLoad(true);
        return;
    }
    updateWatching();
    if (report.isCancelled())
        return;
    QStringList lines;
    for (const ProbeStep &step : report.steps)
        lines << QStringLiteral("%1 : %2").arg(texts::portLabel(step.port, resolveDevice(step.port)),
                                              texts::probeOutcome(step.outcome));
    m_questions.beep();
    m_questions.warning(texts::cardNotFound(lines.join(QLatin1Char('\n'))));
}

void CardController::portAppeared(const AvailablePort &port)
{
    m_offering = true;
    const bool yes = m_questions.askYesNo(
        texts::searchTitle(), texts::portAppearedQuestion(port.name, port.description));
    m_offering = false;
    // Meanwhile the card may have been connected by other means.
    if (yes && !isBusy() && !isConnected())
        startSearch({port.location});
}

void CardController::updateWatching()
{
    m_watcher->setActive(!isConnected() && !isBusy());
}

void CardController::rememberPort()
{
    m_memory->remember(m_portName);
}

} // namespace bloqueur
