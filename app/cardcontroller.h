#pragma once

#include "linkresult.h"
#include "numbertable.h"
#include "timing.h"

#include <QObject>
#include <array>
#include <memory>

namespace bloqueur {

class CardLink;
class Questions;

// The program's rules, without a widget: the table the user edits, the card link, what
// the card last showed, and the questions each command asks. The window forwards the
// user's commands here and shows the state; it enables each command from the can...()
// functions alone.
class CardController : public QObject
{
    Q_OBJECT
public:
    explicit CardController(Questions &questions, const Timing &timing = {},
                            QObject *parent = nullptr);
    ~CardController() override;

    [[nodiscard]] NumberTable &table() { return m_table; }
    [[nodiscard]] const NumberTable &table() const { return m_table; }
    [[nodiscard]] CardLink &link() { return *m_link; }
    [[nodiscard]] LinkState linkState() const;
    [[nodiscard]] bool isBusy() const;
    [[nodiscard]] bool isConnected() const;
    // "COM1".."COM4" or a device path: the port opened last, or to be opened.
    [[nodiscard]] QString portName() const { return m_portName; }
    // "COM1 (/dev/ttyS0)", or the device of a machine port.
    [[nodiscard]] QString portLabel() const;

    // What the user may do now.
    [[nodiscard]] bool canEditTable() const;
    [[nodiscard]] bool canAdd() const;
    [[nodiscard]] bool canSave() const;
    [[nodiscard]] bool canResetCounter() const;

    // The user's commands.
    // The first activation of a run: open the port and offer a load.
    void connectOnStart();
    void choosePort(const QString &name);
    void disconnectCard();
    void reconnectCard();
    void loadFromCard();
    void saveToCard();
    void toggleMode(int slot);
    void setAllowOthers(bool allow);
    void resetCounter();
    void exportList();
    void importList();

    // True when nothing is unsaved or the user lets the edits go.
    [[nodiscard]] bool mayDiscardEdits();
    // A close or a quit: true when the program may end now. While an exchange runs the
    // close waits: a load is stopped, a save runs to its end; closeReady() follows.
    [[nodiscard]] bool requestClose();
    [[nodiscard]] bool isClosePending() const { return m_closePending; }

Q_SIGNALS:
    // Something the commands' enabled states depend on has changed.
    void stateChanged();
    // Bytes sent of the running exchange's total.
    void progress(int sent, int total);
    // An exchange ended, however it ended.
    void exchangeEnded();
    // A close that waited for an exchange may go ahead.
    void closeReady();
    // One short sentence that ends a load, a save, an export or an import that went through.
    void outcome(const QString &sentence);

private:
    void openPort(bool offerLoad);
    void startLoad(bool fromConnection);
    // Beep and "La connexion n'est pas active !" when the port is closed.
    [[nodiscard]] bool isConnectedOrReport();
    [[nodiscard]] bool confirmSave();
    [[nodiscard]] SaveRequest saveRequest() const;
    void linkStateChanged(LinkState state);
    void handleResult(const LinkResult &result);
    void handleConnectResult(const LinkResult &result);
    void handleLoadResult(const LinkResult &result);
    void applyLoadedCard(const LoadedCard &card);
    void handleSaveResult(const LinkResult &result);
    void reportError(const LinkResult &result);
    [[nodiscard]] std::array<QString, SlotCount> sentNumbers() const;

    Questions &m_questions;
    NumberTable m_table;
    std::unique_ptr<CardLink> m_link;

    QString m_portName = QStringLiteral("COM1");
    bool m_offerLoad = false;          // the opening under way asks to load
    bool m_loadFromConnection = false; // the running load was offered on connecting
    bool m_closePending = false;
    LinkState m_linkState = LinkState::Closed; // as last reported
    bool m_opening = false;                    // an opening asked for, its result not in yet
    bool m_closingOnPurpose = false;           // the user disconnected
    // The counter display: its "0" is still the start's (nothing to reset), or it is the
    // card's or the user's (a save resets the card's counter).
    bool m_counterFromStart = true;
    bool m_counterZeroIsKnown = false;
    QString m_listFolder; // of the last list exported or imported in this run
};

} // namespace bloqueur
