// The main window against the card simulator, with scripted answers to its questions.

#include "aboutbox.h"
#include "cardlink.h"
#include "cardsim.h"
#include "look.h"
#include "mainwindow.h"
#include "numbereditor.h"
#include "scriptedquestions.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using bloqueur::MainWindow;

namespace {

// Opening this path fails, so a window tested without the simulator finds no device and does not
// reach a real port.
const QByteArray NoDevice = "/nonexistent/bloqueur-com1";

// Finds a child widget or action by object name. A missing name ends the whole test program
// through qFatal, so callers use the result without a null check.
template <typename T> T *child(const QWidget &w, const QString &name)
{
    T *found = w.findChild<T *>(name);
    if (!found)
        qFatal("no child %s", qPrintable(name));
    return found;
}

QPushButton *button(const MainWindow &w, const QString &name)
{
    return child<QPushButton>(w, name);
}

// The slot buttons draw their caption colour without setting it in their palette.
QColor textColour(const QPushButton *b)
{
    // The cast fails for an ordinary QPushButton, so this also checks that the button is of the
    // class that draws its own caption colour.
    const auto *coloured = qobject_cast<const bloqueur::look::ColourButton *>(b);
    if (!coloured)
        qFatal("%s is no colour button", qPrintable(b->objectName()));
    return coloured->textColour();
}

// Whether the button, as painted, shows any pixel close to colour.
bool paintsColour(QPushButton *b, const QColor &colour)
{
    // grab() renders the widget even when its window is not shown. The distance is the sum of the
    // three channel differences, so blended text edges still match: (240, 30, 10) against red
    // gives 15 + 30 + 10 = 55, below 60.
    const QImage image = b->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) +
                    qAbs(c.blue() - colour.blue()) <
                60)
                return true;
        }
    }
    return false;
}

// An empty text counts every entry of that kind.
int countAsked(const ScriptedQuestions &q, const QString &kind, const QString &text = {})
{
    int n = 0;
    for (const auto &a : q.asked()) {
        if (a.kind == kind && (text.isEmpty() || a.text == text))
            ++n;
    }
    return n;
}

// Puts a number in slot n as the editor would.
void occupy(MainWindow &w, int n, const QString &digits)
{
    // Fills up with dashes to the full length: "0123" becomes "0123----------". digits must not be
    // longer than NumberLength. Neither table call marks the table as modified, which modeToggle
    // checks.
    QString text = digits;
    text += QString(bloqueur::NumberLength - digits.size(), QLatin1Char('-'));
    w.table().setNumber(n, text);
    w.table().setOccupied(n, true);
}

// The card the simulator plays, and the device the window opens as COM1.
struct Card {
    // Must be built before the window connects, because the device path reaches the window through
    // the environment variable.
    explicit Card(const cardsim::Options &options) : sim(options)
    {
        sim.start();
        qputenv("BLOQUEUR_COM1", sim.devicePath().toLocal8Bit());
    }
    // Puts the missing device back, so that the next test does not try the path of a simulator
    // that is gone.
    ~Card() { qputenv("BLOQUEUR_COM1", NoDevice); }
    cardsim::CardSimulator sim;
};

// Runs the application's event loop with action queued in it. Gives the loop's exit
// code, or 99 when nothing ended it within the time.
int runEventLoop(const std::function<void()> &action, int limitMs = 300)
{
    QTimer fallback; // on the stack: a late exit(99) must not hit a later test
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    fallback.start(limitMs);
    // Queued and not called directly, because an exit() made before exec() runs would be lost and
    // the loop would then end with 99.
    QTimer::singleShot(0, qApp, action);
    return QCoreApplication::exec();
}

// Counts the activations a window receives.
struct ActivationCounter : QObject {
    int count = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Counts and returns false, so the event still reaches the window.
        if (e->type() == QEvent::WindowActivate)
            ++count;
        return false;
    }
};

} // namespace

// Each test makes its own window, with the ScriptedQuestions declared before it: locals are
// destroyed in reverse order, so the answers outlive the window that holds a pointer to them.
class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void startState();
    void controlPlaces_data();
    void controlPlaces();
    void menu();
    void headers();
    void spacedPanel();
    void disabledMenuReadable();
    void centredPosition_data();
    void centredPosition();
    void slotLookup_data();
    void slotLookup();
    void modeToggle();
    void freeSlotButtonsDoNothing();
    void checkBoxClick();
    void resetCounter_data();
    void resetCounter();
    void menuCopiesSaveState();
    void quitting_data();
    void quitting();
    void numberButtonOpensEditor();
    void addOpensEditor();
    void enterPressesFocusedButton_data();
    void enterPressesFocusedButton();
    void aboutBox();
    void firstActivationOnly();
    void load_data();
    void load();
    void exceptionIsReported();
    void saveIgnoresSlotClicks();
};

void TestMainWindow::initTestCase()
{
    // Qt Test calls this once before the other tests, so no window is made while the variable
    // still names some other device.
    qputenv("BLOQUEUR_COM1", NoDevice);
}

