/*
 * Pins down the about box: where it opens, how it looks, what closes it and what a screen reader
 * finds in it. The data-driven tests take their rows from the matching _data method, and each test
 * builds a fresh AboutBox on the stack, so no state passes from one to the next. Children are
 * looked up by object name, which makes those names part of what the tests require. The label
 * positions checked in layout() come back as plain numbers in the widths of labelsFit_data() and
 * the click points of closing_data(), so a moved label means changing all three.
 */
#include "aboutbox.h"
#include "identity.h"
#include "look.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

using namespace bloqueur;

namespace {

// Built as UTF-16, so the accented capital is one character and the whole text counts nine, as
// layout() checks.
const QString Credit = QStringLiteral("Équipe BA");

// How a row of closing_data() acts on the box; it decides which of the row's other columns are
// read.
enum class Action { Key, Click, ReaderPress };

} // namespace

// Lets a test table carry an Action. The macro specialises a Qt template, so it has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Action)

class TestAboutBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void centredOrigin_data();
    void centredOrigin();
    void layout();
    void programIcon();
    void labelsFit_data();
    void labelsFit();
    void closing_data();
    void closing();
    void readerSees();
};

// The origin is the screen's corner plus half the difference of the sizes, the difference taken
// first: (1024 - 389) / 2 = 317, where halving each size on its own would give 512 - 194 = 318.
// The second screen adds its left edge: 1024 + 317 = 1341. On the screen that is too narrow, (300
// - 385) / 2 is rounded towards zero, to -42 and not -43.
void TestAboutBox::centredOrigin_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("1024 wide, 389 wide")
        << QRect(0, 0, 1024, 768) << QSize(389, 106) << QPoint(317, 331);
    QTest::newRow("even halves") << QRect(0, 0, 800, 600) << QSize(384, 106) << QPoint(208, 247);
    QTest::newRow("second screen")
        << QRect(1024, 0, 1024, 768) << QSize(389, 107) << QPoint(1341, 330);
    QTest::newRow("wider than the screen")
        << QRect(0, 0, 300, 200) << QSize(385, 107) << QPoint(-42, 46);
}

void TestAboutBox::centredOrigin()
{
    QFETCH(QRect, screen);
    QFETCH(QSize, outer);
    QFETCH(QPoint, expected);

    QCOMPARE(look::centredOrigin(screen, outer), expected);
}

void TestAboutBox::layout()
{
    AboutBox about(Credit);
    about.setContact(QStringLiteral("Service client"));

    // Building the box must not show it; its size and place are already final at this point.
    QVERIFY(about.isHidden());
    QCOMPARE(about.size(), QSize(384, 106));
    QVERIFY(about.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(about.palette().color(QPalette::Window), QColor(Qt::black));
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Takes the size with its frame, as a window manager would place it; the screen's own origin
    // counts too.
    QCOMPARE(about.pos(), look::centredOrigin(screen->geometry(), about.frameGeometry().size()));

    auto *panel = about.findChild<QFrame *>(QStringLiteral("Panel1"));
    QVERIFY(panel);
    // Within the 384 by 106 box this leaves a border of 8 pixels on the left, 9 above, 7 on the
    // right and 8 below, where the black shows.
    QCOMPARE(panel->geometry(), QRect(8, 9, 369, 89));
    QCOMPARE(panel->palette().color(QPalette::Window), QColor(166, 202, 240));

    auto *label1 = about.findChild<QLabel *>(QStringLiteral("Label1"));
    auto *label2 = about.findChild<QLabel *>(QStringLiteral("Label2"));
    auto *label3 = about.findChild<QLabel *>(QStringLiteral("Label3"));
    auto *contact = about.findChild<QLabel *>(QStringLiteral("StaticText1"));
    // A failed QVERIFY leaves the test, so the pointers are not used below if a name is not found.
    QVERIFY(label1 && label2 && label3 && contact);

    QCOMPARE(label1->text(), QStringLiteral("BLOQUEUR D'APPELS TELEPHONIQUES"));
    QCOMPARE(label1->geometry(), QRect(11, 8, 344, 19));
    const QFont title = label1->font();
    QVERIFY(title.bold() && title.italic() && title.underline());
    QCOMPARE(title.pixelSize(), 16);
    QCOMPARE(label1->palette().color(QPalette::WindowText), QColor(255, 255, 0));

    // A source read in the wrong encoding would turn the accented letter into two characters and
    // give ten.
    QCOMPARE(label2->text().size(), 9);
    QCOMPARE(label2->text(), Credit);
    // For this label and the next the position is fixed but not the size; labelsFit() checks the
    // width instead.
    QCOMPARE(label2->pos(), QPoint(80, 40));
    QCOMPARE(label3->text(), QStringLiteral("   V 1.0      01/2004"));
    QCOMPARE(label3->pos(), QPoint(168, 40));
    for (const QLabel *l : {label2, label3}) {
        QVERIFY(l->font().bold());
        QCOMPARE(l->font().pixelSize(), 11);
        QCOMPARE(l->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    }

    QCOMPARE(contact->text(), QStringLiteral("Service client"));
    QCOMPARE(contact->geometry(), QRect(128, 64, 107, 17));
    QVERIFY(!contact->font().bold());

    auto *picture = about.findChild<QLabel *>(QStringLiteral("Image1"));
    QVERIFY(picture);
    QCOMPARE(picture->geometry(), QRect(28, 44, 32, 32));
}

// The icon is drawn, not only named: the start-up gives it to every window, and the about
// box shows it.
void TestAboutBox::programIcon()
{
    // The test's main does not go through the program's own start-up, so the icon is set here,
    // before the box is built.
    identifyProgram();
    QVERIFY(!QApplication::windowIcon().pixmap(32).isNull());

    AboutBox about(Credit);
    // A window without an icon of its own reports the application's.
    QVERIFY(!about.windowIcon().pixmap(32).isNull());
    const auto *picture = about.findChild<QLabel *>(QStringLiteral("Image1"));
    QVERIFY(picture);
    const QImage shown = picture->pixmap().toImage();
    QVERIFY(!shown.isNull());
    // The shield's teal above the handset.
    QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 5), look::Teal);
}

