#include "look.h"

#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <deque>

namespace bloqueur::look {

namespace {

// One palette per base palette and caption colour, made on first use and kept: a few for
// the whole program, so the style's pixmap cache sees the same few keys at every repaint.
const QPalette &sharedPalette(const QPalette &base, const QColor &text)
{
    struct Entry {
        QPalette base;
        QRgb text;
        QPalette palette;
    };
    static std::deque<Entry> entries; // a deque keeps the references it gave out valid
    for (const Entry &entry : entries) {
        if (entry.text == text.rgba() && entry.base == base)
            return entry.palette;
    }
    QPalette palette = base;
    palette.setColor(QPalette::Active, QPalette::ButtonText, text);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, text);
    entries.push_back({base, text.rgba(), palette});
    return entries.back().palette;
}

// WCAG's relative luminance, from sRGB.
double luminance(QRgb colour)
{
    auto linear = [](int v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) +
           0.0722 * linear(qBlue(colour));
}

// The pixels of image that lie between inset and inset + width from its edges.
template <typename Visit> void forEachInBand(const QImage &image, int inset, int width, Visit visit)
{
    const QRect outer = image.rect().adjusted(inset, inset, -inset, -inset);
    const QRect inner = outer.adjusted(width, width, -width, -width);
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        for (int x = outer.left(); x <= outer.right(); ++x) {
            if (!inner.contains(x, y))
                visit(x, y);
        }
    }
}

// Black or white, whichever stands out more from the band's pixels on average: black and
// white have a contrast of 21:1 between them, so the one farther from any colour has at
// least 4.5:1 with it.
QColor standOut(const QImage &image, int inset, int width)
{
    double sum = 0;
    int count = 0;
    forEachInBand(image, inset, width, [&](int x, int y) {
        sum += luminance(image.pixel(x, y));
        ++count;
    });
    const double l = count ? sum / count : 1;
    return (l + 0.05) / 0.05 >= 1.05 / (l + 0.05) ? Qt::black : Qt::white;
}

void fillFrame(QPainter &painter, const QRect &r, int width, const QColor &colour)
{
    painter.fillRect(QRect(r.left(), r.top(), r.width(), width), colour);
    painter.fillRect(QRect(r.left(), r.bottom() - width + 1, r.width(), width), colour);
    painter.fillRect(QRect(r.left(), r.top(), width, r.height()), colour);
    painter.fillRect(QRect(r.right() - width + 1, r.top(), width, r.height()), colour);
}

QAccessibleInterface *panelInterface(const QString &className, QObject *object)
{
    if (className != QLatin1String(Panel::staticMetaObject.className()))
        return nullptr;
    auto *panel = static_cast<Panel *>(object);
    return new QAccessibleWidget(panel, panel->accessibleRole());
}

} // namespace

void ColourButton::setTextColour(const QColor &colour)
{
    if (colour == m_textColour)
        return;
    m_textColour = colour;
    update();
}

QColor ColourButton::textColour() const
{
    return m_textColour.isValid() ? m_textColour : palette().color(QPalette::ButtonText);
}

void ColourButton::paintEvent(QPaintEvent *)
{
    // As QPushButton paints, with the shared palette in place of a copy of its own.
    QStyleOptionButton option;
    initStyleOption(&option);
    if (m_textColour.isValid()) {
        const QPalette::ColorGroup group = option.palette.currentColorGroup();
        option.palette = sharedPalette(palette(), m_textColour);
        option.palette.setCurrentColorGroup(group);
    }
    // The style's own focus mark is a thin line in the highlight colour, all but lost on the
    // button's grey. Ours is drawn when the style draws its own: the focus came by keyboard.
    if (!option.state.testFlag(QStyle::State_HasFocus) ||
        !option.state.testFlag(QStyle::State_KeyboardFocusChange)) {
        QStylePainter painter(this);
        painter.drawControl(QStyle::CE_PushButton, option);
        return;
    }

    // It replaces the style's mark, on the button as the style draws it without the focus.
    // Its colours come from that drawing, as styles lighten and shade the face; the corners
    // the style leaves open show the background behind the button.
    option.state &= ~QStyle::State_HasFocus;
    const qreal ratio = devicePixelRatioF();
    QImage drawn(size() * ratio, QImage::Format_RGB32);
    drawn.setDevicePixelRatio(ratio);
    const QWidget *behind = parentWidget() ? parentWidget() : this;
    drawn.fill(behind->palette().color(behind->backgroundRole()));
    {
        QStylePainter offscreen(&drawn, this);
        // A painter on an image starts with the application's font, not the button's.
        offscreen.setFont(font());
        offscreen.drawControl(QStyle::CE_PushButton, option);
    }
    // A band along the edges, over the bevel and clear of the caption, so nothing moves:
    // its outer line stands out from the button's outline, the rest from the face.
    const int pixels = qRound(ratio);
    const QColor outline = standOut(drawn, 0, pixels);
    const QColor face = standOut(drawn, pixels, (FocusMarkWidth - 1) * pixels);
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), drawn);
    fillFrame(painter, rect(), 1, outline);
    fillFrame(painter, rect().adjusted(1, 1, -1, -1), FocusMarkWidth - 1, face);
}

