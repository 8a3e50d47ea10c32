/*
 * Builds a small fixed-size, frameless dialog box that shows a title, a credit, a version and a
 * contact line, and closes with the Accepted result on a typed character or on a mouse press
 * nearly anywhere. The constructor creates the widgets, routes their events through eventFilter,
 * then calls FormCreate to centre the box and fill in the credit. Presses on the panel and its
 * labels are caught by the filter, while those on the bare border reach mousePressEvent. The
 * contact line alone swallows its presses, and its text is supplied through setContact.
 */
#include "about.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

namespace bloqueur {

namespace {

constexpr int ClientWidth = 384;
constexpr int ClientHeight = 106;

const QColor SkyBlue(166, 202, 240);
const QColor Yellow(255, 255, 0);
const QColor Maroon(128, 0, 0);

// Stand-ins for "MS Sans Serif" and "MS Serif", which the box was drawn with.
QFont windowsFont(bool serif, int pixels, bool bold)
{
    // Families are tried in order, and the style hint guides the choice when none is installed.
    // The size is in pixels because the labels sit at fixed pixel positions.
    QFont font;
    if (serif) {
        font.setFamilies({QStringLiteral("MS Serif"), QStringLiteral("DejaVu Serif"),
                          QStringLiteral("Liberation Serif")});
        font.setStyleHint(QFont::Serif);
    } else {
        font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"),
                          QStringLiteral("Liberation Sans")});
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void fill(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    // Without this a child widget would let its parent's background show through, as the labels do
    // on the panel.
    widget->setAutoFillBackground(true);
}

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

} // namespace

About1::About1(const QString &authorCredit, QWidget *parent)
    : QDialog(parent), m_authorCredit(authorCredit)
{
    setObjectName(QStringLiteral("About1"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(ClientWidth, ClientHeight);
    setFont(windowsFont(false, 11, false));
    // Black shows only as a border around the panel: 8 pixels left, 9 above, 384 - (8 + 369) = 7
    // right and 106 - (9 + 89) = 8 below.
    fill(this, Qt::black);

    m_panel1 = new QFrame(this);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel1->setGeometry(8, 9, 369, 89);
    fill(m_panel1, SkyBlue);

    QFont title = windowsFont(true, 16, true);
    title.setItalic(true);
    title.setUnderline(true);
    m_label1 = label(QStringLiteral("Label1"), QStringLiteral("BLOQUEUR D'APPELS TELEPHONIQUES"),
                     title, Yellow, m_panel1);
    m_label1->setGeometry(11, 8, 344, 19);

    const QFont credit = windowsFont(false, 11, true);
    m_label2 = label(QStringLiteral("Label2"), QString(), credit, Maroon, m_panel1);
    // Only moved here, since the text is still empty; FormCreate sizes it once the credit is set.
    // It has 168 - 80 = 88 pixels before it meets Label3.
    m_label2->move(80, 40);
    m_label3 = label(QStringLiteral("Label3"), QStringLiteral("   V 1.0      01/2004"), credit,
                     Maroon, m_panel1);
    m_label3->move(168, 40);
    m_label3->adjustSize();

    // font() is the form's own 11-pixel font, so setFont must come first.
    m_staticText1 = label(QStringLiteral("StaticText1"), QString(), font(), Qt::black, m_panel1);
    m_staticText1->setGeometry(128, 64, 107, 17);

    // Installed after all five exist, because eventFilter tells them apart by comparing these
    // pointers.
    for (QWidget *w : {static_cast<QWidget *>(m_panel1), static_cast<QWidget *>(m_label1),
                       static_cast<QWidget *>(m_label2), static_cast<QWidget *>(m_label3),
                       static_cast<QWidget *>(m_staticText1)})
        w->installEventFilter(this);

    // Must stay last: it needs the fixed size for centring and m_label2 for the credit.
    FormCreate();
}

void About1::setContact(const QString &text)
{
    // The label keeps its 107 by 17 pixels, so longer text is cut off.
    m_staticText1->setText(text);
}

QString About1::contact() const
{
    return m_staticText1->text();
}

// A 384 by 106 box on a 1920 by 1080 screen at (0, 0) lands at (768, 487). A box wider than the
// screen gets a negative offset, which hides both sides equally.
QPoint About1::centredOrigin(const QRect &screen, const QSize &outer)
{
    // Integer division truncates toward zero, as the halves must.
    return screen.topLeft() +
           QPoint((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2);
}

void About1::FormCreate()
{
    // With no primary screen the box is left where it is.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(centredOrigin(screen->geometry(), frameGeometry().size()));
    m_label2->setText(m_authorCredit);
    m_label2->adjustSize();
}

void About1::FormKeyPress(QChar)
{
    accept();
}

void About1::FormMouseDown()
{
    accept();
}

void About1::Panel1MouseDown()
{
    accept();
}

void About1::keyPressEvent(QKeyEvent *event)
{
    // Every key that types a character closes, Esc and Enter included; the others
    // (arrows, Shift, function keys) do nothing.
    if (!event->text().isEmpty()) {
        FormKeyPress(event->text().at(0));
        event->accept();
        return;
    }
    // Ignored keys go on to the parent widget, if there is one.
    event->ignore();
}

void About1::mousePressEvent(QMouseEvent *event)
{
    FormMouseDown();
    event->accept();
}

bool About1::eventFilter(QObject *watched, QEvent *event)
{
    // Double-clicks are tested too, since Qt sends one in place of the second press.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_staticText1)
            return true; // the contact line has no handler, and must not reach the panel
        if (watched == m_panel1) {
            Panel1MouseDown();
            return true;
        }
        if (watched == m_label1 || watched == m_label2 || watched == m_label3) {
            FormMouseDown();
            return true;
        }
    }
    // Other events, such as painting, must pass through or the widgets would stop working.
    return QDialog::eventFilter(watched, event);
}

} // namespace bloqueur