void TestMainWindow::startState()
{
    ScriptedQuestions q;
    MainWindow w(&q);

    // All 15 slots start free: 14 dashes, authorised, and both buttons disabled.
    for (int n = 1; n <= 15; ++n) {
        QPushButton *nfil = button(w, QStringLiteral("Nfil%1").arg(n));
        QPushButton *mod = button(w, QStringLiteral("Mod%1").arg(n));
        QCOMPARE(nfil->text(), QStringLiteral("--------------"));
        QVERIFY(!nfil->isEnabled());
        QCOMPARE(textColour(nfil), QColor(0, 0, 128));
        QCOMPARE(mod->text(), QStringLiteral("Autorisé"));
        QVERIFY(!mod->isEnabled());
        QCOMPARE(textColour(mod), QColor(Qt::black));
    }
    QVERIFY(child<QCheckBox>(w, QStringLiteral("CheckBox1"))->isChecked());
    QVERIFY(child<QCheckBox>(w, QStringLiteral("CheckBox1"))->isEnabled());
    QCOMPARE(child<QLabel>(w, QStringLiteral("StaticText1"))->text(), QStringLiteral("0"));
    QVERIFY(!button(w, QStringLiteral("enregistrer"))->isEnabled());
    // The window's own isEnabled(Control) must agree with the state of the button itself.
    QVERIFY(!w.isEnabled(bloqueur::Control::Enregistrer));
    for (const char *name : {"raz", "Ajouter", "Button1", "quitter"})
        QVERIFY2(button(w, QLatin1String(name))->isEnabled(), name);
    QVERIFY(child<QAction>(w, QStringLiteral("Com11"))->isChecked());
    QCOMPARE(w.windowTitle(), QStringLiteral("Bloqueur d'appels"));
    QVERIFY(!w.table().isModified());
    QVERIFY(q.asked().isEmpty());
    QVERIFY(w.about() && w.editor());
    QCOMPARE(child<QLabel>(*w.about(), QStringLiteral("Label2"))->text().size(), 9);

    QCOMPARE(w.centralWidget()->size(), QSize(392, 376));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
}

// Places are relative to each control's parent. The rows of slots do not follow one step: row 1 at
// 27 and row 12 at 258 are 11 × 21 apart, which would put row 13 at 279, yet it is at 280, and row
// 15 at 324 is 2 × 22 further down.
void TestMainWindow::controlPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::newRow("Panel2") << "Panel2" << QRect(12, 8, 178, 353);
    QTest::newRow("Panel4") << "Panel4" << QRect(200, 8, 178, 353);
    QTest::newRow("StaticText6") << "StaticText6" << QRect(8, 8, 97, 17);
    QTest::newRow("StaticText37") << "StaticText37" << QRect(104, 8, 67, 17);
    QTest::newRow("Nfil1") << "Nfil1" << QRect(8, 27, 97, 21);
    QTest::newRow("Mod12") << "Mod12" << QRect(106, 258, 67, 21);
    QTest::newRow("Nfil13") << "Nfil13" << QRect(8, 280, 97, 21);
    QTest::newRow("Mod15") << "Mod15" << QRect(106, 324, 67, 21);
    QTest::newRow("Panel3") << "Panel3" << QRect(6, 10, 168, 28);
    QTest::newRow("CheckBox1") << "CheckBox1" << QRect(135, 6, 16, 17);
    QTest::newRow("Ajouter") << "Ajouter" << QRect(6, 8, 155, 25);
    QTest::newRow("StaticText1") << "StaticText1" << QRect(80, 40, 60, 20);
    QTest::newRow("raz") << "raz" << QRect(5, 72, 155, 25);
    QTest::newRow("enregistrer") << "enregistrer" << QRect(6, 6, 155, 25);
    QTest::newRow("Button1") << "Button1" << QRect(6, 40, 155, 25);
    QTest::newRow("Shape1") << "Shape1" << QRect(8, 295, 161, 5);
    QTest::newRow("quitter") << "quitter" << QRect(9, 308, 160, 35);
}

void TestMainWindow::controlPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    ScriptedQuestions q;
    MainWindow w(&q);
    QCOMPARE(child<QWidget>(w, name)->geometry(), place);
}

void TestMainWindow::menu()
{
    ScriptedQuestions q;
    MainWindow w(&q);
    const QList<QAction *> bar = w.menuBar()->actions();
    QCOMPARE(bar.size(), 2);
    QCOMPARE(bar.at(0)->menu(), child<QMenu>(w, QStringLiteral("Gestioncarte1")));
    QCOMPARE(bar.at(0)->text(), QStringLiteral("Gestion carte"));
    QCOMPARE(bar.at(1)->objectName(), QStringLiteral("Apropos1"));
    QCOMPARE(bar.at(1)->text(), QStringLiteral("A propos..."));

    QStringList items;
    // Separators have no text to compare, so they are written as "-" to check their places too.
    for (QAction *a : child<QMenu>(w, QStringLiteral("Gestioncarte1"))->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(items, QStringList({"Ajouter un numéro", "Charger depuis la carte",
                                 "Enregistrer dans la carte", "-", "Port com", "-", "Déconnecter",
                                 "Reconnecter", "-", "Quitter"}));

    // The four port items share one exclusive group, so that checking one unchecks the others.
    QActionGroup *group = child<QAction>(w, QStringLiteral("Com11"))->actionGroup();
    QVERIFY(group && group->isExclusive());
    for (const char *name : {"Com21", "Com31", "Com41"}) {
        QAction *item = child<QAction>(w, QLatin1String(name));
        QCOMPARE(item->actionGroup(), group);
        QVERIFY(!item->isChecked());
    }
    // Checking the third port must also clear the first, which was checked at the start.
    w.checkPortItem(3);
    QVERIFY(child<QAction>(w, QStringLiteral("Com31"))->isChecked());
    QVERIFY(!child<QAction>(w, QStringLiteral("Com11"))->isChecked());
}

// The rows of image that hold a pixel close to colour, first and last; (-1, -1) for none.
QPair<int, int> rowsOf(const QImage &image, const QColor &colour)
{
    // Both stay -1 when no row matches, which headers() relies on to notice missing text.
    QPair<int, int> rows{-1, -1};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) +
                    qAbs(c.blue() - colour.blue()) <
                60) {
                // The first match sets the top row once, while the bottom row moves down with each
                // later match; one pixel is enough for a row, hence the break.
                if (rows.first < 0)
                    rows.first = y;
                rows.second = y;
                break;
            }
        }
    }
    return rows;
}

