#include "mainwindow.h"

#include "aboutbox.h"
#include "accessiblenames.h"
#include "cardcontroller.h"
#include "cardlink.h"
#include "look.h"
#include "messageboxquestions.h"
#include "numbereditor.h"
#include "ports.h"
#include "progressshape.h"
#include "texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QWindow>
#include <utility>

namespace bloqueur {

namespace {

// What the about box shows under the title: exactly 9 characters.
QString authorCredit()
{
    return QStringLiteral("Collectif");
}

} // namespace

MainWindow::MainWindow(Questions *questions, const Timing &timing, QWidget *parent)
    : QMainWindow(parent), m_questions(questions)
{
    if (!m_questions) {
        m_ownQuestions = std::make_unique<MessageBoxQuestions>(this);
        m_questions = m_ownQuestions.get();
    }
    m_controller = std::make_unique<CardController>(*m_questions, timing);

    setObjectName(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, look::Silver);
    setPalette(palette);

    buildActions();
    buildControls();
    buildNameColumn();
    buildMenu();
    buildStatusLine();
    // Fixed single border: the window takes the size of the menu bar and the client area.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    NumberTable &numbers = m_controller->table();
    connect(&numbers, &NumberTable::slotChanged, this, &MainWindow::showSlot);
    connect(&numbers, &NumberTable::allowOthersChanged, this, &MainWindow::showAllowOthers);
    connect(&numbers, &NumberTable::blockedCountChanged, this, &MainWindow::showBlockedCount);
    for (int n = 1; n <= SlotCount; ++n)
        showSlot(n);
    showAllowOthers(numbers.allowOthers());
    showBlockedCount(numbers.blockedCount());

    connect(m_controller.get(), &CardController::stateChanged, this, &MainWindow::updateActions);
    connect(m_controller.get(), &CardController::progress, this, &MainWindow::showProgress);
    connect(m_controller.get(), &CardController::exchangeEnded, this,
            &MainWindow::showExchangeEnded);
    // Queued: the close runs again once the exchange's last signals are through.
    connect(m_controller.get(), &CardController::closeReady, this, &QWidget::close,
            Qt::QueuedConnection);
    buildSearch();
    updateActions();

    layout()->activate();
    // Before the first showing the frame is not known yet: the outer size is then the
    // window's own.
    look::centreOnScreen(*this);
    m_about = std::make_unique<AboutBox>(authorCredit(), this);
    m_about->setContact(QStringLiteral("Service assistance"));
    m_editor = std::make_unique<NumberEditor>(*m_controller, *m_questions, this);
    connectNames();
    listenToEditor();

    // How each command was started: a click parks the focus, a key leaves it.
    for (QAbstractButton *b : centralWidget()->findChildren<QAbstractButton *>())
        b->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    if (m_waitCursor)
        QApplication::restoreOverrideCursor();
}

NumberTable &MainWindow::table()
{
    return m_controller->table();
}

CardLink &MainWindow::link()
{
    return m_controller->link();
}

bool MainWindow::isBusy() const
{
    return m_controller->isBusy();
}

QPushButton *MainWindow::slotButton(const QString &name) const
{
    for (int n = 1; n <= SlotCount; ++n) {
        for (QPushButton *button : {m_numberButtons[static_cast<size_t>(n - 1)],
                                    m_modeButtons[static_cast<size_t>(n - 1)]}) {
            if (button->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return button;
        }
    }
    return nullptr;
}

// ---- The user's commands that need this window

void MainWindow::connectAtStart()
{
    parkFocus();
    m_controller->connectOnStart();
}

void MainWindow::portChosen(QAction *item)
{
    // The group has checked the chosen item already.
    m_controller->choosePort(portOf(item));
    // A choice the controller refused leaves the check on the port in use.
    checkPortInUse();
}

QString MainWindow::portOf(const QAction *item)
{
    if (item->data().typeId() == QMetaType::Int)
        return comPortName(item->data().toInt());
    return item->data().toString();
}

void MainWindow::checkPortInUse()
{
    for (QAction *item : m_portGroup->actions()) {
        if (portOf(item) == m_controller->portName())
            item->setChecked(true);
    }
}

void MainWindow::listMachinePorts()
{
    for (QAction *item : std::as_const(m_machinePortItems)) {
        m_portGroup->removeAction(item);
        m_portMenu->removeAction(item);
        delete item;
    }
    m_machinePortItems.clear();

    // The port in use may have come from the last run or a search, not from this menu.
    for (QAction *item : m_portGroup->actions()) {
        if (item->data().typeId() == QMetaType::Int)
            item->setChecked(comPortName(item->data().toInt()) == m_controller->portName());
    }
    for (const AvailablePort &port : portsBeyondCom(m_portLister())) {
        if (m_machinePortItems.isEmpty())
            m_machinePortItems.append(m_portMenu->addSeparator());
        QAction *item = m_portMenu->addAction(port.caption());
        item->setCheckable(true);
        item->setData(port.location);
        item->setChecked(port.location == m_controller->portName());
        m_portGroup->addAction(item);
        m_machinePortItems.append(item);
    }
}

void MainWindow::toggleMode(int slot)
{
    const SlotMode before = m_controller->table().slot(slot).mode;
    m_controller->toggleMode(slot);
    const NumberSlot &after = m_controller->table().slot(slot);
    if (after.mode != before)
        announce(accessiblenames::modeButtonName(slot, after));
    parkFocusAfterClick();
}

void MainWindow::changeNumber(int slot)
{
    if (!m_controller->canEditTable())
        return;
    const bool mouse = std::exchange(m_clickedWithMouse, false);
    m_editor->openForChange(slot);
    if (mouse)
        parkFocus();
}

void MainWindow::addNumber()
{
    if (!m_controller->canEditTable())
        return;
    parkFocusAfterClick();
    m_editor->openForAdd();
}

void MainWindow::saveToCard()
{
    m_controller->saveToCard();
    if (m_controller->linkState() == LinkState::Saving)
        parkFocusAfterClick();
    m_clickedWithMouse = false;
}

void MainWindow::quit()
{
    if (!m_controller->mayDiscardEdits())
        return;
    // exit() rather than quit(): quit() would close the window first and ask again.
    QCoreApplication::exit(0);
}

void MainWindow::showAbout()
{
    m_about->exec();
}

void MainWindow::parkFocus()
{
    m_header->setFocus(Qt::OtherFocusReason);
}

void MainWindow::parkFocusAfterClick()
{
    // A button clicked with the mouse gives the focus back to the parking place; one pressed
    // from the keyboard keeps it, so that the next Tab goes on from there.
    if (std::exchange(m_clickedWithMouse, false))
        parkFocus();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *e)
{
    // The window on screen for the first time (see event()).
    if (e->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
        queueStart();
        return false;
    }
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        m_clickedWithMouse = true;
        break;
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        m_clickedWithMouse = false;
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, e);
}

bool MainWindow::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::Show:
        // With no window manager, or one that keeps new windows inactive, the window is
        // never activated: reaching the screen is enough to connect.
        if (!m_startQueued && windowHandle())
            windowHandle()->installEventFilter(this);
        break;
    case QEvent::WindowActivate:
        queueStart();
        break;
    default:
        break;
    }
    return QMainWindow::event(e);
}

