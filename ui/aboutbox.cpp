/*
 * Builds a small frameless dialog, a sky-blue panel on a black ground, that closes on a click or a
 * typing key. Clicks on the black border reach mousePressEvent; those on the panel and its labels
 * are caught earlier by the event filter the constructor installs on them. Both paths, like the
 * keyboard, end in accept(), except that the contact label absorbs its clicks.
 */
#include "aboutbox.h"

#include "look.h"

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
    // Without a colour group, setColor covers the active, inactive and disabled looks alike.
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    return l;
}

} // namespace

AboutBox::AboutBox(const QString &authorCredit, QWidget *parent)
    : QDialog(parent), m_authorCredit(authorCredit)
{
    setObjectName(QStringLiteral("About1"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(ClientWidth, ClientHeight);
    setFont(look::sansFont(11));
    look::setBackground(this, Qt::black);

    m_panel1 = new QFrame(this);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    // Leaves a black border inside 384 by 106: 8 left, 9 above, 7 right (384 - 377) and 8 below
    // (106 - 98).
    m_panel1->setGeometry(8, 9, 369, 89);
    look::setBackground(m_panel1, SkyBlue);

    QFont title = look::serifFont(16, true);
    title.setItalic(true);
    title.setUnderline(true);
    const QString titleText = QStringLiteral("BLOQUEUR D'APPELS TELEPHONIQUES");
    const QRect titlePlace(11, 8, 344, 19);
    // fittedFont narrows the title when no installed face fits 344 pixels: a natural width of 400
    // starts at stretch 86 (100 * 344 / 400) and steps down until it fits.
    m_label1 = label(QStringLiteral("Label1"), titleText,
                     look::fittedFont(title, titleText, titlePlace.width()), Yellow, m_panel1);
    m_label1->setGeometry(titlePlace);

    const QFont credit = look::sansFont(11, true);
    // Empty and only positioned here; showCredit() gives it both text and size.
    m_label2 = label(QStringLiteral("Label2"), QString(), credit, look::Maroon, m_panel1);
    m_label2->move(80, 40);
    m_label3 = label(QStringLiteral("Label3"), QStringLiteral("   V 1.0      01/2004"), credit,
                     look::Maroon, m_panel1);
    m_label3->move(168, 40);
    m_label3->adjustSize();

    m_staticText1 = label(QStringLiteral("StaticText1"), QString(), font(), Qt::black, m_panel1);
    m_staticText1->setGeometry(128, 64, 107, 17);

    for (QWidget *w : {static_cast<QWidget *>(m_panel1), static_cast<QWidget *>(m_label1),
                       static_cast<QWidget *>(m_label2), static_cast<QWidget *>(m_label3),
                       static_cast<QWidget *>(m_staticText1)})
        w->installEventFilter(this);

    // Centring reads the current frame size, so it must follow setFixedSize.
    look::centreOnScreen(*this);
    showCredit();
}

void AboutBox::setContact(const QString &text)
{
    m_staticText1->setText(text);
}

QString AboutBox::contact() const
{
    return m_staticText1->text();
}

void AboutBox::showCredit()
{
    m_label2->setText(m_authorCredit);
    m_label2->adjustSize();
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
    // Qt delivers the second press of a double click as its own event type, so both types are
    // tested.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_staticText1)
            return true; // the contact line has no handler, and must not reach the panel
        if (watched == m_panel1 || watched == m_label1 || watched == m_label2 ||
            watched == m_label3) {
            // Returning true keeps the click from travelling up to mousePressEvent, which would
            // accept a second time.
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace bloqueur
