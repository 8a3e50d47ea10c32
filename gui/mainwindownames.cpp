#include "mainwindow.h"

#include "cardcontroller.h"
#include "numbereditor.h"

#include <QLabel>
#include <QLayout>

// The names the user gives the numbers, beside the numbers they belong to.
namespace bloqueur {

void MainWindow::connectNames()
{
    connect(m_controller.get(), &CardController::namesChanged, this, &MainWindow::showAllNames);
}

void MainWindow::showAllNames()
{
    // The number buttons' spoken names carry the names too.
    for (int n = 1; n <= SlotCount; ++n)
        showSlot(n);
}

void MainWindow::showName(int n)
{
    const QString name = m_controller->nameOf(n);
    QLabel *label = m_nameLabels[static_cast<size_t>(n - 1)];
    const QString shown = label->fontMetrics().elidedText(name, Qt::ElideRight, label->width());
    label->setText(shown);
    // A name cut short shows whole under the pointer.
    label->setToolTip(shown == name ? QString() : name);

    bool anyName = false;
    for (int slot = 1; slot <= SlotCount && !anyName; ++slot)
        anyName = !m_controller->nameOf(slot).isEmpty();
    showNameColumn(anyName);
}

void MainWindow::showNameColumn(bool shown)
{
    if (shown == m_nameColumnShown)
        return;
    m_nameColumnShown = shown;
    const int extra = shown ? NameColumnWidth : -NameColumnWidth;
    // The table's panel widens; the commands' panel and the window's right edge move out.
    QWidget *tablePanel = m_header->parentWidget();
    tablePanel->resize(tablePanel->width() + extra, tablePanel->height());
    QWidget *commandPanel = centralWidget()->findChild<QWidget *>(QStringLiteral("Panel4"));
    commandPanel->move(commandPanel->x() + extra, commandPanel->y());
    centralWidget()->setFixedSize(centralWidget()->width() + extra, centralWidget()->height());
    // The window's fixed size follows now, shown or not yet.
    layout()->activate();
    m_nameHeader->setVisible(shown);
    for (QLabel *label : m_nameLabels)
        label->setVisible(shown);
}

} // namespace bloqueur
