#pragma once

#include "availableports.h"
#include "numbertable.h"
#include "timing.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <memory>

class QAction;
class QActionGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;

namespace bloqueur {

class AboutBox;
class CardController;
class CardLink;
class NumberEditor;
class ProgressShape;
class StatusLine;
class Questions;

// The main window: the fifteen slot rows mirror the NumberTable; every other control
// triggers one of the controller's commands and shows its state. Nothing here waits for
// the card.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int ClientWidth = 392;
    static constexpr int ClientHeight = 376;
    // Added to the width while the column "NOM" shows.
    static constexpr int NameColumnWidth = 150;

    // questions null: real message boxes owned by this window.
    explicit MainWindow(Questions *questions = nullptr, const Timing &timing = {},
                        QWidget *parent = nullptr);
    ~MainWindow() override;

    [[nodiscard]] CardController &controller() { return *m_controller; }
    [[nodiscard]] NumberTable &table();
    [[nodiscard]] CardLink &link();
    [[nodiscard]] NumberEditor *editor() const { return m_editor.get(); }
    [[nodiscard]] AboutBox *about() const { return m_about.get(); }
    // The line under the window that shows and says how the last command ended.
    [[nodiscard]] StatusLine *statusLine() const { return m_statusLine; }
    [[nodiscard]] bool isBusy() const;

    // "Nfil3", "MOD12"...: a slot button by name, letter case ignored; null when none.
    [[nodiscard]] QPushButton *slotButton(const QString &name) const;

    // The commands that open this window's dialogs.
    void changeNumber(int slot);
    void addNumber();
    void showAbout();
    // Where the port menu finds the machine's ports; tests give a list of their own. The
    // search and the watch for a new port have the controller's (setPortLister there).
    void setPortLister(PortLister lister) { m_portLister = std::move(lister); }

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // The controls and the menu; each command one action.
    void buildActions();
    void buildControls();
    void buildMenu();
    // Connects and offers to load, once, when the window first reaches the screen or is
    // first activated, whichever comes first.
    void queueStart();
    void connectAtStart();
    void toggleMode(int slot);
    void saveToCard();
    void quit();
    void portChosen(QAction *item);
    [[nodiscard]] static QString portOf(const QAction *item);
    void checkPortInUse();
    void listMachinePorts();
    // "Rechercher la carte", its place in the menu and what the search shows.
    void buildSearch();
    void showSearchStep(const QString &port, int index, int total);
    void parkFocus();
    void parkFocusAfterClick();

    // Heard as well as seen: the status line, and the focus kept where the user works.
    void buildStatusLine();
    void listenToEditor();
    void announce(const QString &text);
    void counterReset();
    // Before an enabled state changes: the control that has the focus, kept for the end of an
    // exchange, or moved off a command about to be disabled.
    void keepFocus();
    void restoreFocusAfterExchange();

    // Every enabled state and the busy cursor, from the controller's state alone.
    void updateActions();
    // The teal bar fills and the title shows the step and how far it went.
    void showProgress(int sent, int total);
    void showExchangeEnded();
    // The program's title, the running step and a close that waits.
    void updateTitle();

    // Mirroring the table.
    void showSlot(int n);
    void showAllowOthers(bool allow);
    void showBlockedCount(const QString &text);

    // The names beside the numbers: the column "NOM" shows while a number of the table has
    // a name; without one the window is as drawn.
    void buildNameColumn();
    void connectNames();
    void showName(int n);
    void showAllNames();
    void showNameColumn(bool shown);

    std::unique_ptr<Questions> m_ownQuestions;
    Questions *m_questions = nullptr;
    std::unique_ptr<CardController> m_controller;

    QAction *m_addAction = nullptr;
    QAction *m_loadAction = nullptr;
    QAction *m_exportAction = nullptr;
    QAction *m_importAction = nullptr;
    QAction *m_saveAction = nullptr;
    QAction *m_resetAction = nullptr;
    QAction *m_disconnectAction = nullptr;
    QAction *m_reconnectAction = nullptr;
    QAction *m_quitAction = nullptr;
    QAction *m_aboutAction = nullptr;
    QAction *m_searchAction = nullptr;

    QLabel *m_header = nullptr; // StaticText6, the focus parking place
    std::array<QPushButton *, SlotCount> m_numberButtons{};
    std::array<QPushButton *, SlotCount> m_modeButtons{};
    QCheckBox *m_allowOthers = nullptr;
    QLabel *m_counter = nullptr;
    ProgressShape *m_progress = nullptr;
    QLabel *m_nameHeader = nullptr;
    std::array<QLabel *, SlotCount> m_nameLabels{}; // Nom1..Nom15
    bool m_nameColumnShown = false;
    StatusLine *m_statusLine = nullptr;
    QPointer<QWidget> m_focusBeforeExchange;

    QMenu *m_cardMenu = nullptr;
    QMenu *m_portMenu = nullptr;
    QActionGroup *m_portGroup = nullptr;
    QList<QAction *> m_machinePortItems; // after COM1..COM4, separator first
    PortLister m_portLister = availablePorts;

    QString m_progressText; // "enregistrement 40 %" while an exchange runs
    bool m_startQueued = false;
    bool m_clickedWithMouse = false; // the command under way came from a mouse click
    bool m_waitCursor = false;
    bool m_showingSearch = false; // the bar and the title show the port being tried

    std::unique_ptr<AboutBox> m_about;
    std::unique_ptr<NumberEditor> m_editor;
};

} // namespace bloqueur
