#include "aboutbox.h"

#include "identity.h"
#include "look.h"
#include "texts.h"

#include <QAccessibleWidget>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace bloqueur {

namespace {

constexpr int ClientWidth = 384;
constexpr int ClientHeight = 106;

const QColor SkyBlue(166, 202, 240);
const QColor Yellow(255, 255, 0);

QLabel *label(const QString &name, const QString &text, const QFont &font, const QColor &colour,
              QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    // Plain text keeps the runs of spaces of the version line.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    return l;
}

// A dialog with no button: the reader's "press" closes it, as a key or a click does.
class AboutAccessible : public QAccessibleWidget
{
public:
    explicit AboutAccessible(AboutBox *box) : QAccessibleWidget(box, QAccessible::Dialog) {}

    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << pressAction();
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction())
            static_cast<AboutBox *>(widget())->accept();
        else
            QAccessibleWidget::doAction(actionName);
    }
};

QAccessibleInterface *aboutInterface(const QString &className, QObject *object)
{
    if (className != QLatin1String(AboutBox::staticMetaObject.className()))
        return nullptr;
    return new AboutAccessible(static_cast<AboutBox *>(object));
}

} // namespace

AboutBox::AboutBox(const QString &authorCredit, QWidget *parent)
    : QDialog(parent), m_authorCredit(authorCredit)
{
    // Before anything asks for this box's interface; installing it again does nothing.
    QAccessible::installFactory(aboutInterface);
    setObjectName(QStringLiteral("About1"));
    // It has no title bar to name it.
    setAccessibleName(QStringLiteral("A propos de %1").arg(texts::programTitle()));
    setAccessibleDescription(QStringLiteral("Une touche ou un clic ferme cette fenêtre."));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(ClientWidth, ClientHeight);
    setFont(look::sansFont(11));
    look::setBackground(this, Qt::black);

    m_panel = new look::Panel(this);
    m_panel->setObjectName(QStringLiteral("Panel1"));
    m_panel->setGeometry(8, 9, 369, 89);
    look::setBackground(m_panel, SkyBlue);

    QFont title = look::serifFont(16, true);
    title.setItalic(true);
    title.setUnderline(true);
    const QString titleText = QStringLiteral("BLOQUEUR D'APPELS TELEPHONIQUES");
    const QRect titlePlace(11, 8, 344, 19);
    m_title = label(QStringLiteral("Label1"), titleText,
                    look::fittedFont(title, titleText, titlePlace.width()), Yellow, m_panel);
    m_title->setGeometry(titlePlace);

    const QFont credit = look::sansFont(11, true);
    m_credit = label(QStringLiteral("Label2"), QString(), credit, look::Maroon, m_panel);
    m_credit->move(80, 40);
    m_version = label(QStringLiteral("Label3"), QStringLiteral("   V 1.0      01/2004"), credit,
                      look::Maroon, m_panel);
    m_version->move(168, 40);
    m_version->adjustSize();

    m_contact = label(QStringLiteral("StaticText1"), QString(), font(), Qt::black, m_panel);
    m_contact->setGeometry(128, 64, 107, 17);

    // The program's icon in the empty corner under the title; a click on it is a click on
    // the panel.
    m_picture = new QLabel(m_panel);
    m_picture->setObjectName(QStringLiteral("Image1"));
    m_picture->setGeometry(28, 44, 32, 32);
    m_picture->setPixmap(programIcon().pixmap(m_picture->size(), devicePixelRatio()));
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);

    for (QWidget *w : {static_cast<QWidget *>(m_panel), static_cast<QWidget *>(m_title),
                       static_cast<QWidget *>(m_credit), static_cast<QWidget *>(m_version),
                       static_cast<QWidget *>(m_contact)})
        w->installEventFilter(this);

    look::centreOnScreen(*this);
    showCredit();
}

void AboutBox::setContact(const QString &text)
{
    m_contact->setText(text);
}

QString AboutBox::contact() const
{
    return m_contact->text();
}

void AboutBox::showCredit()
{
    m_credit->setText(m_authorCredit);
    m_credit->adjustSize();
}

void AboutBox::keyPressEvent(QKeyEvent *event)
{
    // Every key that types a character closes, Esc and Enter included; the others
    // (arrows, Shift, function keys) do nothing.
    if (!event->text().isEmpty()) {
        accept();
        event->accept();
        return;
    }
    event->ignore();
}

void AboutBox::mousePressEvent(QMouseEvent *event)
{
    accept();
    event->accept();
}

bool AboutBox::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_contact)
            return true; // the contact line has no handler, and must not reach the panel
        if (watched == m_panel || watched == m_title || watched == m_credit ||
            watched == m_version) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace bloqueur
