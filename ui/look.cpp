#include "look.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace bloqueur::look {

// "MS Sans Serif" is a Windows bitmap face. Its widths are close to Arial's: Liberation
// Sans, Arial or Nimbus Sans when one is installed; otherwise DejaVu Sans Condensed (the
// condensed face of DejaVu Sans, chosen by the stretch), as plain DejaVu Sans is too wide
// for the captions.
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

// "MS Serif" is close to Times: Liberation Serif when installed, else DejaVu Serif.
QFont serifFont(int pixels, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(pixels);
    font.setBold(bold);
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

} // namespace bloqueur::look
