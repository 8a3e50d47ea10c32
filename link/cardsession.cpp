#include "cardsession.h"

#include "frames.h"
#include "numbertable.h"
#include "readback.h"

namespace bloqueur {

namespace {
constexpr int LoadCommands = 3; // "?", "U" and "Y"

int saveLength(const SaveRequest &request)
{
    int bytes = 1; // "K"
    for (const QByteArray &number : request.numbers)
        bytes += 2 + int(number.size());                         // "N", the number, "M"
    bytes += 1 + 1 + int(modeText(request.modeWord).size()) + 1; // "Z", "F", digits, "G"
    return bytes + (request.resetCounter ? 1 : 0);               // "O"
}
} // namespace

CardSession::CardSession(const Timing &timing, const std::atomic<bool> &cancelRequested,
                         QObject *parent)
    : QObject(parent), m_timing(timing), m_port(cancelRequested, this)
{
    connect(&m_port, &CardPort::lost, this, [this] { Q_EMIT connectedChanged(false); });
}

void CardSession::openDevice(const QString &name)
{
    LinkResult result;
    result.exchange = Exchange::Connect;
    QString error = m_port.open(resolveDevice(name));
    if (error.isEmpty())
        error = m_port.raiseDtr();
    if (!error.isEmpty()) {
        m_port.close();
        result.error = LinkError::PortUnavailable;
        result.text = texts::portUnavailable();
    }
    Q_EMIT connectedChanged(result.isOk());
    Q_EMIT finished(result);
}

void CardSession::closeDevice()
{
    m_port.close();
    Q_EMIT connectedChanged(false);
}

bool CardSession::startExchange(LinkResult &result, int total)
{
    if (!m_port.isOpen()) {
        result.error = LinkError::NotConnected;
        result.text = texts::noConnection();
        Q_EMIT finished(result);
        return false;
    }
    m_port.setExchangeRunning(true);
    m_sent = 0;
    m_total = total;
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
    // Never cancelled: a save stopped half-way leaves the card half-written.
    if (!startExchange(result, saveLength(request) + (request.verify ? LoadCommands : 0)))
        return;
    runSave(request, result);
    if (result.isOk() && request.verify)
        verifySave(request, result);
    finish(result);
}

void CardSession::verifySave(const SaveRequest &request, LinkResult &result)
{
    // The card echoes command letters only: a data byte lost or changed on the line shows
    // only in what the card now holds.
    LinkResult readBack;
    readBack.exchange = Exchange::Load;
    runLoad(readBack);
    if (!readBack.isOk()) {
        result.error = readBack.error;
        result.text = readBack.text;
        return;
    }
    const QString difference = readBackDifference(request, readBack.card);
    if (!difference.isEmpty()) {
        result.error = LinkError::NotStored;
        result.text = difference;
    }
}

void CardSession::finish(LinkResult &result)
{
    m_port.setExchangeRunning(false);
    Q_EMIT finished(result);
}

bool CardSession::succeeded(Status status, LinkResult &result)
{
    switch (status) {
    case Status::Ok:
        return true;
    case Status::TimedOut:
        result.error = LinkError::NoCommunication;
        result.text = texts::noCommunication();
        break;
    case Status::Lost:
        result.error = LinkError::LineLost;
        result.text = texts::lineLost();
        break;
    case Status::Cancelled:
        result.error = LinkError::Cancelled;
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

    card.stage = LoadStage::CountEcho;
    if (!succeeded(sendCounted('?'), result) ||
        !succeeded(m_port.waitEcho('?', m_timing.echoLimit), result))
        return;

    card.stage = LoadStage::Count;
    QByteArray countLine;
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
        result.text = notANumberText(modeValue);
        return;
    }

    card.stage = LoadStage::Counter;
    QByteArray counterValue;
    if (!succeeded(askValue('Y', 'Q', counterValue), result))
        return;
    card.counter = counterDisplay(counterValue);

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

void CardSession::runSave(const SaveRequest &request, LinkResult &result)
{
    const Timing &t = m_timing;
    // A line or an echo left by a broken exchange must not pass for this one's "K".
    m_port.discardInput();
    if (!succeeded(sendCounted('K'), result) ||
        !succeeded(m_port.waitEcho('K', t.echoLimit), result))
        return;

    for (const QByteArray &number : request.numbers) {
        if (!succeeded(sendCounted('N'), result) ||
            !succeeded(m_port.pauseAfterSend(t.afterFrameOpen), result))
            return;
        for (char byte : number) {
            if (!succeeded(sendCounted(byte), result) ||
                !succeeded(m_port.pauseAfterSend(t.afterDataByte), result))
                return;
        }
        if (!succeeded(sendCounted('M'), result) ||
            !succeeded(m_port.pauseAfterSend(t.afterCommand), result))
            return;
    }

    if (!succeeded(sendCommandAndWaitEcho('Z'), result) ||
        !succeeded(m_port.pause(t.afterEcho), result))
        return;

    if (!succeeded(sendCommandAndWaitEcho('F'), result) ||
        !succeeded(m_port.pause(t.afterEcho), result))
        return;
    for (char digit : modeText(request.modeWord)) {
        if (!succeeded(sendCounted(digit), result) ||
            !succeeded(m_port.pauseAfterSend(t.afterDataByte), result))
            return;
    }

    if (!succeeded(sendCommandAndWaitEcho('G'), result) ||
        !succeeded(m_port.pause(t.afterEcho), result))
        return;

    if (request.resetCounter)
        (void)succeeded(sendCommandAndWaitEcho('O'), result);
}

CardSession::Status CardSession::askValue(char command, char marker, QByteArray &value)
{
    Status status = sendCounted(command);
    if (status == Status::Ok)
        status = m_port.waitEcho(command, m_timing.echoLimit);
    if (status == Status::Ok)
        status = m_port.pause(m_timing.afterReplyEcho);
    if (status == Status::Ok)
        status = m_port.collectReply(marker, m_timing.replyLimit, value);
    return status;
}

CardSession::Status CardSession::sendCommandAndWaitEcho(char letter)
{
    Status status = sendCounted(letter);
    if (status == Status::Ok)
        status = m_port.pauseAfterSend(m_timing.afterCommand);
    if (status == Status::Ok)
        status = m_port.waitEcho(letter, m_timing.echoLimit);
    return status;
}

} // namespace bloqueur
