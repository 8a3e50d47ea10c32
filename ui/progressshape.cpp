#include "progressshape.h"

#include "look.h"

#include <QPainter>

namespace bloqueur {

ProgressShape::ProgressShape(QWidget *parent) : QWidget(parent) {}

void ProgressShape::setFraction(double fraction)
{
    const double clamped = fraction > 0 && fraction <= 1 ? fraction : 0;
    const bool repaint = filledWidth(clamped) != filledWidth(m_fraction);
    m_fraction = clamped;
    // Repainted only when a pixel more is filled: a save reports each of its 250-odd bytes.
    if (repaint)
        update();
}

int ProgressShape::filledWidth(double fraction) const
{
    return int((width() - 2) * fraction + 0.5);
}

void ProgressShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    painter.fillRect(rect(), Qt::black);
    painter.fillRect(inside, look::Teal);
    const int filled = filledWidth(m_fraction);
    if (filled > 0)
        painter.fillRect(QRect(inside.topLeft(), QSize(filled, inside.height())), Qt::yellow);
}

} // namespace bloqueur