// WCAG's relative luminance, and the contrast ratio of two colours.
double luminance(const QColor &c)
{
    // Turns an sRGB channel from 0 to 255 into linear light, which the weights below expect.
    auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter: black and
    // white give 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Measures the contrast of the disabled menu titles from the painted pixels, since the style
// decides in the end which colours are drawn.
void TestMainWindow::disabledMenuReadable()
{
    ScriptedQuestions q;
    MainWindow w(&q);
    // As busy mode leaves the bar.
    w.setEnabled(bloqueur::Control::GestionCarte, false);
    // Both titles have to be disabled before the grab, because the image is a copy and does not
    // follow later changes.
    w.setEnabled(bloqueur::Control::Apropos, false);
    QMenuBar *bar = w.menuBar();
    const QImage image = bar->grab().toImage();

    for (QAction *title : bar->actions()) {
        QVERIFY(!title->isEnabled());
        // The commonest colour of the title's place is the bar; its darkest, the text.
        const QRect place = bar->actionGeometry(title);
        // One pass over the title's place counts each colour and keeps the darkest one. It starts
        // from white, so any darker pixel replaces it.
        QHash<QRgb, int> counts;
        QColor darkest = Qt::white;
        for (int y = place.top(); y <= place.bottom(); ++y) {
            for (int x = place.left(); x <= place.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                ++counts[c.rgb()];
                if (luminance(c) < luminance(darkest))
                    darkest = c;
            }
        }
        // max_element compares the hash's values, here the counts, and key() then gives the colour
        // that belongs to the highest count.
        const QRgb background = std::max_element(counts.cbegin(), counts.cend()).key();
        const double ratio = contrast(darkest, QColor(background));
        // On failure the message names the title, both colours and the ratio, which a bare
        // comparison would not show.
        QVERIFY2(ratio >= 3.0,
                 qPrintable(QStringLiteral("%1: %2 on %3, %4:1")
                                .arg(title->text(), darkest.name(), QColor(background).name())
                                .arg(ratio, 0, 'f', 2)));
    }
}

// Both column headers: teal, yellow bold text on one line, framed by a dark line.
void TestMainWindow::headers()
{
    ScriptedQuestions q;
    MainWindow w(&q);
    // Shown for real, unlike in most tests here, so that the headers are painted in the state the
    // first activation leaves them in.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(q.asked().size(), 1); // the first activation, which parks the focus on one
    QPair<int, int> textRows{-1, -1};
    for (const char *name : {"StaticText6", "StaticText37"}) {
        auto *header = child<QLabel>(w, QLatin1String(name));
        const QImage image = header->grab().toImage();
        const int right = image.width() - 1;
        const int bottom = image.height() - 1;
        // The four corners and the middles of the top and left edges stand for the whole frame.
        for (const QPoint corner :
             {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom),
              QPoint(right / 2, 0), QPoint(0, bottom / 2)}) {
            // The limit tells the dark frame from the teal inside it, whose luminance is about
            // 0.17.
            QVERIFY2(luminance(image.pixelColor(corner)) < 0.05,
                     qPrintable(QStringLiteral("%1 at %2, %3: %4")
                                    .arg(QLatin1String(name))
                                    .arg(corner.x())
                                    .arg(corner.y())
                                    .arg(image.pixelColor(corner).name())));
        }
        // Two pixels in from the corner is past the frame and still clear of the text, so the
        // plain background shows.
        QCOMPARE(image.pixelColor(2, 2), QColor(0, 128, 128));
        const QPair<int, int> rows = rowsOf(image, Qt::yellow);
        // Above 0 rules out both missing text (-1) and yellow in the frame's own top row.
        QVERIFY(rows.first > 0);
        // The first header's rows are kept and the second's must equal them, so the two captions
        // stand at the same height.
        if (textRows.first < 0)
            textRows = rows;
        else
            QCOMPARE(rows, textRows); // the same line of text
    }
}

// "Autoriser les autres N°": a lowered line all round (shadow above and left, light below
// and right), then a border and a spaced inner bevel in the panel's own colour.
void TestMainWindow::spacedPanel()
{
    ScriptedQuestions q;
    MainWindow w(&q);
    auto *panel = child<QWidget>(w, QStringLiteral("Panel3"));
    const QImage image = panel->grab().toImage();
    // The colours come from the panel's own palette, so the test does not depend on the desktop's
    // theme.
    const QRgb face = panel->palette().color(QPalette::Window).rgb();
    const QRgb shadow = panel->palette().color(QPalette::Dark).rgb();
    const QRgb light = panel->palette().color(QPalette::Light).rgb();
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    const int midX = image.width() / 2;
    const int midY = image.height() / 2;

    // Taken at the middle of each side, away from the corners where the light and shadow lines
    // meet.
    QCOMPARE(image.pixel(0, midY), shadow);
    QCOMPARE(image.pixel(midX, 0), shadow);
    QCOMPARE(image.pixel(right, midY), light);
    QCOMPARE(image.pixel(midX, bottom), light);
    // The two pixels inside the line must be plain panel colour on all four sides, or an inner
    // bevel would be showing.
    for (int inset : {1, 2}) {
        QCOMPARE(image.pixel(inset, midY), face);
        QCOMPARE(image.pixel(right - inset, midY), face);
        QCOMPARE(image.pixel(midX, inset), face);
        QCOMPARE(image.pixel(midX, bottom - inset), face);
    }
}

