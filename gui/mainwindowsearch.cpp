#include "mainwindow.h"

#include "cardcontroller.h"
#include "progressshape.h"
#include "searchtexts.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

// "Rechercher la carte": its command, and the port being tried on the bar and in the title.
namespace bloqueur {

void MainWindow::buildSearch()
{
    m_searchAction = new QAction(QStringLiteral("Rec&hercher la carte"), this);
    m_searchAction->setObjectName(QStringLiteral("Rechercherlacarte1"));
    m_searchAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    addAction(m_searchAction);
    // Queued like the other commands that open a box.
    connect(m_searchAction, &QAction::triggered, m_controller.get(),
            &CardController::searchForCard, Qt::QueuedConnection);
    // Beside the port menu: another way to the same choice.
    const QList<QAction *> items = m_cardMenu->actions();
    const qsizetype portAt = items.indexOf(m_portMenu->menuAction());
    m_cardMenu->insertAction(items.value(portAt + 1), m_searchAction);

    connect(m_controller.get(), &CardController::searchProgress, this,
            &MainWindow::showSearchStep);
    connect(m_controller.get(), &CardController::stateChanged, this, [this] {
        if (m_showingSearch && !m_controller->isSearching()) {
            m_showingSearch = false;
            m_progress->reset();
            m_progressText.clear();
            updateTitle();
        }
    });
    // A port that appears is not offered over a dialog or an open menu: it waits for them.
    m_controller->setMayInterrupt([] {
        return !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
    });
}

void MainWindow::showSearchStep(const QString &port, int index, int total)
{
    m_showingSearch = true;
    if (total > 0)
        m_progress->setFraction(double(index - 1) / total);
    m_progressText = texts::searchStep(port, index, total);
    updateTitle();
}

} // namespace bloqueur
