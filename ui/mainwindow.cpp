#include "mainwindow.h"

#include "aboutbox.h"
#include "cardlink.h"
#include "listfile.h"
#include "look.h"
#include "numbereditor.h"
#include "ports.h"
#include "progressshape.h"
#include "questions.h"
#include "texts.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardPaths>
#include <algorithm>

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

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(texts::programTitle());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, look::Silver);
    setPalette(palette);

    buildControls();
    buildMenu();
    // Fixed single border: the window takes the size of the menu bar and the client area.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(&m_table, &NumberTable::slotChanged, this, &MainWindow::showSlot);
    connect(&m_table, &NumberTable::allowOthersChanged, this, &MainWindow::showAllowOthers);
    connect(&m_table, &NumberTable::blockedCountChanged, this, &MainWindow::showBlockedCount);
    connect(&m_table, &NumberTable::edited, this, &MainWindow::tableEdited);
    for (int n = 1; n <= SlotCount; ++n)
        showSlot(n);
    showAllowOthers(m_table.allowOthers());
    showBlockedCount(m_table.blockedCount());

    m_link = std::make_unique<CardLink>(timing);
    connect(m_link.get(), &CardLink::stateChanged, this, &MainWindow::showLinkState);
    connect(m_link.get(), &CardLink::finished, this, &MainWindow::handleResult);
    connect(m_link.get(), &CardLink::progress, this, &MainWindow::showProgress);

    layout()->activate();
    // Before the first showing the frame is not known yet: the outer size is then the
    // window's own.
    look::centreOnScreen(*this);
    m_about = std::make_unique<AboutBox>(authorCredit(), this);
    m_about->setContact(QStringLiteral("Service assistance"));
    m_editor = std::make_unique<NumberEditor>(m_table, *m_questions, this);
}

