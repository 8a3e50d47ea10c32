#include "cardlink.h"

#include "errors.h"
#include "frames.h"
#include "numbertable.h"
#include "tools.h"

#include <QEventLoop>
#include <QTimer>
#include <thread>

namespace bloqueur {

CardLink::CardLink(NumberTable &table, UiServices &ui, QObject *parent)
    : QObject(parent), m_table(table), m_ui(ui)
{
    // Every edit of the table makes it worth saving.
    connect(&m_table, &NumberTable::edited, this,
            [this] { m_ui.setEnabled(Control::Enregistrer, true); });
    connect(&m_rs232, &Rs232::lineStored, this, [this] {
        if (m_waitLoop)
            m_waitLoop->quit();
    });
    connect(&m_rs232, &Rs232::deviceLost, this, [this] {
        showConnected(false);
        if (m_waitLoop)
            m_waitLoop->quit();
    });
}

CardLink::~CardLink() = default;

void CardLink::ConnectCard(bool ask)
{
    try {
        m_rs232.setActive(true);
        m_rs232.raiseDtr();
        if (ask && m_ui.askYesNo(texts::connecting(), texts::loadQuestion()))
            LoadFromCard();
        showConnected(true);
    } catch (...) {
        m_rs232.setActive(false);
        showConnected(false);
        m_ui.messageBox(texts::portBusy());
    }
}

void CardLink::showConnected(bool connected)
{
    m_ui.setEnabled(Control::Dconnecter, connected);
    m_ui.setEnabled(Control::Reconnecter, !connected);
}

void CardLink::choosePort(int n)
{
    m_rs232.setActive(false);
    m_ui.checkPortItem(n);
    m_rs232.setDeviceName(QStringLiteral("COM%1").arg(n));
    ConnectCard(true);
}

void CardLink::Dconnecter1Click()
{
    m_rs232.setActive(false);
    showConnected(false);
}

bool CardLink::WaitEcho(char letter)
{
    const Clock::time_point start = Clock::now();
    const Clock::time_point limit = start + std::chrono::milliseconds(EchoLimitMs);
    const QByteArray wanted = trimControls(QByteArray(1, letter));
    m_ui.refresh();
    for (;;) {
        m_ui.pumpMessages();
        m_rs232.throwPendingError();
        if (Clock::now() > limit) {
            reportNoCommunication();
            return false;
        }
        if (trimControls(m_mailbox.RxText()) == wanted) {
            clearRxReady();
            return true;
        }
        pumpAndWait(limit + std::chrono::milliseconds(1));
    }
}

bool CardLink::portOpenOrReport()
{
    if (m_rs232.Active())
        return true;
    // The port may have closed by itself (a lost device) a moment ago: say so in the menu now.
    showConnected(false);
    m_ui.beep();
    m_ui.messageBox(texts::noConnection());
    return false;
}

void CardLink::reportNoCommunication()
{
    m_ui.beep();
    m_ui.messageBox(texts::noCommunication());
    SetBusy(false);
}

void CardLink::SendCommand(char byte)
{
    m_rs232.write(byte);
}

void CardLink::SendPaced(char byte)
{
    SendCommand(byte);
    pauseAfterSend(13);
    m_ui.pumpMessages();
}

void CardLink::SetBusy(bool on)
{
    m_busy = on;
    m_ui.setBusyCursor(on);
    for (Control control : {Control::GestionCarte, Control::Apropos, Control::Ajouter,
                            Control::CheckBox, Control::Quitter})
        m_ui.setEnabled(control, !on);
    if (m_table.blockedCount() != QLatin1String("0"))
        m_ui.setEnabled(Control::Raz, !on);
    if (on)
        m_ui.setEnabled(Control::Enregistrer, false);
    else if (m_table.isModified())
        m_ui.setEnabled(Control::Enregistrer, true);
}

void CardLink::clearRxReady()
{
    m_mailbox.clearReady();
    m_rs232.resumeReceive();
}

void CardLink::pumpAndWait(Clock::time_point deadline)
{
    // Events already waiting were handled by the caller's pump; anything that arrives from
    // now on (a line, a click, the deadline) ends the wait.
    const auto remaining =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (remaining <= 0)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(remaining));
    QEventLoop *outer = m_waitLoop;
    m_waitLoop = &loop;
    loop.exec();
    m_waitLoop = outer;
}

void CardLink::pauseAfterSend(int ms)
{
    // Counted from the moment the byte left, so that the card sees at least the full pause.
    // Sleeps on the clock to the microsecond rather than rounding up to whole milliseconds.
    const Clock::time_point until = m_rs232.waitWritten() + std::chrono::milliseconds(ms);
    while (Clock::now() < until)
        std::this_thread::sleep_until(until);
}

void CardLink::leaveBusyAfterError()
{
    if (m_busy)
        SetBusy(false);
    // A lost device has closed the port: the menu says so at once, not only when the
    // event thread's notice comes through.
    if (!m_rs232.Active())
        showConnected(false);
}

void CardLink::runExchange(void (CardLink::*exchange)())
{
    if (m_exchangeRunning)
        return; // only one exchange at a time
    m_exchangeRunning = true;
    try {
        (this->*exchange)();
    } catch (...) {
        leaveBusyAfterError();
        m_exchangeRunning = false;
        throw;
    }
    m_exchangeRunning = false;
}

void CardLink::LoadFromCard()
{
    runExchange(&CardLink::runLoad);
}

void CardLink::SaveToCard()
{
    runExchange(&CardLink::runSave);
}

} // namespace bloqueur
