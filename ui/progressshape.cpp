#include "progressshape.h"

#include "look.h"

#include <QPainter>

namespace bloqueur {

ProgressShape::ProgressShape(QWidget *parent) : QWidget(parent) {}

void ProgressShape::setFraction(double fraction)
{
    const double clamped = fraction > 0 && fraction <= 1 ? fraction : 0;
    if (clamped == m_fraction)
        return;
    m_fraction = clamped;
    update();
}

void ProgressShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    painter.fillRect(rect(), Qt::black);
    painter.fillRect(inside, look::Teal);
    const int filled = int(inside.width() * m_fraction + 0.5);
    if (filled > 0)
        painter.fillRect(QRect(inside.topLeft(), QSize(filled, inside.height())), Qt::yellow);
}

} // namespace bloqueur