void TestMainWindow::centredPosition_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QPoint>("expected");
    // (1024 - 401) / 2 = 311.5 and (768 - 431) / 2 = 168.5; both halves are dropped, not rounded
    // up.
    QTest::newRow("311.5 and 168.5") << QSize(1024, 768) << QSize(401, 431) << QPoint(311, 168);
    QTest::newRow("317.5") << QSize(1024, 768) << QSize(389, 106) << QPoint(317, 331);
    QTest::newRow("even") << QSize(800, 600) << QSize(400, 300) << QPoint(200, 150);
    // A window larger than the screen gets a negative origin: (300 - 401) / 2 = -50.5 gives -50
    // and (200 - 431) / 2 = -115.5 gives -115. Rounding down would give -51 and -116.
    QTest::newRow("toward zero") << QSize(300, 200) << QSize(401, 431) << QPoint(-50, -115);
}

void TestMainWindow::centredPosition()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, outer);
    QFETCH(QPoint, expected);
    // The screen's area starts at (0, 0), so the result is the plain margin on each side.
    QCOMPARE(bloqueur::look::centredOrigin(QRect(QPoint(), screen), outer), expected);
}

// Names are matched without regard to case, but the number has to be written as in the object name
// and lie between 1 and 15.
void TestMainWindow::slotLookup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("found"); // "" = nothing
    QTest::newRow("capitals") << "NFIL3"
                              << "Nfil3";
    QTest::newRow("small") << "nfil3"
                           << "Nfil3";
    QTest::newRow("mode") << "MOD15"
                          << "Mod15";
    QTest::newRow("exact") << "Mod1"
                           << "Mod1";
    // One past the last slot.
    QTest::newRow("16") << "Nfil16"
                        << "";
    // Reading the digits as an integer would wrongly take this for slot 3.
    QTest::newRow("leading zero") << "Nfil03"
                                  << "";
    QTest::newRow("no number") << "Nfil"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestMainWindow::slotLookup()
{
    QFETCH(QString, name);
    QFETCH(QString, found);
    ScriptedQuestions q;
    MainWindow w(&q);
    QPushButton *b = w.slotButton(name);
    if (found.isEmpty())
        QCOMPARE(b, nullptr);
    else
        QCOMPARE(b, button(w, found));
}

// Clicks one mode button twice and follows the change through caption, colour, table and save
// button.
void TestMainWindow::modeToggle()
{
    ScriptedQuestions q;
    MainWindow w(&q);
    // The Mod button is disabled while its slot is free, and click() on a disabled button does
    // nothing.
    occupy(w, 3, QStringLiteral("0123"));
    QPushButton *mod = button(w, QStringLiteral("Mod3"));
    QVERIFY(mod->isEnabled());
    QVERIFY(!w.table().isModified());

    mod->click();
    QCOMPARE(mod->text(), QStringLiteral("Bloqué"));
    QCOMPARE(textColour(mod), QColor(Qt::red));
    // textColour() tells which colour is set; this looks at the painted pixels to see that it is
    // really drawn.
    QVERIFY(paintsColour(mod, Qt::red));
    QCOMPARE(w.table().slot(3).mode, bloqueur::SlotMode::Blocked);
    QVERIFY(w.table().isModified());
    QVERIFY(button(w, QStringLiteral("enregistrer"))->isEnabled());
    // After the click the focus is on a label and no longer on the button that was clicked.
    QCOMPARE(w.focusWidget(), child<QWidget>(w, QStringLiteral("StaticText6")));

    mod->click();
    QCOMPARE(mod->text(), QStringLiteral("Autorisé"));
    QCOMPARE(textColour(mod), QColor(Qt::black));
    QVERIFY(!paintsColour(mod, Qt::red));
    // Going back to the first mode does not clear the flag: it records that an edit took place,
    // not a difference from the card.
    QVERIFY(w.table().isModified());
    QVERIFY(q.asked().isEmpty());
}

// The slots are free, so their buttons are disabled and the clicks must change no mode and open no
// editor.
void TestMainWindow::freeSlotButtonsDoNothing()
{
    ScriptedQuestions q;
    MainWindow w(&q);
    button(w, QStringLiteral("Mod1"))->click();
    button(w, QStringLiteral("Nfil1"))->click();
    QCOMPARE(w.table().slot(1).mode, bloqueur::SlotMode::Authorised);
    QVERIFY(!w.table().isModified());
    QVERIFY(!w.editor()->isVisible());
}

// Goes both ways: a click on the box changes the table, then a change in the table moves the box.
void TestMainWindow::checkBoxClick()
{
    ScriptedQuestions q;
    MainWindow w(&q);
    auto *box = child<QCheckBox>(w, QStringLiteral("CheckBox1"));
    box->click();
    QVERIFY(!box->isChecked());
    QVERIFY(!w.table().allowOthers());
    QVERIFY(w.table().isModified());
    QVERIFY(button(w, QStringLiteral("enregistrer"))->isEnabled());

    // The table drives the box, not the other way round.
    w.table().setModified(false);
    // Brings the save button back to its clean state, together with the flag above, before the
    // second half of the test.
    w.setEnabled(bloqueur::Control::Enregistrer, false);
    QSignalSpy edits(&w.table(), &bloqueur::NumberTable::edited);
    w.table().setAllowOthers(true);
    QVERIFY(box->isChecked());
    // One signal exactly: the box moving along with the table must not be taken for a second edit.
    QCOMPARE(edits.size(), 1);
}

