/*
 * Shows the program's messages and questions as modal boxes and turns the button pressed into a
 * bool. Each call builds its own box, adds buttons with fixed French captions and waits in exec
 * until the user answers, so no state passes from one call to the next. Texts go through a line
 * break conversion first.
 */
#include "questions.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace bloqueur {

namespace {

QString programTitle()
{
    // texts::programTitle() returns the same literal from a separate function, so a new title has
    // to be changed in both places.
    return QStringLiteral("Bloqueur d'appels");
}

// Some texts join two sentences with a bare carriage return, which a label would not
// break on.
QString forDisplay(QString text)
{
    // The pair must go first: replacing the single "\r" before it would turn "\r\n" into two line
    // breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

void MessageBoxQuestions::message(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, programTitle(), forDisplay(text), QMessageBox::NoButton,
                    m_parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

bool MessageBoxQuestions::askYesNo(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, title, forDisplay(text), QMessageBox::NoButton, m_parent);
    QPushButton *yes = box.addButton(QStringLiteral("Oui"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("Non"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.exec();
    // Compares buttons, not the result of exec, so any outcome other than a click on "Oui" gives
    // false.
    return box.clickedButton() == yes;
}

bool MessageBoxQuestions::askOkCancel(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, title, forDisplay(text), QMessageBox::NoButton, m_parent);
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == ok;
}

void MessageBoxQuestions::error(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, title, forDisplay(text), QMessageBox::NoButton,
                    m_parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

void MessageBoxQuestions::beep()
{
    // The qualifier is needed, since a bare beep() would call this method again.
    QApplication::beep();
}

} // namespace bloqueur
