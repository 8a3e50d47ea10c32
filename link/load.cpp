#include "cardlink.h"

#include "errors.h"
#include "numbertable.h"
#include "tools.h"

#include <limits>

namespace bloqueur {

namespace {

// A decimal integer in 32 bits, with an optional sign; anything else is refused.
qint32 toInt32(const QByteArray &text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<qint32>::min() ||
        value > std::numeric_limits<qint32>::max())
        throw ConversionError(QStringLiteral("'%1' n'est pas une valeur entière valide")
                                  .arg(QString::fromLatin1(text)));
    return static_cast<qint32>(value);
}

// Non-digits become "-", and a short entry is completed with "-" to 14 positions.
QByteArray toNumberText(const QByteArray &entry)
{
    QByteArray text(NumberLength, '-');
    for (int i = 0; i < NumberLength && i < entry.size(); ++i) {
        const char c = entry.at(i);
        if (c >= '0' && c <= '9')
            text[i] = c;
    }
    return text;
}

} // namespace

void CardLink::runLoad()
{
    if (!m_rs232.Active()) {
        m_ui.beep();
        m_ui.messageBox(texts::noConnection());
        return;
    }
    if (m_table.Modified() && !m_ui.askOkCancel(texts::attention(), texts::unsavedChanges()))
        return;

    m_table.ClearTable();
    SetBusy(true);
    // Lines left over by a broken exchange must not stand in for this one's answers.
    m_rs232.discardInput();

    auto lineTimeout = [this] {
        m_ui.beep();
        m_ui.messageBox(texts::noCommunication());
        SetBusy(false);
    };

    int count = 0;
    SendCommand('?');
    if (WaitEcho('?')) {
        Pause(10);
        const Clock::time_point countLimit = Clock::now() + std::chrono::milliseconds(LineLimitMs);
        while (!m_mailbox.waitReady(countLimit)) {
            m_rs232.throwPendingError();
            if (Clock::now() >= countLimit) {
                lineTimeout();
                return;
            }
        }
        const QByteArray countLine = m_mailbox.RxText();
        count = static_cast<quint8>(countLine.at(0));
        clearRxReady();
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
                limit = Clock::now() + std::chrono::milliseconds(LineLimitMs);
                if (skip > 0) {
                    --skip;
                    continue;
                }
                ++taken;
                if (taken <= SlotCount) // lines past the 15th are read and dropped
                    NumberBuffer[taken - 1] = trimControls(line).left(NumberLength);
                continue;
            }
            if (Clock::now() > limit) {
                lineTimeout();
                return;
            }
            pumpAndWait(limit + std::chrono::milliseconds(1));
        }
        m_ui.pumpMessages();

        SendCommand('U');
        if (!WaitEcho('U'))
            return;
        Pause(100);
        const Reply mode = CollectReply('V');
        if (!mode.ok)
            return;
        m_table.ApplyModeWord(toInt32(mode.value));
        m_ui.pumpMessages();

        SendCommand('Y');
        if (!WaitEcho('Y'))
            return;
        Pause(100);
        const Reply counter = CollectReply('Q');
        if (!counter.ok)
            return;
        QString counterText = QString::fromLatin1(counter.value);
        if (counterText == QLatin1String("65535"))
            counterText = QStringLiteral("0");
        m_table.setBlockedCount(counterText);
        m_ui.setEnabled(Control::Raz, counterText != QLatin1String("0"));

        for (int n = 1; n <= std::min(count, SlotCount); ++n) {
            NumberBuffer[n - 1] = toNumberText(NumberBuffer[n - 1]);
            const QString number = QString::fromLatin1(NumberBuffer[n - 1]);
            if (number != EmptyNumberText()) {
                m_table.setNumber(n, number);
                m_table.setOccupied(n, true);
            }
        }
    }

    m_table.setModified(false);
    SetBusy(false);
    m_ui.setEnabled(Control::Enregistrer, false);
    if (m_table.CountNumbers() == SlotCount)
        m_ui.setEnabled(Control::Ajouter, false);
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
        if (Clock::now() > limit) {
            m_ui.beep();
            m_ui.messageBox(texts::noCommunication());
            SetBusy(false);
            return {};
        }
        if (reply.contains(marker))
            break;
        m_mailbox.waitReady(limit + std::chrono::milliseconds(1));
    }
    QByteArray value = trimControls(reply);
    value.chop(1);
    return {true, value};
}

} // namespace bloqueur