void drawFocusMark(const QWidget &widget, QPainter &painter)
{
    if (!widget.hasFocus() || !widget.window()->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    fillFrame(painter, widget.rect().adjusted(1, 1, -1, -1), FocusMarkWidth - 1,
              widget.palette().color(QPalette::WindowText));
}

Panel::Panel(QWidget *parent, QAccessible::Role role) : QFrame(parent), m_role(role)
{
    // Before anything asks for this panel's interface; installing it again does nothing.
    QAccessible::installFactory(panelInterface);
}

// "MS Sans Serif" is a Windows bitmap face. Its widths are close to Arial's: Liberation
// Sans, Arial or Nimbus Sans when one is installed; otherwise DejaVu Sans semi-condensed,
// as plain DejaVu Sans is too wide for the captions: its condensed face where
// fonts-dejavu-extra put it, else the font engine narrows the plain one.
QFont sansFont(int pixels, bool bold)
{
    static const QString family = [] {
        for (const char *name : {"Liberation Sans", "Arial", "Nimbus Sans"}) {
            if (QFontDatabase::hasFamily(QLatin1String(name)))
                return QString::fromLatin1(name);
        }
        return QString();
    }();
    QFont font;
    if (family.isEmpty()) {
        font.setFamilies({QStringLiteral("DejaVu Sans")});
        font.setStretch(QFont::SemiCondensed);
    } else {
        font.setFamilies({family});
    }
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// "MS Serif" is close to Times: Liberation Serif (Times' widths), Times itself, Nimbus Roman;
// then DejaVu Serif, whose condensed face comes first as the plain one is much wider.
QFont serifFont(int pixels, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Serif"), QStringLiteral("Times New Roman"),
                      QStringLiteral("Nimbus Roman"), QStringLiteral("DejaVu Serif Condensed"),
                      QStringLiteral("DejaVu Serif")});
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

int textWidth(const QFont &font, const QString &text)
{
    const QFontMetrics metrics(font);
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).width());
}

QFont fittedFont(QFont font, const QString &text, int width)
{
    // Set, so that a narrowed parent font (DejaVu Sans, above) cannot narrow it further.
    font.setStretch(QFont::AnyStretch);
    QStringList installed;
    for (const QString &family : font.families()) {
        if (QFontDatabase::hasFamily(family))
            installed << family;
    }
    for (const QString &family : installed) {
        font.setFamilies({family});
        if (textWidth(font, text) <= width)
            return font;
    }
    // None fits (DejaVu alone, say): the preferred face, narrower. The font engine scales
    // a face that has no condensed cut.
    if (!installed.isEmpty())
        font.setFamilies({installed.first()});
    const int natural = textWidth(font, text);
    if (natural <= width)
        return font;
    for (int stretch = 100 * width / natural; stretch >= QFont::UltraCondensed; --stretch) {
        font.setStretch(stretch);
        if (textWidth(font, text) <= width)
            break;
    }
    return font;
}

void setTextColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
    widget->setPalette(palette);
}

void setBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QPoint centredOrigin(const QRect &screen, const QSize &outer)
{
    // Integer division truncates toward zero, as the halves must.
    return screen.topLeft() +
           QPoint((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2);
}

void centreOnScreen(QWidget &window)
{
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen)
        window.move(centredOrigin(screen->geometry(), window.frameGeometry().size()));
}

bool pressFocusedButton(QWidget &window, QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    auto *button = qobject_cast<QPushButton *>(window.focusWidget());
    if (!button || !button->isEnabled())
        return false;
    event->accept();
    button->click();
    return true;
}

} // namespace bloqueur::look
