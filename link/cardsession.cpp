/*
 * Runs the card's dialogue over one CardPort: connecting, loading, and saving with an optional
 * read-back. For a load or a save, startExchange() checks the port and resets the progress
 * counters, a run method talks to the card, and finish() ends the exchange and emits the result.
 * Port calls give a Status, which succeeded() turns into the LinkError of the LinkResult being
 * filled; the first failure ends the dialogue. The read-back reuses runLoad().
 */
#include "cardsession.h"

#include "frames.h"
#include "linklog.h"
#include "ports.h"
#include "readback.h"

#include <QMetaEnum>
#include <QStringList>

namespace bloqueur {

namespace {
// Each is one byte that runLoad() sends through sendCounted(); a command added there must be
// counted here, or progress will not end on its total.
constexpr int LoadCommands = 3; // "?", "U" and "Y"

template <typename Enum> const char *nameOf(Enum value)
{
    return QMetaEnum::fromType<Enum>().valueToKey(int(value));
}
} // namespace

CardSession::CardSession(const Timing &timing, const std::atomic<bool> &cancelRequested,
                         QObject *parent)
    : QObject(parent), m_timing(timing), m_port(cancelRequested, this)
{
    connect(&m_port, &CardPort::lost, this, [this] { Q_EMIT connectedChanged(false); });
}

// An empty error text means success. The device counts as connected only when it is open and DTR
// is raised; if either fails, the port is closed again. connectedChanged goes out before finished,
// so the state is known when the result arrives.
void CardSession::openDevice(const QString &name)
{
    LinkResult result;
    result.exchange = Exchange::Connect;
    result.device = resolveDevice(name);
    QString error = m_port.open(result.device);
    if (error.isEmpty())
        error = m_port.raiseDtr();
    if (!error.isEmpty()) {
        m_port.close();
        result.error = LinkError::PortUnavailable;
        result.systemText = error;
        result.portFault = m_port.openFault();
        if (result.portFault == PortFault::None)
            result.portFault = PortFault::InUse; // it opened, but its lines would not set
    }
    qCDebug(lcLink, "opening %s: %s", qUtf8Printable(result.device),
            error.isEmpty() ? "done" : qUtf8Printable(error));
    Q_EMIT connectedChanged(result.isOk());
    Q_EMIT finished(result);
}

void CardSession::closeDevice()
{
    m_port.close();
    Q_EMIT connectedChanged(false);
}

// With the port closed this emits finished itself, so the caller must return without finish(),
// which would emit it a second time. Otherwise progress starts again from zero.
bool CardSession::startExchange(LinkResult &result, int total)
{
    if (!m_port.isOpen()) {
        result.error = LinkError::NotConnected;
        Q_EMIT finished(result);
        return false;
    }
    m_port.setExchangeRunning(true);
    m_sent = 0;
    m_total = total;
    qCDebug(lcLink, "%s begins, %d bytes to send", nameOf(result.exchange), total);
    return true;
}

void CardSession::loadFromCard()
{
    LinkResult result;
    result.exchange = Exchange::Load;
    if (!startExchange(result, LoadCommands))
        return;
    m_port.setCancellable(true);
    runLoad(result);
    finish(result);
}

void CardSession::saveToCard(SaveRequest request)
{
    LinkResult result;
    result.exchange = Exchange::Save;
    // Built before the exchange starts because the byte count is part of the progress total: steps
    // that send 40 bytes give 40 without the check and 43 with it.
    const QList<SaveStep> steps = saveSteps(request, m_timing);
    // Never cancelled: a save stopped half-way leaves the card half-written.
    if (!startExchange(result, sentBytes(steps) + (request.verify ? LoadCommands : 0)))
        return;
    runSave(steps, result);
    if (result.isOk() && request.verify)
        verifySave(request, result);
    finish(result);
}

void CardSession::verifySave(const SaveRequest &request, LinkResult &result)
{
    // The card echoes command letters only: a data byte lost or changed on the line shows
    // only in what the card now holds.
    qCDebug(lcLink, "%6lld ms reading the card back", m_port.elapsedMs());
    // A result of its own keeps the save's Exchange::Save intact; only the card, the error and the
    // rejected text are copied over, the card even when the read-back broke off. m_sent is not
    // reset, so progress runs on.
    LinkResult readBack;
    readBack.exchange = Exchange::Load;
    runLoad(readBack);
    result.card = readBack.card;
    if (!readBack.isOk()) {
        result.error = readBack.error;
        result.rejectedText = readBack.rejectedText;
        return;
    }
    result.mismatch = readBackMismatch(request, readBack.card);
    if (!result.mismatch.isEmpty())
        result.error = LinkError::NotStored;
}

void CardSession::finish(LinkResult &result)
{
    if (lcLink().isDebugEnabled()) {
        QStringList slots;
        for (int n : std::as_const(result.mismatch.slots))
            slots << QString::number(n);
        qCDebug(lcLink, "%6lld ms %s ends: %s at %s; differing: slots [%s]%s%s", m_port.elapsedMs(),
                nameOf(result.exchange), nameOf(result.error), nameOf(result.card.stage),
                qUtf8Printable(slots.join(QLatin1Char(' '))),
                result.mismatch.modes ? ", modes" : "", result.mismatch.counter ? ", counter" : "");
    }
    // The port leaves the exchange before the signal goes out, so a receiver called directly finds
    // it already ended.
    m_port.setExchangeRunning(false);
    Q_EMIT finished(result);
}

// Writes to the result only on failure, so Ok never clears an earlier error. Without a default
// case the compiler can warn about a new Status left unmapped.
bool CardSession::succeeded(Status status, LinkResult &result)
{
    switch (status) {
    case Status::Ok:
        return true;
    case Status::TimedOut:
        result.error = LinkError::NoCommunication;
        break;
    case Status::Lost:
        result.error = LinkError::LineLost;
        break;
    case Status::Cancelled:
        result.error = LinkError::Cancelled;
        break;
    case Status::Overflow:
        result.error = LinkError::Garbled;
        break;
    }
    return false;
}

CardSession::Status CardSession::sendCounted(char byte)
{
    const Status status = m_port.send(byte);
    if (status == Status::Ok)
        Q_EMIT progress(++m_sent, m_total);
    return status;
}

void CardSession::runLoad(LinkResult &result)
{
    LoadedCard &card = result.card;
    // Lines left over by a broken exchange must not stand in for this one's answers.
    m_port.discardInput();

    // The stage is set before each step, so a failed load names the step that was under way; what
    // was read earlier stays in the card.
    card.stage = LoadStage::CountEcho;
    if (!succeeded(sendCounted('?'), result) ||
        !succeeded(m_port.waitEcho('?', m_timing.echoLimit), result))
        return;

    card.stage = LoadStage::Count;
    QByteArray countLine;
    // The count's limit starts after the pause: || evaluates the second call, with its
    // Clock::now(), only once pause() has succeeded.
    if (!succeeded(m_port.pause(m_timing.afterCountEcho), result) ||
        !succeeded(m_port.takeLine(CardPort::Clock::now() + m_timing.countLimit, countLine),
                   result))
        return;
    card.count = countFromLine(countLine);

    card.stage = LoadStage::NumberLines;
    readNumberLines(result);
    if (!result.isOk())
        return;

    card.stage = LoadStage::ModeWord;
    QByteArray modeValue;
    if (!succeeded(askValue('U', 'V', modeValue), result))
        return;
    card.modeWord = parseDecimal(modeValue);
    if (!card.modeWord) {
        result.error = LinkError::NotANumber;
        result.rejectedText = modeValue;
        return;
    }

    card.stage = LoadStage::Counter;
    QByteArray counterValue;
    if (!succeeded(askValue('Y', 'Q', counterValue), result))
        return;
    card.counter = counterDisplay(counterValue);
    card.counterUnset = isUnsetCounter(counterValue);

    // Only entries that were read take the slot form: a count of 20 gives min(20, 15) = 15 of
    // them, a count of 0 none.
    for (int n = 1; n <= std::min(card.count, SlotCount); ++n)
        card.entries[n - 1] = numberTextFromEntry(card.entries[n - 1]);
    card.stage = LoadStage::Complete;
}

void CardSession::readNumberLines(LinkResult &result)
{
    LoadedCard &card = result.card;
    // One limit for the whole loop, so that a card dripping lines cannot hold it for long.
    const CardPort::Clock::time_point deadline = CardPort::Clock::now() + m_timing.numbersLimit;
    // A count of 13 is itself a carriage return: its own terminator follows as a line.
    int skip = card.count == 13 ? 1 : 0;
    for (int taken = 0; taken < card.count;) {
        QByteArray line;
        if (!succeeded(m_port.takeLine(deadline, line), result))
            return;
        if (skip > 0) {
            --skip;
        } else if (++taken <= SlotCount) {
            card.entries[taken - 1] = numberEntry(line); // lines past the 15th are dropped
        }
    }
}

void CardSession::runSave(const QList<SaveStep> &steps, LinkResult &result)
{
    // A line or an echo left by a broken exchange must not pass for this one's "K".
    m_port.discardInput();
    for (const SaveStep &step : steps) {
        Status status = Status::Ok;
        switch (step.kind) {
        case SaveStep::Kind::Send:
            status = sendCounted(step.byte);
            if (status == Status::Ok && step.pause.count() > 0)
                status = m_port.pauseAfterSend(step.pause);
            break;
        case SaveStep::Kind::AwaitEcho:
            status = m_port.waitEcho(step.byte, m_timing.echoLimit);
            break;
        case SaveStep::Kind::Pause:
            status = m_port.pause(step.pause);
            break;
        }
        if (!succeeded(status, result))
            return;
    }
}

CardSession::Status CardSession::askValue(char command, char marker, QByteArray &value)
{
    // Each step runs only while status is still Ok, so the caller gets the first failure. The
    // value is to be used only after Ok.
    Status status = sendCounted(command);
    if (status == Status::Ok)
        status = m_port.waitEcho(command, m_timing.echoLimit);
    if (status == Status::Ok)
        status = m_port.pause(m_timing.afterReplyEcho);
    if (status == Status::Ok)
        status = m_port.collectReply(marker, m_timing.replyLimit, value);
    return status;
}

} // namespace bloqueur
