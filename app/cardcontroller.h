#pragma once

#include "availableports.h"
#include "cardprobe.h"
#include "linkresult.h"
#include "namebook.h"
#include "numbertable.h"
#include "timing.h"

#include <QObject>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace bloqueur {

class CardLink;
class PortMemory;
class PortWatcher;
class Questions;

// How an edit of one number ended.
enum class EditOutcome {
    Done,      // the table holds the edit
    Duplicate, // an occupied slot holds that number already; the user has been told
    NoRoom,    // an add on a full table; the user has heard a beep
    Refused,   // an exchange runs, or there is no such slot; the user has heard a beep
};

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
    [[nodiscard]] bool canSearch() const { return !isBusy(); }
    [[nodiscard]] bool isSearching() const { return m_searching; }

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
    // "Remettre à zéro": the card's counter is reset by the next save that reaches its end;
    // the request stands until then, whatever happens to the connection meanwhile.
    void resetCounter();
    void exportList();
    void importList();
    // "Rechercher la carte": asks once, then tries every serial port of the machine.
    void searchForCard();

    // Where the machine's serial ports are listed (the search, the watch for a new one);
    // tests give a list of their own.
    void setPortLister(PortLister lister);
    [[nodiscard]] PortMemory &portMemory() { return *m_memory; }
    [[nodiscard]] PortWatcher &portWatcher() { return *m_watcher; }
    // Whether a question may come up unasked now (no dialog of the window open).
    void setMayInterrupt(std::function<bool()> check) { m_mayInterrupt = std::move(check); }

    // The number editor's commands. Each tells the user why it refused, and a refused edit
    // changes nothing. An add of the empty number adds nothing yet counts as an edit; a
    // change to the empty number deletes the slot. A name given goes with the number once it
    // is in the table; a slot's own number under another name changes the name alone.
    [[nodiscard]] EditOutcome addNumber(const NumberText &number,
                                        const std::optional<QString> &name = std::nullopt);
    [[nodiscard]] EditOutcome changeNumber(int slot, const NumberText &number,
                                           const std::optional<QString> &name = std::nullopt);
    [[nodiscard]] EditOutcome deleteNumber(int slot);
    // The names of the numbers, kept on this computer: they follow the numbers from slot to
    // slot, through loads, imports and changes, and need no save to the card. A name given
    // is written at once and leaves the table unmodified.
    [[nodiscard]] QString nameOf(int slot) const;
    [[nodiscard]] QString nameOfNumber(const NumberText &number) const;
    void setName(int slot, const QString &name);
    void setNameOfNumber(const NumberText &number, const QString &name);
    [[nodiscard]] const NameBook &names() const { return m_names; }
    // For the list file: each slot's name, "" for a free slot or a number without one ...
    [[nodiscard]] std::array<QString, SlotCount> namesBySlot() const;
    // ... and an imported row's name, kept for its number. An empty cell leaves the number's
    // name as it is: a list written without names takes none away.
    void takeImportedName(const NumberText &number, const QString &name);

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
    // A name was given, changed or taken away, here or by another run meanwhile.
    void namesChanged();
    // The search tries port (as portLabel() would show it), index of total, from 1.
    void searchProgress(const QString &port, int index, int total);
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
    // An occupied slot holds this number; gaps left by a load are looked past.
    [[nodiscard]] bool holdsNumber(const NumberText &number) const;
    // The slot an add fills: the first free one, 0 when the table is full.
    [[nodiscard]] int firstFreeSlot() const;
    [[nodiscard]] EditOutcome refuse(EditOutcome outcome);
    [[nodiscard]] std::array<QString, SlotCount> sentNumbers() const;
    // What went wrong with the names' file, told once.
    void reportNameProblems();

    // Finding the card's port: cardsearch.cpp.
    void setUpSearch();
    // The start: the port kept last, found again; else COM1.
    void startFromMemory();
    void offerSearch(const QString &question, const QString &skipPort);
    void startSearch(const QStringList &ports);
    [[nodiscard]] QStringList searchCandidates(const QString &skipPort) const;
    void searchStep(const QString &port, int index, int total);
    void handleProbeReport(const ProbeReport &report);
    void portAppeared(const AvailablePort &port);
    void updateWatching();
    // After the start's connection or load failed: the card may be elsewhere.
    void startFailed();
    void rememberPort();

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
    // The counter display's "0" is still the start's: the window opens with the reset button
    // enabled.
    bool m_counterFromStart = true;
    // What makes a save send "O": the user's reset not yet carried to the card, or the card's
    // unset counter read by the last load, which the save turns into a real 0. A "0" on the
    // display alone never does: calls blocked since it was read would go unseen.
    bool m_resetRequested = false;
    bool m_counterUnset = false;
    bool m_resetInSave = false; // the running save sends "O"
    QString m_listFolder;       // of the last list exported or imported in this run
    NameBook m_names;

    std::unique_ptr<PortMemory> m_memory;
    std::unique_ptr<PortWatcher> m_watcher;
    PortLister m_portLister = availablePorts;
    std::function<bool()> m_mayInterrupt;
    bool m_searching = false;
    bool m_startUnsettled = false; // the start's own connection, its load included, runs
    bool m_offering = false;       // a question about a port that appeared is open
};

} // namespace bloqueur
