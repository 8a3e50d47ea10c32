#include "mainwindow.h"

#include "cardcontroller.h"
#include "progressshape.h"
#include "texts.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>

// The controller's state as the window shows it: which commands are enabled, the busy
// cursor, progress on the bar and in the title.
namespace bloqueur {

void MainWindow::updateActions()
{
    keepFocus();
    const CardController &c = *m_controller;
    const bool busy = c.isBusy();
    if (busy != m_waitCursor) {
        m_waitCursor = busy;
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }

    // Each button follows its action: a command is enabled in one place.
    m_cardMenu->menuAction()->setEnabled(!busy);
    // The port items too: an assistive tool reaches them without opening the menu.
    m_portGroup->setEnabled(!busy);
    m_addAction->setEnabled(c.canAdd());
    m_loadAction->setEnabled(!busy);
    m_exportAction->setEnabled(!busy);
    m_importAction->setEnabled(!busy);
    m_saveAction->setEnabled(c.canSave());
    m_resetAction->setEnabled(c.canResetCounter());
    m_disconnectAction->setEnabled(!busy && c.isConnected());
    m_reconnectAction->setEnabled(!busy && !c.isConnected());
    m_quitAction->setEnabled(!busy);
    m_aboutAction->setEnabled(!busy);
    m_searchAction->setEnabled(c.canSearch());
    m_allowOthers->setEnabled(!busy);
    updateTitle();
}

void MainWindow::showProgress(int sent, int total)
{
    if (total <= 0)
        return;
    m_progress->setFraction(double(sent) / total);
    const QString step = m_controller->linkState() == LinkState::Saving
                             ? QStringLiteral("enregistrement")
                             : QStringLiteral("chargement");
    m_progressText = QStringLiteral("%1 %2 %").arg(step).arg(sent * 100 / total);
    updateTitle();
}

void MainWindow::showExchangeEnded()
{
    // Every way out brings the bar and the title back to rest.
    m_progress->reset();
    m_progressText.clear();
    updateTitle();
    // The box shows the table's value whatever happened to it meanwhile.
    showAllowOthers(m_controller->table().allowOthers());
    // Once the result has been applied: a load refills the slots after this.
    QMetaObject::invokeMethod(this, &MainWindow::restoreFocusAfterExchange, Qt::QueuedConnection);
}

void MainWindow::updateTitle()
{
    // Where the card stands, at a glance: its port, or that there is none.
    QStringList parts{texts::programTitle(), m_controller->isConnected() ? m_controller->portName()
                                                                         : texts::notConnected()};
    if (!m_progressText.isEmpty())
        parts << m_progressText;
    // A close waits for the save and its check: the user sees why the window stays.
    if (m_controller->isClosePending() && m_controller->linkState() == LinkState::Saving)
        parts << texts::closingAfterSave();
    const QString title = parts.join(QStringLiteral(" — "));
    // A title is worth changing once per percent, not once per byte.
    if (title != windowTitle())
        setWindowTitle(title);
}

} // namespace bloqueur
