#include "cardprobe.h"

#include "cardcommand.h"
#include "cardlink.h"
#include "cardport.h"
#include "cardsession.h"
#include "frames.h"
#include "linklog.h"
#include "ports.h"

namespace bloqueur {

namespace {

// A number line is 14 positions, perhaps a line feed left over from the line before: one
// much longer is no line of the card's.
constexpr qsizetype LongestNumberLine = 32;

ProbeOutcome outcomeOf(CardPort::Status status)
{
    switch (status) {
    case CardPort::Status::Ok:
        return ProbeOutcome::Card;
    case CardPort::Status::TimedOut:
        return ProbeOutcome::NoAnswer;
    case CardPort::Status::Lost:
        return ProbeOutcome::Lost;
    case CardPort::Status::Cancelled:
        return ProbeOutcome::Cancelled;
    case CardPort::Status::Overflow:
        return ProbeOutcome::NotTheCard;
    }
    return ProbeOutcome::NotTheCard;
}

// The dialogue of "?" up to its last number line. The first line that is not what the card
// would send ends it: nothing more is sent either way.
ProbeOutcome askCount(CardPort &port, const Timing &timing)
{
    using Clock = CardPort::Clock;
    port.discardInput();
    if (const auto status = port.send(byteOf(CardCommand::ListNumbers)); status != CardPort::Status::Ok)
        return outcomeOf(status);

    QByteArray echo;
    if (const auto status = port.takeLine(Clock::now() + timing.echoLimit, echo);
        status != CardPort::Status::Ok)
        return outcomeOf(status);
    if (trimControls(echo) != "?")
        return ProbeOutcome::NotTheCard;

    QByteArray countLine;
    auto status = port.pause(timing.afterCountEcho);
    if (status == CardPort::Status::Ok)
        status = port.takeLine(Clock::now() + timing.countLimit, countLine);
    if (status != CardPort::Status::Ok)
        return status == CardPort::Status::TimedOut ? ProbeOutcome::NotTheCard
                                                    : outcomeOf(status);
    // The count byte and its carriage return; a count of 13 is its own carriage return,
    // and the one after it comes as a line of its own.
    const int count = countFromLine(countLine);
    const bool countOk = count <= SlotCount && (countLine.size() == 2 || count == 13);
    if (!countOk)
        return ProbeOutcome::NotTheCard;

    // The rest of the answer is read here, so that none of it is left for the load.
    const Clock::time_point deadline = Clock::now() + timing.numbersLimit;
    for (int left = count + (count == 13 ? 1 : 0); left > 0; --left) {
        QByteArray line;
        status = port.takeLine(deadline, line);
        if (status != CardPort::Status::Ok)
            return status == CardPort::Status::TimedOut ? ProbeOutcome::NotTheCard
                                                        : outcomeOf(status);
        if (line.size() > LongestNumberLine)
            return ProbeOutcome::NotTheCard;
    }
    return ProbeOutcome::Card;
}

} // namespace

const char *probeOutcomeName(ProbeOutcome outcome)
{
    switch (outcome) {
    case ProbeOutcome::Card:
        return "Card";
    case ProbeOutcome::NoAnswer:
        return "NoAnswer";
    case ProbeOutcome::NotTheCard:
        return "NotTheCard";
    case ProbeOutcome::Missing:
        return "Missing";
    case ProbeOutcome::InUse:
        return "InUse";
    case ProbeOutcome::NoRights:
        return "NoRights";
    case ProbeOutcome::NotSerial:
        return "NotSerial";
    case ProbeOutcome::Lost:
        return "Lost";
    case ProbeOutcome::Cancelled:
        return "Cancelled";
    }
    return "?";
}

ProbeOutcome probeCard(CardPort &port, const QString &device, const Timing &timing)
{
    // A port that another program holds does not open: it is left alone.
    if (const QString error = port.open(device); !error.isEmpty()) {
        switch (port.openFault()) {
        case PortFault::Missing:
            return ProbeOutcome::Missing;
        case PortFault::NoRights:
            return ProbeOutcome::NoRights;
        case PortFault::NotSerial:
            return ProbeOutcome::NotSerial;
        case PortFault::None:
        case PortFault::InUse:
            break;
        }
        return ProbeOutcome::InUse;
    }
    if (!port.raiseDtr().isEmpty()) {
        port.close();
        return ProbeOutcome::InUse;
    }
    port.setExchangeRunning(true);
    port.setCancellable(true);
    const ProbeOutcome outcome = askCount(port, timing);
    port.setExchangeRunning(false);
    qCDebug(lcLink, "probing %s: %s", qUtf8Printable(device), probeOutcomeName(outcome));
    if (outcome != ProbeOutcome::Card)
        port.close();
    return outcome;
}

// ---- On the link's thread

void CardSession::probe(QStringList ports)
{
    if (m_port.isOpen()) {
        m_port.close();
        Q_EMIT connectedChanged(false);
    }
    ProbeReport report;
    for (qsizetype i = 0; i < ports.size(); ++i) {
        const QString &port = ports.at(i);
        Q_EMIT probing(port, int(i + 1), int(ports.size()));
        const ProbeOutcome outcome = probeCard(m_port, resolveDevice(port), m_timing);
        report.steps.append({port, outcome});
        if (outcome == ProbeOutcome::Card) {
            report.found = port;
            Q_EMIT connectedChanged(true);
            break;
        }
        if (outcome == ProbeOutcome::Cancelled)
            break;
    }
    Q_EMIT probeFinished(report);
}

// ---- The window's side

void CardLink::probe(const QStringList &ports)
{
    if (isBusy())
        return;
    qRegisterMetaType<ProbeReport>();
    m_cancelRequested.store(false, std::memory_order_release);
    // Closed for the window from here: the search takes the port.
    portChanged(false);
    CardSession *session = m_session;
    QMetaObject::invokeMethod(session, [session, ports] { session->probe(ports); });
}

} // namespace bloqueur
