#include "messageboxquestions.h"

#include "importpreview.h"
#include "texts.h"

#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace bloqueur {

namespace {

// Long enough to read a path twice.
constexpr int NoticeMs = 8000;

// Some texts join two sentences with a bare carriage return, which a label would not
// break on.
QString forDisplay(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

void MessageBoxQuestions::message(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, texts::programTitle(), forDisplay(text),
                    QMessageBox::NoButton, m_parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

void MessageBoxQuestions::warning(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, texts::programTitle(), forDisplay(text),
                    QMessageBox::NoButton, m_parent);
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

QString MessageBoxQuestions::askSaveFile(const QString &title, const QString &path,
                                         const QString &filter)
{
    return QFileDialog::getSaveFileName(m_parent, title, path, filter);
}

QString MessageBoxQuestions::askOpenFile(const QString &title, const QString &path,
                                         const QString &filter)
{
    return QFileDialog::getOpenFileName(m_parent, title, path, filter);
}

ImportChoice MessageBoxQuestions::previewImport(const QString &fileName, const ImportPlan &plan,
                                                const NumberList &current)
{
    ImportPreview preview(fileName, plan, current, m_parent);
    preview.exec();
    return preview.choice();
}

void MessageBoxQuestions::notify(const QString &text)
{
    // A window of its own over the bottom of the parent: the parent's fixed size and
    // drawing stay as they are, clicks go through, and it closes by itself.
    delete m_notice; // one at a time: the newest tells
    auto *notice = new QLabel(text, m_parent, Qt::ToolTip | Qt::FramelessWindowHint);
    m_notice = notice;
    notice->setObjectName(QStringLiteral("notice"));
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setAttribute(Qt::WA_ShowWithoutActivating);
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice->setWordWrap(true);
    notice->setFrameStyle(QFrame::Box | QFrame::Plain);
    notice->setMargin(6);
    notice->setAccessibleName(text);
    QPalette palette = notice->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
    notice->setPalette(palette);
    notice->setAutoFillBackground(true);
    if (m_parent) {
        const QRect area = m_parent->geometry();
        notice->setMaximumWidth(std::max(area.width() - 20, 200));
        notice->adjustSize();
        notice->move(area.center().x() - notice->width() / 2,
                     area.bottom() - notice->height() - 40);
    }
    notice->show();
    QAccessibleEvent alert(notice, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    QTimer::singleShot(NoticeMs, notice, &QWidget::close);
}

void MessageBoxQuestions::beep()
{
    QApplication::beep();
}

} // namespace bloqueur