void MainWindow::queueStart()
{
    // Once per run: coming back from a dialog, a message box or another application must
    // not ask again.
    if (m_startQueued)
        return;
    m_startQueued = true;
    if (QWindow *window = windowHandle())
        window->removeEventFilter(this);
    // Queued, so that the window is up and painted before the question shows.
    QMetaObject::invokeMethod(this, &MainWindow::connectAtStart, Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent *e)
{
    if (m_controller->requestClose())
        e->accept();
    else
        e->ignore();
}

void MainWindow::keyPressEvent(QKeyEvent *e)
{
    m_clickedWithMouse = false;
    if (!look::pressFocusedButton(*this, e))
        QMainWindow::keyPressEvent(e);
}

// ---- Mirroring the table

void MainWindow::showSlot(int n)
{
    const NumberSlot &slot = m_controller->table().slot(n);
    QPushButton *numberButton = m_numberButtons[static_cast<size_t>(n - 1)];
    // Built as colour buttons: their colour never touches their palette.
    auto *modeButton = static_cast<look::ColourButton *>(m_modeButtons[static_cast<size_t>(n - 1)]);
    numberButton->setText(slot.number);
    numberButton->setEnabled(slot.occupied);
    // A free slot has no mode to show: one would look chosen.
    modeButton->setText(slot.occupied ? modeCaption(slot.mode) : QString());
    modeButton->setTextColour(slot.mode == SlotMode::Blocked ? QColor(Qt::red) : QColor(Qt::black));
    modeButton->setEnabled(slot.occupied);
    numberButton->setAccessibleName(accessiblenames::withName(
        accessiblenames::numberButtonName(n, slot), m_controller->nameOf(n)));
    modeButton->setAccessibleName(accessiblenames::modeButtonName(n, slot));
    showName(n);
}

void MainWindow::showAllowOthers(bool allow)
{
    const QSignalBlocker blocker(m_allowOthers);
    m_allowOthers->setChecked(allow);
}

void MainWindow::showBlockedCount(const QString &text)
{
    m_counter->setText(text);
    m_counter->setAccessibleName(accessiblenames::counterName(text));
}

} // namespace bloqueur
