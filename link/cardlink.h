#pragma once

#include "mailbox.h"
#include "rs232.h"
#include "uiservices.h"

#include <QByteArray>
#include <QObject>
#include <array>
#include <chrono>

class QEventLoop;

namespace bloqueur {

class NumberTable;

// Everything between the window and the card: connecting, the mailbox, echo waits,
// pacing, busy mode, and the two exchanges (load and save). Runs on the user-interface
// thread; only the serial component's receive side runs elsewhere.
class CardLink : public QObject
{
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int EchoLimitMs = 2000;
    static constexpr int ReplyLimitMs = 10000;
    // The count wait and the number loop get the same limit as a reply.
    static constexpr int LineLimitMs = 10000;

    CardLink(NumberTable &table, UiServices &ui, QObject *parent = nullptr);
    ~CardLink() override;

    [[nodiscard]] Rs232 &rs232() { return m_rs232; }
    [[nodiscard]] RxMailbox &mailbox() { return m_mailbox; }
    [[nodiscard]] NumberTable &table() { return m_table; }

    // Connection
    void ConnectCard(bool ask);
    void Com11Click() { choosePort(1); }
    void Com21Click() { choosePort(2); }
    void Com31Click() { choosePort(3); }
    void Com41Click() { choosePort(4); }
    void Dconnecter1Click();
    void Reconnecter1Click() { ConnectCard(false); }

    // Echo, sending, busy mode
    [[nodiscard]] bool WaitEcho(char letter);
    void SendCommand(char byte);
    void SendPaced(char byte);
    void SetBusy(bool on);
    [[nodiscard]] bool busy() const { return m_busy; }
    // True while a load or a save runs; the window ignores what would start another one or
    // change the table meanwhile.
    [[nodiscard]] bool exchangeRunning() const { return m_exchangeRunning; }

    // The two exchanges. They throw ComError or ConversionError for the caller to report,
    // after leaving busy mode.
    void LoadFromCard();
    void SaveToCard();

    // Entries 1..15 at index 0..14: single-byte texts between the card and the slots.
    std::array<QByteArray, 15> NumberBuffer{};

private:
    void choosePort(int n);
    // "Déconnecter" enabled and "Reconnecter" disabled while connected, the reverse otherwise.
    void showConnected(bool connected);
    void clearRxReady();
    // Runs pending events, then sleeps until a line arrives, an event comes or the deadline.
    void pumpAndWait(Clock::time_point deadline);
    // Pause(ms) counted from the moment the last byte left.
    void pauseAfterSend(int ms);
    void leaveBusyAfterError();
    // The first step of both exchanges: beep and "La connexion n'est pas active !" when closed.
    [[nodiscard]] bool portOpenOrReport();
    // The card fell silent: beep, "Pas de communication avec la carte..", busy mode left.
    void reportNoCommunication();

    struct Reply {
        bool ok = false;
        QByteArray value;
    };
    [[nodiscard]] Reply CollectReply(char marker);
    // The count line and the number lines of "?"; false when the card fell silent.
    [[nodiscard]] bool takeCount(int &count);
    [[nodiscard]] bool takeNumberLines(int count);
    // Runs a load or a save unless one is running; an error leaves busy mode on its way out.
    void runExchange(void (CardLink::*exchange)());
    void runLoad();
    void runSave();
    [[nodiscard]] bool confirmSave();

    NumberTable &m_table;
    UiServices &m_ui;
    RxMailbox m_mailbox;
    Rs232 m_rs232{m_mailbox};
    bool m_busy = false;
    bool m_exchangeRunning = false;
    QEventLoop *m_waitLoop = nullptr;
};

// The fixed texts of the link.
namespace texts {
inline QString noConnection()
{
    return QStringLiteral("La connexion n'est pas active !");
}
inline QString noCommunication()
{
    return QStringLiteral("Pas de communication avec la carte..");
}
inline QString portBusy()
{
    return QStringLiteral("Port occupé ou inexistant");
}
inline QString unsavedChanges()
{
    return QStringLiteral("Les modifications en cours vont être perdues...");
}
inline QString attention()
{
    return QStringLiteral("Attention...");
}
inline QString loadQuestion()
{
    return QStringLiteral("Charger depuis la carte ?");
}
inline QString connecting()
{
    return QStringLiteral("Connexion en cours...");
}
inline QString confirmation()
{
    return QStringLiteral("Confirmation");
}
} // namespace texts

} // namespace bloqueur
