#include "statusline.h"

#include <QAccessibleWidget>
#include <QLabel>

namespace bloqueur {

namespace {

class MessageLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
};

// The message as a screen reader finds it: a notification named by its text.
class MessageAccessible : public QAccessibleWidget
{
public:
    explicit MessageAccessible(QWidget *label) : QAccessibleWidget(label, QAccessible::Notification)
    {}

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Name)
            return static_cast<const QLabel *>(widget())->text();
        return QAccessibleWidget::text(type);
    }
};

QAccessibleInterface *messageInterface(const QString &className, QObject *object)
{
    if (className != QLatin1String(MessageLabel::staticMetaObject.className()))
        return nullptr;
    return new MessageAccessible(static_cast<QWidget *>(object));
}

} // namespace

StatusLine::StatusLine(QWidget *parent) : QStatusBar(parent)
{
    // Before anything asks for the message's interface; installing it again does nothing.
    QAccessible::installFactory(messageInterface);
    setObjectName(QStringLiteral("statusLine"));
    setAccessibleName(QStringLiteral("État"));
    setSizeGripEnabled(false);
    m_message = new MessageLabel(this);
    m_message->setObjectName(QStringLiteral("statusMessage"));
    m_message->setTextFormat(Qt::PlainText);
    addWidget(m_message, 1);
}

QString StatusLine::text() const
{
    return m_message->text();
}

void StatusLine::clear()
{
    m_message->clear();
}

void StatusLine::announce(const QString &text)
{
    m_message->setText(text);
    QAccessibleEvent name(m_message, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name);
    // What Orca speaks: a notification that shows. The line stays on screen; the event
    // says that a new message has come up in it.
    QAccessibleEvent shown(m_message, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace bloqueur

#include "statusline.moc"
