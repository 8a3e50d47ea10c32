#pragma once

#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QPalette>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QSize>

class QKeyEvent;
class QPainter;
class QWidget;

// The look shared by the three windows: colours, fonts and centring.
namespace bloqueur::look {

// The program's push button: a focus mark that shows at once on any face, and a caption
// colour drawn from a few palettes that every such button shares. The style caches button
// pixmaps under the palette's key, and a widget's palette takes a new key at every
// setPalette(): recolouring that way would grow the cache forever.
class ColourButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    // Only the enabled look takes the colour, so a disabled button still greys out. Until
    // it is set, the caption keeps the colour of the button's palette.
    void setTextColour(const QColor &colour);
    [[nodiscard]] QColor textColour() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_textColour; // invalid: the palette's
};

// Thickness of the focus mark drawn along a focused button's edges, in pixels.
inline constexpr int FocusMarkWidth = 3;

// A frame that holds controls, or a drawn line. Screen readers hear Qt's plain QFrame as a
// "frame", a window of its own; this one is a pane, or a separator, as role says.
class Panel : public QFrame
{
    Q_OBJECT
public:
    explicit Panel(QWidget *parent = nullptr, QAccessible::Role role = QAccessible::Pane);

    [[nodiscard]] QAccessible::Role accessibleRole() const { return m_role; }

private:
    QAccessible::Role m_role = QAccessible::Pane;
};

inline const QColor Navy(0, 0, 128);
inline const QColor Maroon(128, 0, 0);
inline const QColor Teal(0, 128, 128);
inline const QColor Purple(128, 0, 128);
inline const QColor Silver(192, 192, 192);

// Stand-ins for the Windows faces "MS Sans Serif" and "MS Serif".
[[nodiscard]] QFont sansFont(int pixels, bool bold = false);
[[nodiscard]] QFont serifFont(int pixels, bool bold = false);

// Width of text in font, its overhanging pixels (italics) included.
[[nodiscard]] int textWidth(const QFont &font, const QString &text);
// font set in the first of its families that is installed and in which text fits width
// pixels; when none fits, the first installed one narrowed until it fits.
[[nodiscard]] QFont fittedFont(QFont font, const QString &text, int width);

// Only the enabled look takes the colour, so a disabled control still greys out.
void setTextColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour);
void setBackground(QWidget *widget, const QColor &colour);

// Left = (screen width − outer width) / 2 and top likewise, each truncated toward zero,
// from the screen's corner.
[[nodiscard]] QPoint centredOrigin(const QRect &screen, const QSize &outer);
// Moves a window there, with its outer size as it stands.
void centreOnScreen(QWidget &window);

// The focus mark of a control drawn by the program, shown as on the buttons once the focus
// has moved by keyboard: a band inside its edges in its text's colour.
void drawFocusMark(const QWidget &widget, QPainter &painter);

// Enter (Return or keypad Enter) presses the window's focused, enabled push button, as Space
// does: the windows have no default button to give it to. True when it did.
bool pressFocusedButton(QWidget &window, QKeyEvent *event);

} // namespace bloqueur::look
