/*
 * Sends the table's numbers and mode word to the card, after a question when the choices would
 * allow or block every number. The dialogue is strictly ordered: the echo of K, Z, F, G and O must
 * come before the save goes on, and a failed wait ends it there. The table is marked unmodified
 * only after the last echo, so a save cut short does not pass for a finished one.
 */
#include "cardlink.h"

#include "frames.h"
#include "numbertable.h"
#include "tools.h"

namespace bloqueur {

namespace {
QString allowAllQuestion()
{
    return QStringLiteral("Les choix actuels autorisent tous les numéros.\r"
                          "Voulez-vous conserver ces choix ?");
}

QString blockAllQuestion()
{
    return QStringLiteral("Les choix actuels bloquent tous les numéros.\r"
                          "Voulez-vous conserver ces choix ?");
}
} // namespace

bool CardLink::confirmSave()
{
    // Counted over the occupied slots, so that a gap left by a load does not count.
    int occupied = 0;
    int authorised = 0;
    for (int n = 1; n <= SlotCount; ++n) {
        const NumberSlot &slot = m_table.slot(n);
        if (!slot.occupied)
            continue;
        ++occupied;
        if (slot.mode == SlotMode::Authorised)
            ++authorised;
    }
    const bool allowOthers = m_table.allowOthers();
    // Taken first because an empty table would also meet one of the two tests below, which do not
    // beep.
    if (occupied == 0) {
        m_ui.beep();
        return m_ui.askYesNo(texts::confirmation(),
                             allowOthers ? allowAllQuestion() : blockAllQuestion());
    }
    // With three occupied slots, all authorised, and others allowed, nothing is blocked. With two
    // of the three authorised, neither test holds and the save goes on without a question.
    if (authorised == occupied && allowOthers)
        return m_ui.askYesNo(texts::confirmation(), allowAllQuestion());
    if (authorised == 0 && !allowOthers)
        return m_ui.askYesNo(texts::confirmation(), blockAllQuestion());
    return true;
}

void CardLink::runSave()
{
    if (!portOpenOrReport())
        return;
    if (!confirmSave())
        return;

    m_ui.parkFocus();
    SetBusy(true);

    for (int n = 1; n <= SlotCount; ++n) {
        // All the numbers are encoded before the first byte leaves; the frames below read only
        // this copy.
        NumberBuffer[n - 1] = wireNumber(m_table.slot(n).number);
    }

    // A line or an echo left by a broken exchange must not pass for this one's "K".
    m_rs232.discardInput();
    SendCommand('K');
    if (!WaitEcho('K'))
        return;

    for (const QByteArray &entry : NumberBuffer) {
        SendCommand('N');
        pauseAfterSend(100);
        for (char byte : entry)
            SendPaced(byte);
        SendCommand('M');
        pauseAfterSend(50);
    }

    SendCommand('Z');
    pauseAfterSend(50);
    if (!WaitEcho('Z'))
        return;
    Pause(50);

    const QByteArray digits = modeText(m_table.buildModeWord());
    SendCommand('F');
    pauseAfterSend(50);
    if (!WaitEcho('F'))
        return;
    Pause(50);
    for (char digit : digits)
        SendPaced(digit);

    SendCommand('G');
    pauseAfterSend(50);
    if (!WaitEcho('G'))
        return;
    Pause(50);

    if (m_table.blockedCount() == QLatin1String("0")) {
        SendCommand('O');
        pauseAfterSend(50);
        if (!WaitEcho('O'))
            return;
    }

    m_table.setModified(false);
    SetBusy(false);
    m_ui.setEnabled(Control::Enregistrer, false);
    if (m_table.occupiedCount() == SlotCount)
        m_ui.setEnabled(Control::Ajouter, false);
}

} // namespace bloqueur
