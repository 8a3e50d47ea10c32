#pragma once

#include "availableports.h"
#include "linkresult.h"
#include "numbertable.h"
#include "timing.h"

#include <QMainWindow>
#include <array>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;

namespace bloqueur {

class AboutBox;
class CardLink;
class NumberEditor;
class ProgressShape;
class Questions;

// The main window: the fifteen slot rows mirror the NumberTable; the other controls hand
// the card link what to do and show what it reports. Nothing here waits for the card.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int ClientWidth = 392;
    static constexpr int ClientHeight = 376;

    // questions null: real message boxes owned by this window.
    explicit MainWindow(Questions *questions = nullptr, const Timing &timing = {},
                        QWidget *parent = nullptr);
    ~MainWindow() override;

    [[nodiscard]] NumberTable &table() { return m_table; }
    [[nodiscard]] CardLink &link() { return *m_link; }
    [[nodiscard]] NumberEditor *editor() const { return m_editor.get(); }
    [[nodiscard]] AboutBox *about() const { return m_about.get(); }
    [[nodiscard]] bool isBusy() const { return m_busy; }

    // "Nfil3", "MOD12"...: a slot button by name, letter case ignored; null when none.
    [[nodiscard]] QPushButton *slotButton(const QString &name) const;

    // The user's commands, one slot each, whatever control starts them.
    void toggleMode(int slot);
    void changeNumber(int slot);
    void addNumber();
    void allowOthersClicked();
    void resetCounter();
    void loadFromCard();
    void saveToCard();
    void exportList();
    void importList();
    // COM1..COM4 of the menu (1..4), or any device by its path.
    void choosePort(int port);
    void chooseDevice(const QString &device);
    // Where the port menu finds the machine's ports; tests give a list of their own.
    void setPortLister(PortLister lister) { m_portLister = std::move(lister); }
    void disconnectCard();
    void reconnectCard();
    void quitAfterAsking();
    void quitNow();
    void showAbout();

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void buildControls();
    void buildMenu();
    // The first activation of a run: open the port and offer a load.
    void firstActivation();
    void connectCard(bool ask);
    void startLoad(bool fromConnection);
    [[nodiscard]] bool confirmSave();
    [[nodiscard]] bool askUnsavedChanges();
    // Beep and "La connexion n'est pas active !" when the port is closed.
    [[nodiscard]] bool isConnectedOrReport();
    void parkFocus();

    // What the link reports.
    void showLinkState(LinkState state);
    void showConnected(bool connected);
    void setBusy(bool on);
    // The teal bar fills and the title shows the step and how far it went.
    void showProgress(int sent, int total);
    void handleResult(const LinkResult &result);
    void handleConnectResult(const LinkResult &result);
    void handleLoadResult(const LinkResult &result);
    void handleSaveResult(const LinkResult &result);
    void reportError(const LinkResult &result);

    // Mirroring the table.
    void showSlot(int n);
    void showAllowOthers(bool allow);
    void showBlockedCount(const QString &text);
    void tableEdited();
    void updateAddCommands();
    void listMachinePorts();
    void setSaveEnabled(bool enabled);

    std::unique_ptr<Questions> m_ownQuestions;
    Questions *m_questions = nullptr;
    NumberTable m_table;

    QLabel *m_header = nullptr; // StaticText6, the focus parking place
    std::array<QPushButton *, SlotCount> m_numberButtons{};
    std::array<QPushButton *, SlotCount> m_modeButtons{};
    QCheckBox *m_allowOthers = nullptr;
    QLabel *m_counter = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_resetButton = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_loadButton = nullptr;
    QPushButton *m_quitButton = nullptr;
    ProgressShape *m_progress = nullptr;

    QMenu *m_cardMenu = nullptr;
    QAction *m_addItem = nullptr;
    QAction *m_saveItem = nullptr;
    QMenu *m_portMenu = nullptr;
    QActionGroup *m_portGroup = nullptr;
    QList<QAction *> m_machinePortItems; // after COM1..COM4, separator first
    PortLister m_portLister = availablePorts;
    QAction *m_disconnectItem = nullptr;
    QAction *m_reconnectItem = nullptr;
    QAction *m_aboutItem = nullptr;

    QString m_portName = QStringLiteral("COM1");
    bool m_activated = false;
    bool m_busy = false;
    bool m_askOnConnect = false;
    bool m_loadFromConnection = false;
    bool m_closeWhenIdle = false;
    bool m_savingToCard = false;
    std::optional<quint32> m_loadedCounter; // the card's counter at the last load
    bool m_counterShownIsKnown = false;     // the display shows a load's counter or a reset

    std::unique_ptr<CardLink> m_link;
    std::unique_ptr<AboutBox> m_about;
    std::unique_ptr<NumberEditor> m_editor;
};

} // namespace bloqueur
