#include "look.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QWidget>

#include <algorithm>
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

} // namespace

void ColourButton::setTextColour(const QColor &colour)
{
    if (colour == m_textColour)
        return;
    m_textColour = colour;
    update();
}

void ColourButton::paintEvent(QPaintEvent *)
{
    // As QPushButton paints, with the shared palette in place of a copy of its own.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QPalette::ColorGroup group = option.palette.currentColorGroup();
    option.palette = sharedPalette(palette(), m_textColour);
    option.palette.setCurrentColorGroup(group);
    painter.drawControl(QStyle::CE_PushButton, option);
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