// A counter already at 0 leaves nothing to reset, so the click must not mark the table modified or
// enable the save.
void TestMainWindow::resetCounter_data()
{
    QTest::addColumn<QString>("counter");
    QTest::addColumn<bool>("resets");
    QTest::newRow("12") << "12" << true;
    QTest::newRow("0") << "0" << false;
}

void TestMainWindow::resetCounter()
{
    QFETCH(QString, counter);
    QFETCH(bool, resets);
    ScriptedQuestions q;
    MainWindow w(&q);
    w.table().setBlockedCount(counter);
    auto *display = child<QLabel>(w, QStringLiteral("StaticText1"));
    QCOMPARE(display->text(), counter);

    button(w, QStringLiteral("raz"))->click();
    QCOMPARE(display->text(), QStringLiteral("0"));
    QCOMPARE(w.table().blockedCount(), QStringLiteral("0"));
    // After a real reset the button is disabled; from 0 the click changes nothing and it stays
    // enabled.
    QCOMPARE(button(w, QStringLiteral("raz"))->isEnabled(), !resets);
    QCOMPARE(w.table().isModified(), resets);
    QCOMPARE(button(w, QStringLiteral("enregistrer"))->isEnabled(), resets);
}

void TestMainWindow::menuCopiesSaveState()
{
    ScriptedQuestions q;
    MainWindow w(&q);
    auto *menu = child<QMenu>(w, QStringLiteral("Gestioncarte1"));
    auto *item = child<QAction>(w, QStringLiteral("Enregistrerdanslacarte1"));
    QVERIFY(item->isEnabled()); // every entry enabled at creation

    // popup() returns at once, where exec() would wait for a choice, so the item can be checked
    // while the menu is open.
    menu->popup(QPoint(0, 0));
    QVERIFY(!item->isEnabled());
    menu->hide();

    // This click makes the save button available, while the menu item keeps its old state until
    // the menu opens again.
    child<QCheckBox>(w, QStringLiteral("CheckBox1"))->click();
    QVERIFY(!item->isEnabled()); // copied only when the menu opens
    menu->popup(QPoint(0, 0));
    QVERIFY(item->isEnabled());
    menu->hide();
}

// Button and close box ask when there are unsaved changes, and "Annuler" keeps the program
// running. The menu's entry ends it without asking, even when modified.
void TestMainWindow::quitting_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("ends");
    QTest::newRow("button, clean") << "button" << false << false << false << true;
    QTest::newRow("button, modified, OK") << "button" << true << true << true << true;
    QTest::newRow("button, modified, Annuler") << "button" << true << false << true << false;
    QTest::newRow("menu, clean") << "menu" << false << false << false << true;
    QTest::newRow("menu, modified") << "menu" << true << false << false << true;
    QTest::newRow("close box, clean") << "close" << false << false << false << true;
    QTest::newRow("close box, modified, OK") << "close" << true << true << true << true;
    QTest::newRow("close box, modified, Annuler") << "close" << true << false << true << false;
}

void TestMainWindow::quitting()
{
    QFETCH(QString, how);
    QFETCH(bool, modified);
    QFETCH(bool, answer);
    QFETCH(bool, asks);
    QFETCH(bool, ends);

    ScriptedQuestions q;
    MainWindow w(&q);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The first activation finds no device and says so.
    QTRY_COMPARE(
        countAsked(q, QStringLiteral("message"), QStringLiteral("Port occupé ou inexistant")), 1);
    // Drops the start-up message, so that the count below covers the questions asked while
    // quitting and nothing else.
    q.clear();
    if (modified)
        w.table().markEdited();
    q.script({answer});

    // The action has to run inside an event loop, since the way the loop ends is what shows
    // whether the program quit.
    const int code = runEventLoop([&] {
        if (how == QLatin1String("button"))
            button(w, QStringLiteral("quitter"))->click();
        else if (how == QLatin1String("menu"))
            child<QAction>(w, QStringLiteral("Quitter1"))->trigger();
        else
            w.close();
    });

    // 0 is the normal end; 99 is the fallback timer's code and means that nothing ended the loop.
    QCOMPARE(code, ends ? 0 : 99);
    // Asked at most once: the button's quit does not go through the close question.
    QCOMPARE(q.asked().size(), asks ? 1 : 0);
    if (asks) {
        QCOMPARE(q.asked().at(0).kind, QStringLiteral("okcancel"));
        QCOMPARE(q.asked().at(0).title, QStringLiteral("Attention..."));
        QCOMPARE(q.asked().at(0).text,
                 QStringLiteral("Les modifications en cours vont être perdues..."));
    }
    // Closing hides the window when it is accepted, while the button and the menu end the loop and
    // leave the window visible.
    QCOMPARE(w.isVisible(), how == QLatin1String("close") ? !ends : true);
    // Neither quitting nor declining to quit clears the modified flag.
    QCOMPARE(w.table().isModified(), modified);
}

