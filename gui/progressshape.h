#pragma once

#include <QWidget>

namespace bloqueur {

// The teal bar under the buttons. At rest it is plain teal with a black border; while the
// card works it fills from the left, in yellow, as the bytes go out. Assistive technology
// sees a progress bar "Progression" that goes from 0 to 100 %.
class ProgressShape : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressShape(QWidget *parent = nullptr);

    // 0..1; anything else, or reset(), shows the bar at rest.
    void setFraction(double fraction);
    void reset() { setFraction(0); }
    [[nodiscard]] double fraction() const { return m_fraction; }
    // The fraction in whole percent, as a screen reader announces it.
    [[nodiscard]] int percent() const { return percentOf(m_fraction); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] int filledWidth(double fraction) const;
    [[nodiscard]] static int percentOf(double fraction);

    double m_fraction = 0;
};

} // namespace bloqueur
