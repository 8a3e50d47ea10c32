#include "mainwindow.h"

#include "accessiblenames.h"
#include "cardcontroller.h"
#include "numbereditor.h"
#include "outcometexts.h"
#include "statusline.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>

// Heard as well as seen: what a command did is said at once, and the keyboard focus stays
// where the user works.
namespace bloqueur {

void MainWindow::buildStatusLine()
{
    m_statusLine = new StatusLine(this);
    setStatusBar(m_statusLine);
    connect(m_controller.get(), &CardController::outcome, this, &MainWindow::announce);
    // After the controller's own handler: the display already reads "0".
    connect(m_resetAction, &QAction::triggered, this, &MainWindow::counterReset);
}

void MainWindow::listenToEditor()
{
    connect(m_editor.get(), &NumberEditor::numberSpoken, this, &MainWindow::announce);
}

void MainWindow::announce(const QString &text)
{
    m_statusLine->announce(text);
}

void MainWindow::counterReset()
{
    if (m_controller->table().blockedCount() == QLatin1String("0"))
        announce(outcometexts::counterReset());
}

void MainWindow::keepFocus()
{
    QWidget *focus = focusWidget();
    // The control the user was on when an exchange began: it gets the focus back at the end.
    // The line's last outcome goes: an exchange that fails is told in a message box, and
    // the line must not still say that an earlier one went through.
    if (m_controller->isBusy() && !m_focusBeforeExchange) {
        m_focusBeforeExchange = focus;
        m_statusLine->clear();
    }
    if (!focus)
        return;
    // "Remettre à zéro" disables itself; Qt would hand the focus on to the save button, where
    // a second Space writes the card. The count it has just set takes it instead.
    auto *reset = centralWidget()->findChild<QPushButton *>(QStringLiteral("raz"));
    if (focus == reset && !m_controller->canResetCounter())
        m_counter->setFocus(Qt::OtherFocusReason);
}

void MainWindow::restoreFocusAfterExchange()
{
    const QPointer<QWidget> before = std::exchange(m_focusBeforeExchange, nullptr);
    // The exchange is not over when a second one began meanwhile; the parking place is where
    // a click left the focus on purpose.
    if (!before || m_controller->isBusy() || focusWidget() == m_header)
        return;
    // The same control when it can take the focus again, else the next one along the Tab
    // order, as Tab from it would go.
    QWidget *target = before;
    const auto usable = [this](QWidget *w) {
        return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
               w->window() == this;
    };
    if (!usable(target) && target != m_header) {
        for (QWidget *next = target->nextInFocusChain(); next != before;
             next = next->nextInFocusChain()) {
            if (usable(next)) {
                target = next;
                break;
            }
        }
    }
    if (target != focusWidget() && (target == m_header || usable(target)))
        target->setFocus(Qt::OtherFocusReason);
}

} // namespace bloqueur