void TestMainWindow::numberButtonOpensEditor()
{
    ScriptedQuestions q;
    MainWindow w(&q);
    occupy(w, 2, QStringLiteral("5556667"));

    bool shown = false;
    QString display;
    bool changing = false;
    // The editor is modal and holds up the click below until it closes, so the checks are queued
    // first and run inside its event loop. done(0) then closes it; without that the test would
    // hang.
    QTimer::singleShot(50, w.editor(), [&] {
        shown = w.editor()->isVisible() && w.editor()->isModal();
        display = w.editor()->display();
        // "supprimer" is enabled when the editor was opened on an existing number and disabled
        // when it was opened to add one, as addOpensEditor checks.
        changing = child<QPushButton>(*w.editor(), QStringLiteral("supprimer"))->isEnabled();
        w.editor()->done(0);
    });
    button(w, QStringLiteral("Nfil2"))->click();

    QVERIFY(shown);
    QCOMPARE(display, QStringLiteral("5556667-------"));
    QVERIFY(changing);
    // As after a mode click, the focus ends on the label once the editor is closed.
    QCOMPARE(w.focusWidget(), child<QWidget>(w, QStringLiteral("StaticText6")));
}

// The editor opens blank for a new number even when all 15 slots are taken, both from the button
// and from the menu.
void TestMainWindow::addOpensEditor()
{
    ScriptedQuestions q;
    MainWindow w(&q);
    // Fills the slots directly in the table, with the numbers 1001 to 1015.
    for (int n = 1; n <= 15; ++n)
        occupy(w, n, QString::number(1000 + n));

    for (const char *how : {"button", "menu"}) {
        bool adding = false;
        // Queued anew on each turn, before the call that blocks; adding stays false if the editor
        // does not open.
        QTimer::singleShot(50, w.editor(), [&] {
            adding = w.editor()->isVisible() &&
                     w.editor()->display() == QLatin1String("--------------") &&
                     !child<QPushButton>(*w.editor(), QStringLiteral("supprimer"))->isEnabled();
            w.editor()->done(0);
        });
        if (qstrcmp(how, "button") == 0)
            button(w, QStringLiteral("Ajouter"))->click();
        else
            child<QAction>(w, QStringLiteral("Ajoutermodifiersupprimer1"))->trigger();
        QVERIFY2(adding, how);
        // Closing the editor with done(0) must leave the table as it was.
        QCOMPARE(w.table().occupiedCount(), 15);
    }
}

// Return and the keypad's Enter are different keys in Qt, and both must press the focused button.
// The key is held as an int to keep the column a plain type.
void TestMainWindow::enterPressesFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("name");

    QTest::newRow("Return on Nfil1") << int(Qt::Key_Return) << QStringLiteral("Nfil1");
    QTest::newRow("keypad Enter on Nfil1") << int(Qt::Key_Enter) << QStringLiteral("Nfil1");
    QTest::newRow("Return on Mod1") << int(Qt::Key_Return) << QStringLiteral("Mod1");
}

void TestMainWindow::enterPressesFocusedButton()
{
    QFETCH(int, key);
    QFETCH(QString, name);

    ScriptedQuestions q;
    MainWindow w(&q);
    w.show();
    // A key press needs the window active, not merely visible, or the button would not have the
    // focus.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The first activation finds no device and says so.
    QTRY_COMPARE(q.asked().size(), 1);
    // Has to come before setFocus, because a disabled button cannot take the focus.
    occupy(w, 1, QStringLiteral("0123"));
    QPushButton *b = button(w, name);
    b->setFocus(Qt::TabFocusReason);
    QVERIFY(b->hasFocus());

    bool editorShown = false;
    // Needed for the Nfil rows, where the key press blocks in the editor. On Mod1 no editor opens
    // and editorShown stays false.
    QTimer::singleShot(50, w.editor(), [&] {
        editorShown = w.editor()->isVisible();
        w.editor()->done(0);
    });
    // A real keypad Enter arrives with this modifier, so the simulated one carries it too.
    const Qt::KeyboardModifiers modifiers =
        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(b, Qt::Key(key), modifiers);

    const bool number = name.startsWith(QLatin1String("Nfil"));
    QCOMPARE(editorShown, number);
    // Enter on the number opens the editor and leaves the mode alone; Enter on the mode button
    // blocks the slot and opens nothing.
    QCOMPARE(w.table().slot(1).mode,
             number ? bloqueur::SlotMode::Authorised : bloqueur::SlotMode::Blocked);
}

void TestMainWindow::aboutBox()
{
    ScriptedQuestions q;
    MainWindow w(&q);
    bool shown = false;
    // The box is modal, so the check is queued before trigger() and runs while the box is open;
    // done(0) lets trigger() return.
    QTimer::singleShot(50, w.about(), [&] {
        shown = w.about()->isVisible() && w.about()->isModal();
        w.about()->done(0);
    });
    child<QAction>(w, QStringLiteral("Apropos1"))->trigger();
    QVERIFY(shown);
    QVERIFY(!w.about()->isVisible());
}