void TestAboutBox::labelsFit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("room"); // from the label's left edge to what follows on its line

    QTest::newRow("title") << QStringLiteral("Label1") << 344;         // its own width
    // The version line starts at x = 168 and the credit at x = 80, which leaves 88 pixels; the
    // version itself has 201 up to the panel's edge.
    QTest::newRow("credit") << QStringLiteral("Label2") << 168 - 80;   // the version line
    QTest::newRow("version") << QStringLiteral("Label3") << 369 - 168; // the panel's edge
}

// Whatever fonts the machine has, no label cuts a character.
void TestAboutBox::labelsFit()
{
    QFETCH(QString, name);
    QFETCH(int, room);

    AboutBox about(Credit);
    const auto *label = about.findChild<QLabel *>(name);
    QVERIFY(label);
    const int width = look::textWidth(label->font(), label->text());
    // Names the font really found and its stretch, since a failure depends on the machine's fonts.
    // The last % has no digit after it, so arg() leaves it as a plain sign.
    const QString face = QStringLiteral("%1 px in %2 at %3 %")
                             .arg(width)
                             .arg(QFontInfo(label->font()).family())
                             .arg(label->font().stretch());
    // Two limits: this one keeps the text off its neighbour, the next keeps the label from
    // clipping it.
    QVERIFY2(width <= room, qPrintable(face));
    QVERIFY2(width <= label->width(), qPrintable(face));
}

