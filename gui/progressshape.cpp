#include "progressshape.h"

#include "look.h"

#include <QAccessibleValueChangeEvent>
#include <QAccessibleWidget>
#include <QPainter>

namespace bloqueur {

namespace {

// Read-only: the user watches the progress, never sets it.
class ProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit ProgressAccessible(ProgressShape *shape)
        : QAccessibleWidget(shape, QAccessible::ProgressBar)
    {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return QStringLiteral("%1 %").arg(shape()->percent());
        return QAccessibleWidget::text(type);
    }

    // At rest the bar stands for nothing: a reader neither lists it nor says "0 %" when an
    // exchange ends. Orca passes over a progress bar without a size.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (shape()->percent() == 0)
            s.invisible = true;
        return s;
    }
    QRect rect() const override
    {
        return shape()->percent() == 0 ? QRect() : QAccessibleWidget::rect();
    }

    QVariant currentValue() const override { return shape()->percent(); }
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    [[nodiscard]] const ProgressShape *shape() const
    {
        return static_cast<const ProgressShape *>(widget());
    }
};

QAccessibleInterface *progressInterface(const QString &className, QObject *object)
{
    if (className != QLatin1String(ProgressShape::staticMetaObject.className()))
        return nullptr;
    return new ProgressAccessible(static_cast<ProgressShape *>(object));
}

} // namespace

ProgressShape::ProgressShape(QWidget *parent) : QWidget(parent)
{
    // Before anything asks for this bar's interface; installing it again does nothing.
    QAccessible::installFactory(progressInterface);
    setAccessibleName(QStringLiteral("Progression"));
}

void ProgressShape::setFraction(double fraction)
{
    const double clamped = fraction > 0 && fraction <= 1 ? fraction : 0;
    const bool repaint = filledWidth(clamped) != filledWidth(m_fraction);
    const bool announce = percentOf(clamped) != percentOf(m_fraction);
    m_fraction = clamped;
    // Repainted only when a pixel more is filled: a save reports each of its 250-odd bytes.
    if (repaint)
        update();
    // Announced only when the percent a reader says changes, for the same reason.
    if (announce) {
        QAccessibleValueChangeEvent event(this, percent());
        QAccessible::updateAccessibility(&event);
    }
}

int ProgressShape::percentOf(double fraction)
{
    return int(fraction * 100 + 0.5);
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