// The offer to connect and load belongs to the first activation alone. Later ones, after a dialog
// or another window, must not ask again.
void TestMainWindow::firstActivationOnly()
{
    Card card({});
    ScriptedQuestions q; // "Non" to the load
    MainWindow w(&q);
    const QString question = QStringLiteral("Charger depuis la carte ?");
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_COMPARE(countAsked(q, QStringLiteral("yesno"), question), 1);
    QCOMPARE(q.asked().at(0).title, QStringLiteral("Connexion en cours..."));
    // The device was found, so the window is connected: it can be disconnected but not
    // reconnected.
    QVERIFY(w.isEnabled(bloqueur::Control::Dconnecter));
    QVERIFY(!w.isEnabled(bloqueur::Control::Reconnecter));
    QCOMPARE(w.focusWidget(), child<QWidget>(w, QStringLiteral("StaticText6")));

    // Each of these takes the activation away and gives it back.
    const std::vector<std::pair<const char *, std::function<void()>>> detours{
        {"about box",
         [&] {
             // Each detour that blocks queues its own closing first; otherwise exec() or the click
             // handler would not return.
             QTimer::singleShot(100, w.about(), [&] { w.about()->done(0); });
             w.Apropos1Click();
         }},
        {"editor",
         [&] {
             QTimer::singleShot(100, w.editor(), [&] { w.editor()->done(0); });
             w.AjouterClick();
         }},
        {"message box",
         [&] {
             QMessageBox box(QMessageBox::NoIcon, QStringLiteral("t"), QStringLiteral("x"),
                             QMessageBox::Ok, &w);
             QTimer::singleShot(100, &box, [&] { box.done(0); });
             box.exec();
         }},
        {"another window",
         [&] {
             QWidget other;
             other.show();
             other.activateWindow();
             // Inside the lambda a failing QVERIFY leaves just the lambda, but the test is still
             // recorded as failed.
             QVERIFY(QTest::qWaitForWindowActive(&other));
             other.close();
             w.activateWindow();
         }},
    };
    ActivationCounter activations;
    // Installed after the first activation, so the count covers the detours alone.
    w.installEventFilter(&activations);
    for (const auto &[name, detour] : detours) {
        detour();
        // The offscreen platform has no window manager to hand the activation back.
        w.activateWindow();
        QVERIFY2(QTest::qWaitForWindowActive(&w), name);
        // Leaves time for a question asked from a queued call to appear; checking at once could
        // miss it.
        QTest::qWait(50);
        QVERIFY2(countAsked(q, QStringLiteral("yesno"), question) == 1, name);
    }
    // Shows that each detour really took the activation away and gave it back; without this the
    // test could pass with no activation to react to.
    QCOMPARE(activations.count, static_cast<int>(detours.size()));
    QCOMPARE(q.asked().size(), 1);
    // Connecting and then declining the load must send the card nothing.
    QVERIFY(card.sim.receivedBytes().isEmpty());
}

void TestMainWindow::load_data()
{
    QTest::addColumn<QStringList>("numbers");
    // Bit n - 1 is set when slot n is authorised, and bit 15 when other numbers are allowed.
    QTest::addColumn<int>("modeWord");
    QTest::addColumn<int>("counter");

    QStringList fifteen;
    // Gives numbers of different lengths, from 7919 to 118785, so the padding with dashes varies
    // from slot to slot.
    for (int n = 1; n <= 15; ++n)
        fifteen << QString::number(n * 7919).left(14);
    // Starts with a 0, which would be lost if the number passed through an integer.
    fifteen[0] = QStringLiteral("01234567890123"); // all 14 positions
    // Odd slots authorised, even ones blocked, other numbers allowed.
    QTest::newRow("15 numbers") << fifteen << 0xD555 << 12;
    // Just bit 0 is set: slot 1 is authorised, the other slots are blocked, and other numbers are
    // refused, which flips the check box from its initial state.
    QTest::newRow("allow-others flips off")
        << QStringList{QStringLiteral("0123"), QStringLiteral("5556667")} << 0x0001 << 0;
}

