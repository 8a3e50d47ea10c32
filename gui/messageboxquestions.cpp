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
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QWindow>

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

// "csv" of "Listes (*.csv);;Tous les fichiers (*)": what a name typed without one gets.
QString firstSuffix(const QString &filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    return pattern.match(filter).captured(1);
}

// Where a notice of this size stands beside the window, within the screen's free area:
// below it, else above, right, left; else in the free area's corner farthest from it.
QPoint besideWindow(const QRect &window, const QSize &size, const QRect &free)
{
    constexpr int Gap = 6;
    const int centredX = window.center().x() - size.width() / 2;
    const int centredY = window.center().y() - size.height() / 2;
    const QList<QPoint> places{{centredX, window.bottom() + 1 + Gap},
                               {centredX, window.top() - Gap - size.height()},
                               {window.right() + 1 + Gap, centredY},
                               {window.left() - Gap - size.width(), centredY}};
    const auto clamped = [&](QPoint p) {
        p.setX(
            std::clamp(p.x(), free.left(), std::max(free.left(), free.right() + 1 - size.width())));
        p.setY(
            std::clamp(p.y(), free.top(), std::max(free.top(), free.bottom() + 1 - size.height())));
        return p;
    };
    for (const QPoint &place : places) {
        const QRect rect(clamped(place), size);
        if (free.contains(rect) && !rect.intersects(window))
            return rect.topLeft();
    }
    const bool left = window.center().x() > free.center().x();
    const bool top = window.center().y() > free.center().y();
    return clamped({left ? free.left() : free.right() + 1 - size.width(),
                    top ? free.top() : free.bottom() + 1 - size.height()});
}

} // namespace

void MessageBoxQuestions::dismissNotice()
{
    if (m_notice)
        m_notice->close();
}

void MessageBoxQuestions::message(const QString &text)
{
    dismissNotice();
    QMessageBox box(QMessageBox::NoIcon, texts::programTitle(), forDisplay(text),
                    QMessageBox::NoButton, m_parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

void MessageBoxQuestions::warning(const QString &text)
{
    dismissNotice();
    QMessageBox box(QMessageBox::Warning, texts::programTitle(), forDisplay(text),
                    QMessageBox::NoButton, m_parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

bool MessageBoxQuestions::askYesNo(const QString &title, const QString &text)
{
    dismissNotice();
    QMessageBox box(QMessageBox::NoIcon, title, forDisplay(text), QMessageBox::NoButton, m_parent);
    QPushButton *yes = box.addButton(QStringLiteral("Oui"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("Non"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.exec();
    return box.clickedButton() == yes;
}

bool MessageBoxQuestions::askOkCancel(const QString &title, const QString &text)
{
    dismissNotice();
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
    dismissNotice();
    QMessageBox box(QMessageBox::Critical, title, forDisplay(text), QMessageBox::NoButton,
                    m_parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

QString MessageBoxQuestions::askSaveFile(const QString &title, const QString &path,
                                         const QString &filter)
{
    dismissNotice();
    // The dialog itself completes a name typed without an extension, so that it asks
    // before replacing the file that will really be written.
    QFileDialog dialog(m_parent, title, path, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(firstSuffix(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString MessageBoxQuestions::askOpenFile(const QString &title, const QString &path,
                                         const QString &filter)
{
    dismissNotice();
    return QFileDialog::getOpenFileName(m_parent, title, path, filter);
}

ImportChoice MessageBoxQuestions::previewImport(const QString &fileName, const ImportPlan &plan,
                                                const NumberList &current)
{
    dismissNotice();
    ImportPreview preview(fileName, plan, current, m_parent);
    preview.exec();
    return preview.choice();
}

void MessageBoxQuestions::notify(const QString &text)
{
    // A window of its own beside the parent: the parent's fixed size and drawing stay as
    // they are, no control of it is covered, clicks go through, and it closes by itself.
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
        const QWidget *window = m_parent->window();
        const QRect area = window->frameGeometry();
        notice->setMaximumWidth(std::max(area.width() - 20, 200));
        notice->adjustSize();
        const QScreen *screen =
            window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (screen)
            notice->move(besideWindow(area, notice->size(), screen->availableGeometry()));
    }
    // Another window taking the focus is a dialog opening, or the user elsewhere.
    const QWindow *owner = m_parent ? m_parent->window()->windowHandle() : nullptr;
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, notice,
                     [notice, owner](QWindow *focus) {
                         if (focus && focus != owner)
                             notice->close();
                     });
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
