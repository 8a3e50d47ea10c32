#include "accessiblenames.h"
#include "look.h"
#include "numbertable.h"
#include "progressshape.h"

#include <QAccessible>
#include <QImage>
#include <QTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <cmath>

using namespace bloqueur;

namespace {

// Value changes that Qt would hand to a screen reader, as (object, value).
QList<QPair<QObject *, QVariant>> &valueEvents()
{
    static QList<QPair<QObject *, QVariant>> events;
    return events;
}

void recordEvent(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::ValueChanged)
        valueEvents().append(
            {event->object(), static_cast<QAccessibleValueChangeEvent *>(event)->value()});
}

// WCAG 2's contrast ratio of two colours.
double contrast(QRgb a, QRgb b)
{
    auto luminance = [](QRgb c) {
        auto linear = [](int v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

class TstAccess : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void slotNames_data();
    void slotNames();
    void fixedNames();
    void progressBar();
    void focusMark_data();
    void focusMark();
    void panelIsNoWindow();
};

void TstAccess::initTestCase()
{
    // As when a screen reader runs: Qt sends its events only while the platform's
    // accessibility is active. The handler takes them in the bridge's place.
    QAccessible::installUpdateHandler(recordEvent);
    QPlatformAccessibility *platform =
        QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(platform);
    platform->setActive(true);
    QVERIFY(QAccessible::isActive());
}

void TstAccess::slotNames_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("occupied");
    QTest::addColumn<SlotMode>("mode");
    QTest::addColumn<QString>("numberName");
    QTest::addColumn<QString>("modeName");

    QTest::newRow("ten digits") << 3 << QStringLiteral("0123456789----") << true
                                << SlotMode::Blocked << QStringLiteral("Numéro 3 : 0123456789")
                                << QStringLiteral("Mode du numéro 3 : Bloqué");
    QTest::newRow("fourteen digits")
        << 15 << QStringLiteral("00331234567890") << true << SlotMode::Authorised
        << QStringLiteral("Numéro 15 : 00331234567890")
        << QStringLiteral("Mode du numéro 15 : Autorisé");
    // A card may send a blank inside a number: the digits are said in their order.
    QTest::newRow("blank inside") << 1 << QStringLiteral("06 12---------") << true
                                  << SlotMode::Authorised << QStringLiteral("Numéro 1 : 0612")
                                  << QStringLiteral("Mode du numéro 1 : Autorisé");
    QTest::newRow("free") << 7 << QStringLiteral("--------------") << false << SlotMode::Blocked
                          << QStringLiteral("Numéro 7 : libre")
                          << QStringLiteral("Mode du numéro 7 : libre");
}

void TstAccess::slotNames()
{
    QFETCH(int, slot);
    QFETCH(QString, number);
    QFETCH(bool, occupied);
    QFETCH(SlotMode, mode);
    QFETCH(QString, numberName);
    QFETCH(QString, modeName);

    const NumberSlot s{number, mode, occupied};
    QCOMPARE(accessiblenames::numberButtonName(slot, s), numberName);
    QCOMPARE(accessiblenames::modeButtonName(slot, s), modeName);
}

void TstAccess::fixedNames()
{
    QCOMPARE(accessiblenames::counterName(QStringLiteral("42")),
             QStringLiteral("Appels bloqués : 42"));
    QCOMPARE(accessiblenames::allowOthersName(), QStringLiteral("Autoriser les autres numéros"));
}

// The bar reads as a progress bar with a value from 0 to 100, and tells each change of
// the percent, not each byte.
void TstAccess::progressBar()
{
    ProgressShape bar;
    bar.resize(161, 5);
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(&bar);
    QVERIFY(reader);
    QCOMPARE(reader->role(), QAccessible::ProgressBar);
    QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("Progression"));
    QAccessibleValueInterface *value = reader->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->minimumValue().toInt(), 0);
    QCOMPARE(value->maximumValue().toInt(), 100);
    QCOMPARE(value->currentValue().toInt(), 0);

    valueEvents().clear();
    bar.setFraction(0.25);
    bar.setFraction(0.251); // the same percent
    QCOMPARE(value->currentValue().toInt(), 25);
    bar.setFraction(1);
    bar.reset();
    QCOMPARE(value->currentValue().toInt(), 0);
    const QList<QPair<QObject *, QVariant>> expected{{&bar, 25}, {&bar, 100}, {&bar, 0}};
    QCOMPARE(valueEvents(), expected);
}

void TstAccess::focusMark_data()
{
    QTest::addColumn<QColor>("face");
    QTest::addColumn<QColor>("caption");

    QTest::newRow("navy") << QColor(0, 0, 128) << QColor(Qt::white);
    QTest::newRow("red") << QColor(Qt::red) << QColor(Qt::black);
    QTest::newRow("teal") << QColor(0, 128, 128) << QColor(Qt::yellow);
    QTest::newRow("grey") << QColor(192, 192, 192) << QColor(0, 0, 128);
}

// The mark shows at once: as large as a 2-pixel band around the button, each of its pixels
// at 3:1 or more from the same pixel without the focus (WCAG 2.2's focus appearance), and
// nothing moves: away from the edges the button is drawn as before.
void TstAccess::focusMark()
{
    QFETCH(QColor, face);
    QFETCH(QColor, caption);

    QWidget window;
    window.resize(200, 60);
    auto *button = new look::ColourButton(QStringLiteral("Bloqué"), &window);
    button->setGeometry(10, 10, 67, 21);
    button->setFont(look::sansFont(11, true)); // not the application's
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, face);
    button->setPalette(palette);
    button->setTextColour(caption);
    auto *other = new look::ColourButton(QStringLiteral("Autre"), &window);
    other->setGeometry(100, 10, 67, 21);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // As after a Tab: the style marks only a focus that the keyboard moved.
    window.setAttribute(Qt::WA_KeyboardFocusChange);

    other->setFocus();
    const QImage without = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    button->setFocus();
    QVERIFY(button->hasFocus());
    const QImage with = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(with.size(), without.size());

    const QRect inside = QRect(QPoint(0, 0), with.size()).adjusted(5, 5, -5, -5);
    int marked = 0;
    int movedInside = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            const QRgb a = with.pixel(x, y);
            const QRgb b = without.pixel(x, y);
            if (contrast(a, b) >= 3)
                ++marked;
            if (inside.contains(x, y) && a != b)
                ++movedInside;
        }
    }
    const int twoPixelBand =
        button->width() * button->height() - (button->width() - 4) * (button->height() - 4);
    QVERIFY2(
        marked >= twoPixelBand,
        qPrintable(QStringLiteral("%1 pixels at 3:1, %2 needed").arg(marked).arg(twoPixelBand)));
    QCOMPARE(movedInside, 0);
}

void TstAccess::panelIsNoWindow()
{
    look::Panel panel;
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(&panel);
    QVERIFY(reader);
    QCOMPARE(reader->role(), QAccessible::Pane);
    QVERIFY(reader->text(QAccessible::Name).isEmpty());
}

QTEST_MAIN(TstAccess)
#include "tst_access.moc"