void TestAboutBox::closing_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("key");        // for a key
    QTest::addColumn<QString>("target"); // for a click: a child's name, or empty for the frame
    QTest::addColumn<QPoint>("where");   // for a click, in the target; null = its centre
    QTest::addColumn<int>("mouseButton");
    QTest::addColumn<bool>("closes");

    // A null point makes mouseClick() aim at the middle of the widget.
    const QPoint centre;
    QTest::newRow("Esc") << Action::Key << int(Qt::Key_Escape) << QString() << centre << 0 << true;
    QTest::newRow("Enter") << Action::Key << int(Qt::Key_Return) << QString() << centre << 0
                           << true;
    QTest::newRow("Space") << Action::Key << int(Qt::Key_Space) << QString() << centre << 0 << true;
    QTest::newRow("letter") << Action::Key << int(Qt::Key_A) << QString() << centre << 0 << true;
    QTest::newRow("digit") << Action::Key << int(Qt::Key_7) << QString() << centre << 0 << true;
    // This row and the next two are keys that type no character; they must leave the box open.
    QTest::newRow("arrow") << Action::Key << int(Qt::Key_Left) << QString() << centre << 0 << false;
    QTest::newRow("Shift") << Action::Key << int(Qt::Key_Shift) << QString() << centre << 0
                           << false;
    QTest::newRow("F1") << Action::Key << int(Qt::Key_F1) << QString() << centre << 0 << false;

    // Held as an int because a value must have exactly its column's type; the casts in the other
    // rows are there for the same reason.
    const int left = Qt::LeftButton;
    QTest::newRow("title") << Action::Click << 0 << QStringLiteral("Label1") << centre << left
                           << true;
    QTest::newRow("credit") << Action::Click << 0 << QStringLiteral("Label2") << centre << left
                            << true;
    QTest::newRow("version") << Action::Click << 0 << QStringLiteral("Label3") << centre << left
                             << true;
    // A bare spot of the panel, left of the picture that starts at x = 28. The panel's centre,
    // near (184, 44), would lie on the version line.
    QTest::newRow("panel") << Action::Click << 0 << QStringLiteral("Panel1") << QPoint(20, 70)
                           << left << true;
    QTest::newRow("picture") << Action::Click << 0 << QStringLiteral("Image1") << centre << left
                             << true;
    // Outside the panel, which starts at (8, 9); the next row's point lies past its far corner, at
    // (377, 98).
    QTest::newRow("frame") << Action::Click << 0 << QString() << QPoint(3, 3) << left << true;
    QTest::newRow("frame, right button")
        << Action::Click << 0 << QString() << QPoint(380, 102) << int(Qt::RightButton) << true;
    QTest::newRow("title, middle button") << Action::Click << 0 << QStringLiteral("Label1")
                                          << centre << int(Qt::MiddleButton) << true;
    // The one part of the box where a click must not close it, whichever button is used.
    QTest::newRow("contact line") << Action::Click << 0 << QStringLiteral("StaticText1") << centre
                                  << left << false;
    QTest::newRow("contact line, right button")
        << Action::Click << 0 << QStringLiteral("StaticText1") << centre << int(Qt::RightButton)
        << false;
    // A screen reader's "press": the box has no button of its own.
    QTest::newRow("reader's press") << Action::ReaderPress << 0 << QString() << centre << 0 << true;
}

void TestAboutBox::closing()
{
    QFETCH(Action, action);
    QFETCH(int, key);
    QFETCH(QString, target);
    QFETCH(QPoint, where);
    QFETCH(int, mouseButton);
    QFETCH(bool, closes);

    // On the stack, so closing has to hide the box and not delete it.
    AboutBox about(Credit);
    about.setContact(QStringLiteral("Service client"));
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    if (action == Action::Key) {
        QTest::keyClick(&about, Qt::Key(key));
    } else if (action == Action::ReaderPress) {
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(&about);
        QVERIFY(reader && reader->actionInterface());
        reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else {
        // An empty name must not reach findChild(), which would take it as "any child" and return
        // the first one.
        QWidget *w = target.isEmpty() ? &about : about.findChild<QWidget *>(target);
        QVERIFY(w);
        QTest::mouseClick(w, Qt::MouseButton(mouseButton), {}, where);
    }
    // Checked without waiting: the box must have closed by the time the event returns.
    QCOMPARE(about.isHidden(), closes);
}

// A reader names the box, knows it for a dialog, and hears the panel as no window.
void TestAboutBox::readerSees()
{
    AboutBox about(Credit);
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(&about);
    QVERIFY(box);
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("A propos de Bloqueur d'appels"));
    QCOMPARE(box->role(), QAccessible::Dialog);
    QVERIFY(!box->text(QAccessible::Description).isEmpty());
    QVERIFY(
        box->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

    // A panel that is not found gives a null interface, which the check below catches.
    QAccessibleInterface *panel =
        QAccessible::queryAccessibleInterface(about.findChild<QFrame *>(QStringLiteral("Panel1")));
    QVERIFY(panel);
    QCOMPARE(panel->role(), QAccessible::Pane);
    QCOMPARE(panel->text(QAccessible::Name), QString());
    // The labels still read as they show.
    QAccessibleInterface *title =
        QAccessible::queryAccessibleInterface(about.findChild<QLabel *>(QStringLiteral("Label1")));
    QCOMPARE(title->text(QAccessible::Name), QStringLiteral("BLOQUEUR D'APPELS TELEPHONIQUES"));
}

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
