#include "mainwindow.h"

#include "cardlink.h"
#include "linktexts.h"
#include "progressshape.h"
#include "questions.h"
#include "texts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <algorithm>

// What the card link reports, as the window shows it: the connection in the menu, busy
// mode on the controls, progress on the bar and in the title, each exchange's result.
namespace bloqueur {

void MainWindow::showLinkState(LinkState state)
{
    showConnected(state != LinkState::Closed);
    setBusy(state == LinkState::Loading || state == LinkState::Saving);
}

void MainWindow::showConnected(bool connected)
{
    m_disconnectItem->setEnabled(connected);
    m_reconnectItem->setEnabled(!connected);
}

void MainWindow::setBusy(bool on)
{
    if (on == m_busy)
        return;
    m_busy = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    m_cardMenu->menuAction()->setEnabled(!on);
    m_aboutItem->setEnabled(!on);
    m_allowOthers->setEnabled(!on);
    m_quitButton->setEnabled(!on);
    if (m_table.blockedCount() != QLatin1String("0"))
        m_resetButton->setEnabled(!on);
    if (on)
        setSaveEnabled(false);
    else if (m_table.isModified())
        setSaveEnabled(true);
    updateAddCommands();

    if (!on && m_closeWhenIdle) {
        m_closeWhenIdle = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void MainWindow::showProgress(int sent, int total)
{
    if (total <= 0)
        return;
    m_progress->setFraction(double(sent) / total);
    const QString step =
        m_savingToCard ? QStringLiteral("enregistrement") : QStringLiteral("chargement");
    const QString title =
        QStringLiteral("%1 — %2 %3 %").arg(texts::programTitle(), step).arg(sent * 100 / total);
    // A title is worth changing once per percent, not once per byte.
    if (title != windowTitle())
        setWindowTitle(title);
}

void MainWindow::handleResult(const LinkResult &result)
{
    // Every way out brings the bar and the title back to rest.
    m_progress->reset();
    setWindowTitle(texts::programTitle());
    switch (result.exchange) {
    case Exchange::Connect:
        handleConnectResult(result);
        break;
    case Exchange::Load:
        handleLoadResult(result);
        break;
    case Exchange::Save:
        handleSaveResult(result);
        break;
    }
}

void MainWindow::handleConnectResult(const LinkResult &result)
{
    if (!result.isOk()) {
        m_questions->message(textFor(result));
        return;
    }
    if (m_askOnConnect && m_questions->askYesNo(texts::connecting(), texts::loadQuestion()))
        startLoad(true);
}

void MainWindow::handleLoadResult(const LinkResult &result)
{
    const LoadedCard &card = result.card;
    if (card.modeWord)
        m_table.applyModeWord(*card.modeWord);
    if (card.stage == LoadStage::Complete) {
        m_table.setBlockedCount(card.counter);
        m_counterShownIsKnown = true;
        bool isNumber = false;
        const uint counter = card.counter.toUInt(&isNumber);
        m_loadedCounter = isNumber ? std::optional<quint32>(counter) : std::nullopt;
        m_resetButton->setEnabled(card.counter != QLatin1String("0"));
        for (int n = 1; n <= std::min(card.count, SlotCount); ++n) {
            const QString number = QString::fromLatin1(card.entries[static_cast<size_t>(n - 1)]);
            // An empty entry leaves its slot empty; the slots after it keep their numbers.
            if (number != emptyNumberText()) {
                m_table.setNumber(n, number);
                m_table.setOccupied(n, true);
            }
        }
    }
    // A card that does not echo "?" leaves an empty table that matches nothing to save.
    const bool finishes = result.isOk() || (result.error == LinkError::NoCommunication &&
                                            card.stage == LoadStage::CountEcho);
    if (finishes) {
        m_table.setModified(false);
        setSaveEnabled(false);
    }
    const bool brokeConnection =
        result.error == LinkError::NotANumber || result.error == LinkError::LineLost;
    if (m_loadFromConnection && brokeConnection) {
        // The load offered on connecting is part of the connection: it failed with it.
        m_link->closeDevice();
        showConnected(false);
        m_questions->message(texts::portUnavailable());
        return;
    }
    reportError(result);
}

void MainWindow::handleSaveResult(const LinkResult &result)
{
    if (result.isOk()) {
        m_table.setModified(false);
        setSaveEnabled(false);
        return;
    }
    reportError(result);
}

void MainWindow::reportError(const LinkResult &result)
{
    switch (result.error) {
    case LinkError::None:
    case LinkError::Cancelled:
        break;
    case LinkError::NotConnected:
        showConnected(false);
        m_questions->beep();
        m_questions->message(textFor(result));
        break;
    case LinkError::NoCommunication:
    case LinkError::Garbled:
    case LinkError::NotStored:
        m_questions->beep();
        m_questions->message(textFor(result));
        break;
    case LinkError::PortUnavailable:
        m_questions->message(textFor(result));
        break;
    case LinkError::LineLost:
    case LinkError::NotANumber:
        m_questions->error(texts::programTitle(), textFor(result));
        break;
    }
}

} // namespace bloqueur
