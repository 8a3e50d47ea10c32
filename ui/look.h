#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The look shared by the three windows: colours, fonts and centring.
namespace bloqueur::look {

inline const QColor Navy(0, 0, 128);
inline const QColor Maroon(128, 0, 0);
inline const QColor Teal(0, 128, 128);
inline const QColor Purple(128, 0, 128);
inline const QColor Silver(192, 192, 192);

// Stand-ins for the Windows faces "MS Sans Serif" and "MS Serif".
[[nodiscard]] QFont sansFont(int pixels, bool bold = false);
[[nodiscard]] QFont serifFont(int pixels, bool bold = false);

// Only the enabled look takes the colour, so a disabled control still greys out.
void setTextColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour);
void setBackground(QWidget *widget, const QColor &colour);

// Left = (screen width − outer width) / 2 and top likewise, each truncated toward zero,
// from the screen's corner.
[[nodiscard]] QPoint centredOrigin(const QRect &screen, const QSize &outer);
// Moves a window there, with its outer size as it stands.
void centreOnScreen(QWidget &window);

} // namespace bloqueur::look