MainWindow::~MainWindow()
{
    setBusy(false); // gives the cursor back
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

// ---- The user's commands

void MainWindow::firstActivation()
{
    parkFocus();
    connectCard(true);
}

void MainWindow::connectCard(bool ask)
{
    m_askOnConnect = ask;
    m_link->openDevice(m_portName);
}

void MainWindow::choosePort(int port)
{
    chooseDevice(QStringLiteral("COM%1").arg(port));
}

void MainWindow::chooseDevice(const QString &device)
{
    // The group has checked the chosen item already; opening closes the port first.
    m_portName = device;
    connectCard(true);
}

void MainWindow::listMachinePorts()
{
    for (QAction *item : std::as_const(m_machinePortItems)) {
        m_portGroup->removeAction(item);
        m_portMenu->removeAction(item);
        delete item;
    }
    m_machinePortItems.clear();

    for (const AvailablePort &port : portsBeyondCom(m_portLister())) {
        if (m_machinePortItems.isEmpty())
            m_machinePortItems.append(m_portMenu->addSeparator());
        QAction *item = m_portMenu->addAction(port.caption());
        item->setCheckable(true);
        item->setData(port.location);
        item->setChecked(port.location == m_portName);
        m_portGroup->addAction(item);
        m_machinePortItems.append(item);
    }
}

void MainWindow::disconnectCard()
{
    m_link->closeDevice();
    showConnected(false);
}

void MainWindow::reconnectCard()
{
    connectCard(false);
}

void MainWindow::loadFromCard()
{
    startLoad(false);
}

void MainWindow::startLoad(bool fromConnection)
{
    // A load inside a running exchange would mix two conversations with the card.
    if (m_link->isBusy() || !isConnectedOrReport())
        return;
    if (m_table.isModified() && !askUnsavedChanges())
        return;
    m_loadFromConnection = fromConnection;
    m_table.clear();
    m_savingToCard = false;
    m_link->loadFromCard();
}

void MainWindow::saveToCard()
{
    if (m_link->isBusy() || !isConnectedOrReport() || !confirmSave())
        return;
    parkFocus();
    SaveRequest request;
    for (int n = 1; n <= SlotCount; ++n)
        request.numbers[static_cast<size_t>(n - 1)] = m_table.slot(n).number;
    request.modeWord = m_table.buildModeWord();
    // The card's counter is reset whenever the display reads "0", once that "0" is the card's
    // or the user's: before any load it stands for nothing, and the card's count would go.
    request.resetCounter = m_table.blockedCount() == QLatin1String("0") && m_counterShownIsKnown;
    m_savingToCard = true;
    m_link->saveToCard(request);
}

namespace {
QString listFilter()
{
    return QStringLiteral("Liste de numéros (*.csv);;Tous les fichiers (*)");
}

QString documentsFolder()
{
    // A desktop without a documents folder: the home folder, not wherever the program runs.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}
} // namespace

void MainWindow::exportList()
{
    const QString path = m_questions->askSaveFile(
        QStringLiteral("Exporter la liste"),
        documentsFolder() + QStringLiteral("/liste-bloqueur.csv"), listFilter());
    if (path.isEmpty())
        return;
    const ListFileResult result = exportListFile(path, m_table);
    if (!result.ok())
        m_questions->message(result.error);
}

void MainWindow::importList()
{
    // As a load does: the user's edits are not dropped without asking.
    if (m_link->isBusy() || (m_table.isModified() && !askUnsavedChanges()))
        return;
    const QString path = m_questions->askOpenFile(QStringLiteral("Importer une liste"),
                                                  documentsFolder(), listFilter());
    if (path.isEmpty())
        return;
    // Nothing changes unless the whole file is good; the card is written only by a save.
    const ListFileResult result = importListFile(path, m_table);
    if (!result.ok()) {
        m_questions->message(QStringLiteral("Le fichier « %1 » n'a pas été importé.\n%2")
                                 .arg(QFileInfo(path).fileName(), result.error));
    }
}

bool MainWindow::confirmSave()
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
    if (occupied == 0) {
        m_questions->beep();
        return m_questions->askYesNo(texts::confirmation(), allowOthers
                                                                ? texts::allowAllQuestion()
                                                                : texts::blockAllQuestion());
    }
    if (authorised == occupied && allowOthers)
        return m_questions->askYesNo(texts::confirmation(), texts::allowAllQuestion());
    if (authorised == 0 && !allowOthers)
        return m_questions->askYesNo(texts::confirmation(), texts::blockAllQuestion());
    return true;
}

void MainWindow::toggleMode(int slot)
{
    // The table is being sent or loaded: an edit now would be lost or half sent.
    if (m_link->isBusy())
        return;
    m_table.toggleMode(slot);
    parkFocus();
    m_table.markEdited();
}

void MainWindow::changeNumber(int slot)
{
    if (m_link->isBusy())
        return;
    m_editor->openForChange(slot);
    parkFocus();
}

void MainWindow::addNumber()
{
    if (m_link->isBusy())
        return;
    parkFocus();
    m_editor->openForAdd();
}

void MainWindow::allowOthersClicked()
{
    // The table marks itself edited only on a real change.
    m_table.setAllowOthers(m_allowOthers->isChecked());
}

void MainWindow::resetCounter()
{
    if (m_table.blockedCount() == QLatin1String("0"))
        return;
    // The card's counter is reset by the next save, which sends it whenever this reads "0".
    m_table.setBlockedCount(QStringLiteral("0"));
    m_counterShownIsKnown = true;
    m_resetButton->setEnabled(false);
    m_table.markEdited();
}

void MainWindow::quitAfterAsking()
{
    if (m_table.isModified() && !askUnsavedChanges())
        return;
    quitNow();
}

void MainWindow::quitNow()
{
    // exit() rather than quit(): quit() would close the window first and ask again.
    QCoreApplication::exit(0);
}

void MainWindow::showAbout()
{
    m_about->exec();
}

bool MainWindow::askUnsavedChanges()
{
    return m_questions->askOkCancel(texts::attention(), texts::unsavedChanges());
}

bool MainWindow::isConnectedOrReport()
{
    if (m_link->isConnected())
        return true;
    showConnected(false);
    m_questions->beep();
    m_questions->message(texts::noConnection());
    return false;
}

void MainWindow::parkFocus()
{
    m_header->setFocus(Qt::OtherFocusReason);
}

bool MainWindow::event(QEvent *e)
{
    // Only the first activation connects; coming back from a dialog, a message box or
    // another application must not ask again.
    if (e->type() == QEvent::WindowActivate && !m_activated) {
        m_activated = true;
        // Queued, so that the window is up and painted before the question shows.
        QMetaObject::invokeMethod(this, &MainWindow::firstActivation, Qt::QueuedConnection);
    }
    return QMainWindow::event(e);
}

void MainWindow::closeEvent(QCloseEvent *e)
{
    if (m_busy) {
        // A load stops at once; a save runs to its end, so that the card is never left
        // half-written. The window closes as soon as the exchange is over.
        e->ignore();
        m_closeWhenIdle = true;
        m_link->cancel();
        return;
    }
    if (!m_table.isModified() || askUnsavedChanges())
        e->accept();
    else
        e->ignore();
}

void MainWindow::keyPressEvent(QKeyEvent *e)
{
    if (!look::pressFocusedButton(*this, e))
        QMainWindow::keyPressEvent(e);
}

// ---- Mirroring the table

void MainWindow::showSlot(int n)
{
    const NumberSlot &slot = m_table.slot(n);
    QPushButton *numberButton = m_numberButtons[static_cast<size_t>(n - 1)];
    // Built as colour buttons: their colour never touches their palette.
    auto *modeButton = static_cast<look::ColourButton *>(m_modeButtons[static_cast<size_t>(n - 1)]);
    numberButton->setText(slot.number);
    numberButton->setEnabled(slot.occupied);
    modeButton->setText(modeCaption(slot.mode));
    modeButton->setTextColour(slot.mode == SlotMode::Blocked ? QColor(Qt::red) : QColor(Qt::black));
    modeButton->setEnabled(slot.occupied);
    updateAddCommands();
}

void MainWindow::showAllowOthers(bool allow)
{
    const QSignalBlocker blocker(m_allowOthers);
    m_allowOthers->setChecked(allow);
}

void MainWindow::showBlockedCount(const QString &text)
{
    m_counter->setText(text);
}

void MainWindow::tableEdited()
{
    // During a load the card's mode word may change the check box; the save waits for the
    // end of the exchange.
    if (!m_busy)
        setSaveEnabled(true);
}

void MainWindow::updateAddCommands()
{
    // Nothing to add to a full table: the user sees it before typing a number.
    const bool enabled = !m_busy && m_table.occupiedCount() < SlotCount;
    if (m_addButton)
        m_addButton->setEnabled(enabled);
    if (m_addItem)
        m_addItem->setEnabled(enabled);
}

void MainWindow::setSaveEnabled(bool enabled)
{
    m_saveButton->setEnabled(enabled);
    m_saveItem->setEnabled(enabled);
}

} // namespace bloqueur