void TestMainWindow::load()
{
    QFETCH(QStringList, numbers);
    QFETCH(int, modeWord);
    QFETCH(int, counter);

    cardsim::Options options;
    // The numbers fill the slots from 1 up, and the rest stay free.
    for (int n = 1; n <= numbers.size(); ++n)
        options.initial.setNumber(n, numbers.at(n - 1).toLatin1());
    options.initial.modeWord = static_cast<quint16>(modeWord);
    options.initial.counter = static_cast<quint32>(counter);
    // Built once the options are complete, since the simulator is constructed from them and
    // started at once.
    Card card(options);

    ScriptedQuestions q;
    MainWindow w(&q);
    // Connects by the handler without showing the window, so there is no first activation and no
    // question about loading.
    w.Reconnecter1Click();
    QVERIFY(w.isEnabled(bloqueur::Control::Dconnecter));
    const bool allow = (modeWord & 0x8000) != 0;
    // Attached after connecting, so it records the signals of the load alone.
    QSignalSpy edits(&w.table(), &bloqueur::NumberTable::edited);

    // The click returns when the load is over, so the results can be checked straight away.
    button(w, QStringLiteral("Button1"))->click();

    QVERIFY(q.asked().isEmpty());
    for (int n = 1; n <= 15; ++n) {
        QPushButton *nfil = button(w, QStringLiteral("Nfil%1").arg(n));
        QPushButton *mod = button(w, QStringLiteral("Mod%1").arg(n));
        const bool occupied = n <= numbers.size();
        QString text = occupied ? numbers.at(n - 1) : QString();
        text += QString(14 - text.size(), QLatin1Char('-'));
        QCOMPARE(nfil->text(), text);
        QCOMPARE(nfil->isEnabled(), occupied);
        QCOMPARE(mod->isEnabled(), occupied);
        // The mode is shown for free slots too: in the second row slots 3 to 15 read "Bloqué"
        // although they are empty and disabled.
        const bool authorised = (modeWord >> (n - 1)) & 1;
        QCOMPARE(mod->text(), authorised ? QStringLiteral("Autorisé") : QStringLiteral("Bloqué"));
        QCOMPARE(textColour(mod), authorised ? QColor(Qt::black) : QColor(Qt::red));
    }
    QCOMPARE(child<QCheckBox>(w, QStringLiteral("CheckBox1"))->isChecked(), allow);
    QCOMPARE(child<QLabel>(w, QStringLiteral("StaticText1"))->text(), QString::number(counter));
    // With the counter at 0 there is nothing to reset.
    QCOMPARE(button(w, QStringLiteral("raz"))->isEnabled(), counter != 0);
    // With all 15 slots taken there is no room for another number.
    QCOMPARE(button(w, QStringLiteral("Ajouter"))->isEnabled(), numbers.size() < 15);
    // A flip of the flag counts as the check box's change while the load runs ...
    QCOMPARE(edits.size(), allow ? 0 : 1);
    // ... and the end of the load takes it back.
    QVERIFY(!w.table().isModified());
    // A fresh load equals what is on the card, so there is nothing to save.
    QVERIFY(!button(w, QStringLiteral("enregistrer"))->isEnabled());
    for (const char *name : {"quitter", "CheckBox1"})
        QVERIFY2(child<QWidget>(w, QLatin1String(name))->isEnabled(), name);
    QVERIFY(w.isEnabled(bloqueur::Control::GestionCarte));
    // Null means that no wait cursor was left in place after the exchange.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// A card that answers with text where the mode number belongs must lead to one error box and a
// usable window, not to a crash or a lasting busy state.
void TestMainWindow::exceptionIsReported()
{
    cardsim::Options options;
    options.initial.setNumber(1, "0123");
    // Makes the simulator give "abc" as the modes, which cannot be read as an integer.
    options.faults.modeText = QByteArray("abc");
    Card card(options);

    ScriptedQuestions q;
    MainWindow w(&q);
    w.Reconnecter1Click();
    w.Rafraichir1Click();

    QCOMPARE(q.asked().size(), 1);
    QCOMPARE(q.asked().at(0).kind, QStringLiteral("error"));
    QCOMPARE(q.asked().at(0).title, QStringLiteral("Bloqueur d'appels"));
    // The message must quote the text that was refused; the rest of its wording is checked in the
    // tests of the link's texts.
    QVERIFY2(q.asked().at(0).text.contains(QStringLiteral("abc")),
             qPrintable(q.asked().at(0).text));
    // The program goes on, out of busy mode.
    QVERIFY(w.isEnabled(bloqueur::Control::GestionCarte));
    QVERIFY(w.isEnabled(bloqueur::Control::Quitter));
    // If the exchange still counted as running, later commands and the close box would be refused.
    QVERIFY(!w.link().exchangeRunning());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// Clicks, a load and a close attempted during a save must have no effect, either on the table or
// on what reaches the card.
void TestMainWindow::saveIgnoresSlotClicks()
{
    cardsim::Options options;
    Card card(options);

    ScriptedQuestions q;
    MainWindow w(&q);
    w.Reconnecter1Click();
    occupy(w, 1, QStringLiteral("0123"));
    occupy(w, 2, QStringLiteral("5556667"));
    w.Mod1Click(2); // mixed modes: the save asks nothing
    QVERIFY(button(w, QStringLiteral("enregistrer"))->isEnabled());

    bool clicked = false;
    bool editorOpened = false;
    bool closeRefused = false;
    // The save keeps the event loop going inside the click below, so this runs in the middle of
    // the exchange.
    QTimer::singleShot(500, &w, [&] {
        // Records that the exchange was really under way; the clicks prove nothing if it had
        // already ended.
        clicked = w.link().exchangeRunning();
        button(w, QStringLiteral("Mod1"))->click();
        // Queued before the click on Nfil1: should the editor open after all, this notes it and
        // closes it instead of leaving the test stuck.
        QTimer::singleShot(100, w.editor(), [&] {
            editorOpened = w.editor()->isVisible();
            w.editor()->done(0);
        });
        button(w, QStringLiteral("Nfil1"))->click();
        w.Button1Click();
        // The close box is refused until the exchange is over.
        closeRefused = !w.close();
    });
    // Returns when the save is over, with the timer's checks already made.
    button(w, QStringLiteral("enregistrer"))->click();

    QVERIFY(clicked);
    QVERIFY(closeRefused);
    QVERIFY(!editorOpened);
    QVERIFY(q.asked().isEmpty());
    // One save, complete: the attempts made during it neither broke it off nor started another.
    QCOMPARE(card.sim.completedSaves(), 1);
    // The click on Mod1 during the save must not have blocked slot 1.
    QCOMPARE(w.table().slot(1).mode, bloqueur::SlotMode::Authorised);
    // Slot 2 blocked; the free slots stay authorised.
    QCOMPARE(card.sim.state().modeWord, quint16(0xFFFD));
    // Index 1 is slot 2. The card's field is 14 bytes long: seven digits, then 0xFF in the seven
    // unused places.
    QCOMPARE(card.sim.state().numbers[1], QByteArray("5556667") + QByteArray(7, '\xFF'));
    QVERIFY(!card.sim.receivedBytes().contains('?'));
    // A save that succeeded leaves the table clean, so the save button goes off again.
    QVERIFY(!w.table().isModified());
    QVERIFY(!button(w, QStringLiteral("enregistrer"))->isEnabled());
}

// Creates a QApplication, which widgets need; the GUILESS variant of this macro would not do here.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
