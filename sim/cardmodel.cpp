/*
 * Plays the card's side of the dialogue: bytes come in with their arrival time, and answers go out
 * through a queue of timed entries. receive passes a byte to handle, which moves the save along or
 * runs a command; nextDue and takeDue then let the caller collect what has fallen due. Nothing
 * here sleeps or reads a clock, so the times are wholly the caller's. The configured faults alter
 * the answers, the stored data or the line itself at chosen points.
 */
#include "cardmodel.h"

#include "cardcommand.h"

#include <algorithm>

namespace cardsim {

namespace {

using bloqueur::byteOf;
using bloqueur::CardCommand;
using bloqueur::NumberLength;
constexpr char Empty = bloqueur::EmptyWireByte;

QByteArray padded(QByteArray bytes, int length)
{
    if (bytes.size() < length)
        bytes.append(length - bytes.size(), Empty);
    return bytes;
}

bool isEmptySlot(const QByteArray &number)
{
    return std::all_of(number.cbegin(), number.cend(), [](char c) { return c == Empty; });
}

bool isDigit(quint8 byte)
{
    return byte >= '0' && byte <= '9';
}

bool is(quint8 byte, CardCommand command)
{
    return byte == quint8(byteOf(command));
}

CardCommand commandOf(quint8 byte)
{
    return static_cast<CardCommand>(static_cast<char>(byte));
}

} // namespace

CardState::CardState()
{
    numbers.fill(QByteArray(NumberLength, Empty));
}

// Slots count from 1, and a number outside the range is ignored. Digits are cut or padded to
// NumberLength, so that a slot keeps its fixed width.
void CardState::setNumber(int n, const QByteArray &digits)
{
    if (n < 1 || n > static_cast<int>(numbers.size()))
        return;
    numbers[n - 1] = padded(digits.left(NumberLength), NumberLength);
}

// The position of the last occupied slot, not how many are occupied: with only slots 1 and 4
// filled it gives 4, and the gap is listed as empty numbers.
int CardState::count() const
{
    int n = static_cast<int>(numbers.size());
    while (n > 0 && isEmptySlot(numbers[n - 1]))
        --n;
    return n;
}

CardModel::CardModel(const CardState &state, const Faults &faults)
    : m_state(state), m_faults(faults)
{}

// Gives false when the line must hang up on this byte, which is then counted but not handled.
bool CardModel::receive(quint8 byte, Clock::time_point at)
{
    ++m_seen[byte];
    if (matches(m_faults.hangUpAfter, byte))
        return false;
    handle(byte, at);
    // Read after handle, which may have moved m_busyUntil: the added bytes come behind the answers
    // to this byte.
    const auto after = std::max(at, m_busyUntil);
    if (matches(m_faults.strayAfter, byte))
        queueAt(after, m_faults.strayLine);
    if (matches(m_faults.overlongAfter, byte))
        queueAt(after, QByteArray(std::max(0, m_faults.overlongLength), 'A'));
    if (matches(m_faults.floodAfter, byte) && !m_faults.floodLine.isEmpty())
        m_flooding = true;
    return true;
}

std::optional<CardModel::Clock::time_point> CardModel::nextDue() const
{
    if (m_queue.empty())
        return std::nullopt;
    // Only the front is looked at, which relies on entries being queued in the order they fall
    // due.
    return m_queue.front().due;
}

// Appends to out what is due by now and gives true on reaching a hang-up. It stops there, leaving
// later entries in the queue.
bool CardModel::takeDue(Clock::time_point now, QByteArray &out)
{
    bool hangUpDue = false;
    while (!hangUpDue && !m_queue.empty() && m_queue.front().due <= now) {
        out.append(m_queue.front().bytes);
        hangUpDue = m_queue.front().hangUp;
        m_queue.pop_front();
    }
    return hangUpDue;
}

QByteArray CardModel::floodLine() const
{
    // The answers due before the flood began go first.
    if (!m_flooding || !m_queue.empty())
        return {};
    return m_faults.floodLine;
}

// The byte counts start again with each opening, so a fault's occurrence is counted from there.
// The stored numbers, mode word and counter are kept.
void CardModel::lineOpened()
{
    m_seen.fill(0);
    m_flooding = false;
    m_save = Save::Idle;
    m_queue.clear();
    m_busyUntil = {};
}

void CardModel::lineClosed()
{
    m_queue.clear();
    m_save = Save::Idle;
    m_flooding = false;
}

// Counting restarts here too, while answers already queued and a save under way go on.
void CardModel::setFaults(const Faults &faults)
{
    m_faults = faults;
    m_flooding = false;
    m_seen.fill(0);
}

void CardModel::setDelays(int delayMs, int replyDelayMs)
{
    // A negative delay would put an answer ahead of entries queued before it.
    m_delayMs = std::max(0, delayMs);
    m_replyDelayMs = std::max(0, replyDelayMs);
}

bool CardModel::matches(const std::optional<ByteMatch> &match, quint8 byte) const
{
    // Equality makes the fault strike once: for occurrence 2 the second such byte matches, the
    // third does not.
    return match && static_cast<quint8>(match->byte) == byte && m_seen[byte] == match->occurrence;
}

void CardModel::queueAt(Clock::time_point due, const QByteArray &bytes)
{
    m_queue.push_back({due, bytes});
    m_busyUntil = std::max(m_busyUntil, due);
}

std::vector<QByteArray> CardModel::loadAnswer() const
{
    const int n = m_faults.count ? *m_faults.count : m_state.count();
    const int lineLength = std::max(NumberLength, m_faults.numberLineLength.value_or(NumberLength));
    std::vector<QByteArray> lines;
    // The count goes as one raw byte, not as digits: 3 is sent as the byte 0x03, then the carriage
    // return.
    lines.push_back(QByteArray(1, static_cast<char>(static_cast<quint8>(n))) + '\r');
    // The announced count and the lines sent can differ: a count of 5 with numberLinesSent at 3
    // gives three number lines.
    const int sent = std::min(n, m_faults.numberLinesSent.value_or(n));
    for (int i = 0; i < sent; ++i) {
        const QByteArray number = i < static_cast<int>(m_state.numbers.size())
                                      ? m_state.numbers[i]
                                      : padded("99", NumberLength);
        lines.push_back(padded(number, lineLength) + '\r');
    }
    return lines;
}

void CardModel::command(char letter, Clock::time_point at)
{
    // The card works through bytes one after the other: a slow answer holds back the next.
    const auto echoDue = std::max(at, m_busyUntil) + std::chrono::milliseconds(m_delayMs);
    if (!m_faults.noEcho.contains(letter))
        queueAt(echoDue, QByteArray(1, letter) + '\r');
    // Set even when the echo is withheld, so a silent command still takes its time. For a byte at
    // 0 ms, a card busy until 50 ms and a delay of 20 ms, the echo time is 70 ms.
    m_busyUntil = std::max(m_busyUntil, echoDue);

    const auto answerDue = echoDue + std::chrono::milliseconds(m_replyDelayMs);
    if (m_faults.hangUpForAnswer.contains(letter)) {
        // The hang-up takes the place of the answer, and the return skips the command's effect:
        // the counter is not reset either.
        m_queue.push_back({answerDue, {}, true});
        m_busyUntil = std::max(m_busyUntil, answerDue);
        return;
    }
    switch (CardCommand(letter)) {
    case CardCommand::ListNumbers: {
        const std::vector<QByteArray> lines = loadAnswer();
        const std::chrono::milliseconds interval(m_faults.numberLineIntervalMs);
        // The count line leaves at answerDue and number i follows i intervals later.
        for (size_t i = 0; i < lines.size(); ++i)
            queueAt(answerDue + static_cast<int>(i) * interval, lines[i]);
        break;
    }
    case CardCommand::ReadModeWord: {
        QByteArray line =
            m_faults.modeText ? *m_faults.modeText : QByteArray::number(m_state.modeWord);
        if (!m_faults.noMarker.contains(letter))
            line.append(byteOf(CardCommand::ModeWordEnd));
        queueAt(answerDue, line + '\r');
        break;
    }
    case CardCommand::ReadCounter: {
        QByteArray line =
            m_faults.counterText ? *m_faults.counterText : QByteArray::number(m_state.counter);
        if (!m_faults.noMarker.contains(letter))
            line.append(byteOf(CardCommand::CounterEnd));
        queueAt(answerDue, line + '\r');
        break;
    }
    case CardCommand::ResetCounter:
        if (!m_faults.ignoreReset)
            m_state.counter = 0;
        break;
    default:
        break;
    }
}

void CardModel::storeSave()
{
    if (!m_faults.keepOldList) {
        m_state.numbers = m_pendingNumbers;
        m_state.modeWord = static_cast<quint16>(m_modeValue);
    }
    // Applied after the copy, so with keepOldList it is the old list that gets the damaged digit.
    if (m_faults.corruptSavedSlot && *m_faults.corruptSavedSlot >= 1 &&
        *m_faults.corruptSavedSlot <= bloqueur::SlotCount) {
        // As a byte damaged on the line: a digit becomes the next one, an empty position a 9.
        char &first = m_state.numbers[size_t(*m_faults.corruptSavedSlot - 1)][0];
        first = isDigit(quint8(first)) ? char('0' + (first - '0' + 1) % 10) : '9';
    }
    ++m_completedSaves;
}

// Gives true when the byte fits the current stage of the save. Any other byte abandons the save
// and gives false, so that handle can still take it as a command of its own.
bool CardModel::handleSave(quint8 byte)
{
    switch (m_save) {
    case Save::Idle:
        return false;
    case Save::FrameStart:
        if (is(byte, CardCommand::OpenNumber)) {
            m_frame.clear();
            m_save = Save::InFrame;
            return true;
        }
        break;
    case Save::InFrame:
        // A digit too many fails this test and the next one, which abandons the save.
        if ((isDigit(byte) || byte == quint8(Empty)) && m_frame.size() < NumberLength) {
            m_frame.append(static_cast<char>(byte));
            return true;
        }
        if (is(byte, CardCommand::CloseNumber)) {
            // The index cannot pass the end: the last frame moves the save on to
            // AwaitEndOfNumbers, where no frame is accepted.
            m_pendingNumbers[m_frameIndex++] = padded(m_frame, NumberLength);
            m_save = m_frameIndex == static_cast<int>(m_pendingNumbers.size())
                         ? Save::AwaitEndOfNumbers
                         : Save::FrameStart;
            return true;
        }
        break;
    case Save::AwaitEndOfNumbers:
        if (is(byte, CardCommand::EndNumbers)) {
            m_save = Save::AwaitModeWord;
            return true;
        }
        break;
    case Save::AwaitModeWord:
        if (is(byte, CardCommand::OpenModeWord)) {
            m_modeValue = 0;
            m_modeHasDigit = false;
            m_save = Save::ModeDigits;
            return true;
        }
        break;
    case Save::ModeDigits:
        if (isDigit(byte)) {
            // Held at 0x10000, one above the largest mode word, so a long run of digits cannot
            // overflow and still reads as too large: 70000 becomes 65536 and stays there.
            m_modeValue = std::min<quint32>(m_modeValue * 10 + (byte - '0'), 0x10000);
            m_modeHasDigit = true;
            return true;
        }
        if (is(byte, CardCommand::CloseModeWord)) {
            // With no digit or too large a value nothing is stored, yet the closing letter is
            // still accepted and echoed.
            if (m_modeHasDigit && m_modeValue <= 0xFFFF)
                storeSave();
            m_save = Save::Idle;
            return true;
        }
        break;
    }
    m_save = Save::Idle;
    return false;
}

void CardModel::handle(quint8 byte, Clock::time_point at)
{
    // Tested before the stages, so this letter restarts a save from any of them. The pending
    // numbers need no clearing: every one is overwritten before storeSave can be reached.
    if (is(byte, CardCommand::StartSave)) {
        m_save = Save::FrameStart;
        m_frameIndex = 0;
        command(byteOf(CardCommand::StartSave), at);
        return;
    }
    // handleSave changes m_save, and the echo depends on the stage the byte arrived in.
    const Save before = m_save;
    if (handleSave(byte)) {
        // Of the save's letters, those that end a stretch are echoed.
        const bool echoed =
            (before == Save::AwaitEndOfNumbers && is(byte, CardCommand::EndNumbers)) ||
            (before == Save::AwaitModeWord && is(byte, CardCommand::OpenModeWord)) ||
            (before == Save::ModeDigits && is(byte, CardCommand::CloseModeWord));
        if (echoed)
            command(static_cast<char>(byte), at);
        return;
    }
    switch (commandOf(byte)) {
    case CardCommand::ListNumbers:
    case CardCommand::ReadModeWord:
    case CardCommand::ReadCounter:
    case CardCommand::ResetCounter:
        command(static_cast<char>(byte), at);
        break;
    default:
        break; // not a command on its own: the card says nothing
    }
}

} // namespace cardsim
