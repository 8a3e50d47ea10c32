/*
 * Loads the card into the number table, taking received lines from the mailbox. runLoad() asks
 * "?", "U" and "Y" in turn; takeCount(), takeNumberLines() and CollectReply() wait for the
 * answers, report a timeout themselves and make runLoad() return at once. Number lines rest in
 * NumberBuffer and reach the table only after the counter has been read.
 */
#include "cardlink.h"

#include "errors.h"
#include "frames.h"
#include "numbertable.h"
#include "tools.h"

namespace bloqueur {

void CardLink::runLoad()
{
    if (!portOpenOrReport())
        return;
    // Asked before the table is cleared, so refusing leaves it as it was.
    if (m_table.isModified() && !m_ui.askOkCancel(texts::attention(), texts::unsavedChanges()))
        return;

    m_table.clear();
    SetBusy(true);
    // Lines left over by a broken exchange must not stand in for this one's answers.
    m_rs232.discardInput();

    int count = 0;
    SendCommand('?');
    if (WaitEcho('?')) {
        Pause(10);
        if (!takeCount(count) || !takeNumberLines(count))
            return;
        m_ui.pumpMessages();

        SendCommand('U');
        if (!WaitEcho('U'))
            return;
        Pause(100);
        const Reply mode = CollectReply('V');
        if (!mode.ok)
            return;
        m_table.applyModeWord(parseDecimal(mode.value));
        m_ui.pumpMessages();

        SendCommand('Y');
        if (!WaitEcho('Y'))
            return;
        Pause(100);
        const Reply counter = CollectReply('Q');
        if (!counter.ok)
            return;
        const QString counterText = counterDisplay(counter.value);
        m_table.setBlockedCount(counterText);
        // A counter never set (65535) also reads "0" here, so Raz is disabled for it too.
        m_ui.setEnabled(Control::Raz, counterText != QLatin1String("0"));

        for (int n = 1; n <= std::min(count, SlotCount); ++n) {
            NumberBuffer[n - 1] = numberTextFromEntry(NumberBuffer[n - 1]);
            const QString number = QString::fromLatin1(NumberBuffer[n - 1]);
            // A slot that reads as the empty number is neither set nor marked occupied.
            if (number != emptyNumberText()) {
                m_table.setNumber(n, number);
                m_table.setOccupied(n, true);
            }
        }
    }

    m_table.setModified(false);
    SetBusy(false);
    m_ui.setEnabled(Control::Enregistrer, false);
    if (m_table.occupiedCount() == SlotCount)
        m_ui.setEnabled(Control::Ajouter, false);
}

bool CardLink::takeCount(int &count)
{
    // No events here: the card answers the echo with its count at once.
    const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(LineLimitMs);
    // waitReady() can return early through interrupt(), so false is not yet a timeout: a pending
    // port error is thrown first, and only then is the clock checked.
    while (!m_mailbox.waitReady(limit)) {
        m_rs232.throwPendingError();
        if (Clock::now() >= limit) {
            reportNoCommunication();
            return false;
        }
    }
    count = countFromLine(m_mailbox.RxText());
    clearRxReady();
    return true;
}

bool CardLink::takeNumberLines(int count)
{
    // A count of 13 is itself a carriage return: its own terminator follows as a line.
    int skip = count == 13 ? 1 : 0;
    int taken = 0;
    Clock::time_point limit = Clock::now() + std::chrono::milliseconds(LineLimitMs);
    while (taken < count) {
        m_ui.pumpMessages();
        m_rs232.throwPendingError();
        if (m_mailbox.RxReady()) {
            const QByteArray line = m_mailbox.RxText();
            clearRxReady();
            // Each line restarts the limit, so it bounds the silence between lines and not the
            // whole list.
            limit = Clock::now() + std::chrono::milliseconds(LineLimitMs);
            if (skip > 0) {
                --skip;
            } else if (++taken <= SlotCount) {
                NumberBuffer[taken - 1] = numberEntry(line); // lines past the 15th are dropped
            }
            continue;
        }
        if (Clock::now() > limit) {
            reportNoCommunication();
            return false;
        }
        pumpAndWait(limit + std::chrono::milliseconds(1));
    }
    return true;
}

CardLink::Reply CardLink::CollectReply(char marker)
{
    QByteArray reply;
    const Clock::time_point start = Clock::now();
    const Clock::time_point limit = start + std::chrono::milliseconds(ReplyLimitMs);
    for (;;) {
        m_rs232.throwPendingError();
        if (m_mailbox.RxReady()) {
            reply += m_mailbox.RxText();
            m_mailbox.setRxText({});
            clearRxReady();
        }
        // One limit covers the whole reply, which may be gathered from several lines. It is tested
        // before the marker, so an answer completed too late still counts as none.
        if (Clock::now() > limit) {
            reportNoCommunication();
            return {};
        }
        if (reply.contains(marker))
            break;
        // Waiting 1 ms past the limit makes the strict test above true once the wait runs out.
        m_mailbox.waitReady(limit + std::chrono::milliseconds(1));
    }
    return {true, replyValue(reply)};
}

} // namespace bloqueur
