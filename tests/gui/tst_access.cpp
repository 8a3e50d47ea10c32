/*
 * Checks what a screen reader is told and what a keyboard user sees: names, roles, announcements,
 * the focus mark and where the focus goes after a command. initTestCase() installs recordEvent()
 * as Qt's accessibility handler, and from then on each event lands in two shared lists,
 * valueEvents() and heard(). The tests clear a list just before the action they study, then
 * compare what has arrived since; without that, events of the setup or of an earlier test would be
 * counted. Names and spoken numbers are tested as plain functions, while the announcements and
 * focus moves run through a MainWindow, where needed with a simulated card.
 */
#include "accessiblenames.h"
#include "look.h"
#include "numbereditor.h"
#include "numbertable.h"
#include "progressshape.h"
#include "statusline.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <cmath>

using namespace bloqueur;

namespace {

// Value changes that Qt would hand to a screen reader, as (object, value).
QList<QPair<QObject *, QVariant>> &valueEvents()
{
    // Built on first use and handed out by reference, so the recorder adds to the same list that
    // the tests clear and read.
    static QList<QPair<QObject *, QVariant>> events;
    return events;
}

// Every other event with what a reader would find on its object then.
struct Heard {
    QAccessible::Event type;
    // Kept to compare identities; the object may be gone by the time a test looks, so it must not
    // be followed.
    QObject *object;
    QAccessible::Role role;
    // Copied when the event arrives, because the name can change or its object disappear before
    // the test reads it.
    QString name;
    QAccessible::State changed; // of a state change
};
QList<Heard> &heard()
{
    static QList<Heard> events;
    return events;
}

void recordEvent(QAccessibleEvent *event)
{
    // A value change is noted here and, as there is no return, in the general list as well.
    if (event->type() == QAccessible::ValueChanged)
        valueEvents().append(
            {event->object(), static_cast<QAccessibleValueChangeEvent *>(event)->value()});
    // The object is being taken down, so nothing more is asked of it.
    if (event->type() == QAccessible::ObjectDestroyed)
        return;
    // Can be null for an object without an interface; the entry is then kept with no role and an
    // empty name.
    QAccessibleInterface *iface = event->accessibleInterface();
    Heard h{event->type(),
            event->object(),
            iface ? iface->role() : QAccessible::NoRole,
            iface ? iface->text(QAccessible::Name) : QString(),
            {}};
    // The cast holds for this type of event alone; for the others the changed states stay empty.
    if (event->type() == QAccessible::StateChanged)
        h.changed = static_cast<QAccessibleStateChangeEvent *>(event)->changedStates();
    heard().append(h);
}

// What Orca says at once wherever the focus is: each notification that shows, by its name.
QStringList announcements()
{
    // Keeps the order of arrival and any repeats, so a sentence said twice shows up as two
    // entries.
    QStringList said;
    for (const Heard &h : std::as_const(heard())) {
        if (h.type == QAccessible::ObjectShow && h.role == QAccessible::Notification)
            said << h.name;
    }
    return said;
}

// Settings and data of this run stay in a folder of its own, set before anything reads them.
const bool privateFolders = [] {
    // Static, so the folder outlives this function and is removed when the process ends; a plain
    // local would be deleted on return. The constant is initialised before main(), and so before
    // the application object exists.
    static QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toLocal8Bit());
    return true;
}();

// WCAG 2's contrast ratio of two colours.
double contrast(QRgb a, QRgb b)
{
    // Turns each sRGB channel back into linear light, then weighs the three as the eye does, from
    // 0 for black to 1 for white.
    auto luminance = [](QRgb c) {
        auto linear = [](int v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
    // give 1, black and white 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

class TestAccess : public QObject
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

    void announced_data();
    void announced();
    void spokenNumbers_data();
    void spokenNumbers();
    void editorOpensWithTheNumber();
    void allowOthersBox();
    void focusAfterCommands_data();
    void focusAfterCommands();
    void progressBarAtRest();
};

void TestAccess::initTestCase()
{
    // As when a screen reader runs: Qt sends its events only while the platform's
    // accessibility is active. The handler takes them in the bridge's place.
    QAccessible::installUpdateHandler(recordEvent);
    QPlatformAccessibility *platform =
        QGuiApplicationPrivate::platformIntegration()->accessibility();
    // A failure in initTestCase() stops the whole run, which is wanted here: without active
    // accessibility no event would be recorded, and the tests that expect silence would pass for
    // nothing.
    QVERIFY(platform);
    platform->setActive(true);
    QVERIFY(QAccessible::isActive());
}

void TestAccess::slotNames_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("occupied");
    QTest::addColumn<SlotMode>("mode");
    QTest::addColumn<QString>("numberName");
    QTest::addColumn<QString>("modeName");

    // The dashes that fill the number up to its fourteen places are not part of the name.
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
    // A free slot is named so on both buttons; the mode it still carries, here Blocked, is not
    // said.
    QTest::newRow("free") << 7 << QStringLiteral("--------------") << false << SlotMode::Blocked
                          << QStringLiteral("Numéro 7 : libre")
                          << QStringLiteral("Mode du numéro 7 : libre");
}

void TestAccess::slotNames()
{
    QFETCH(int, slot);
    QFETCH(QString, number);
    QFETCH(bool, occupied);
    QFETCH(SlotMode, mode);
    QFETCH(QString, numberName);
    QFETCH(QString, modeName);

    // Filled by position: number, mode, then occupied.
    const NumberSlot s{number, mode, occupied};
    QCOMPARE(accessiblenames::numberButtonName(slot, s), numberName);
    QCOMPARE(accessiblenames::modeButtonName(slot, s), modeName);
}

void TestAccess::fixedNames()
{
    QCOMPARE(accessiblenames::counterName(QStringLiteral("42")),
             QStringLiteral("Appels bloqués : 42"));
    QCOMPARE(accessiblenames::allowOthersName(), QStringLiteral("Autoriser les autres numéros"));
}

// The bar reads as a progress bar with a value from 0 to 100, and tells each change of
// the percent, not each byte.
void TestAccess::progressBar()
{
    // Not shown at all: the interface must give its value even so.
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

    // The list is shared by the whole run, so it is emptied before the steps that are counted.
    valueEvents().clear();
    bar.setFraction(0.25);
    // Rounds to 25 again, so it must add no event: four calls, three changes.
    bar.setFraction(0.251); // the same percent
    QCOMPARE(value->currentValue().toInt(), 25);
    bar.setFraction(1);
    bar.reset();
    QCOMPARE(value->currentValue().toInt(), 0);
    // Checks the order and the sender along with the values; the last entry shows that reset()
    // tells its return to 0.
    const QList<QPair<QObject *, QVariant>> expected{{&bar, 25}, {&bar, 100}, {&bar, 0}};
    QCOMPARE(valueEvents(), expected);
}

void TestAccess::focusMark_data()
{
    // The faces run from dark to light, so one plain colour will not do for the mark: black has
    // only about 1.3:1 against the navy, and white about 1.8:1 against the grey.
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
void TestAccess::focusMark()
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
    // Somewhere else for the focus to be while the first picture is taken.
    auto *other = new look::ColourButton(QStringLiteral("Autre"), &window);
    other->setGeometry(100, 10, 67, 21);
    window.show();
    // Focus is only real in an active window; without this wait hasFocus() below could fail.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // As after a Tab: the style marks only a focus that the keyboard moved.
    window.setAttribute(Qt::WA_KeyboardFocusChange);

    other->setFocus();
    // Both pictures are brought to one format without alpha, so that equal colours compare as
    // equal pixel values.
    const QImage without = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    button->setFocus();
    QVERIFY(button->hasFocus());
    const QImage with = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The loops below read both pictures at the same coordinates.
    QCOMPARE(with.size(), without.size());

    // Five pixels in from each side: of 67 by 21, the inner 57 by 11 must not change.
    const QRect inside = QRect(QPoint(0, 0), with.size()).adjusted(5, 5, -5, -5);
    int marked = 0;
    int movedInside = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            const QRgb a = with.pixel(x, y);
            const QRgb b = without.pixel(x, y);
            // An unchanged pixel has a ratio of 1, so it is not counted.
            if (contrast(a, b) >= 3)
                ++marked;
            // Any difference counts here, however faint, so a caption shifted by one pixel is
            // caught.
            if (inside.contains(x, y) && a != b)
                ++movedInside;
        }
    }
    // The button's area less that of the same button two pixels smaller on each side: 67 * 21 - 63
    // * 17 = 1407 - 1071 = 336.
    const int twoPixelBand =
        button->width() * button->height() - (button->width() - 4) * (button->height() - 4);
    QVERIFY2(
        marked >= twoPixelBand,
        qPrintable(QStringLiteral("%1 pixels at 3:1, %2 needed").arg(marked).arg(twoPixelBand)));
    QCOMPARE(movedInside, 0);
}

void TestAccess::panelIsNoWindow()
{
    // Without a parent, Qt treats the widget as a window, yet its role must still be that of a
    // pane.
    look::Panel panel;
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(&panel);
    QVERIFY(reader);
    QCOMPARE(reader->role(), QAccessible::Pane);
    QVERIFY(reader->text(QAccessible::Name).isEmpty());
}

// Each command ends with one sentence said at once: a notification in the status line.
void TestAccess::announced_data()
{
    // The word picks a branch in announced(). "digit" and "erase" share the last one, and so would
    // a misspelt word.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("said");

    QTest::newRow("load") << "load"
                          << QStringLiteral("Carte chargée : 2 numéros, 42 appels bloqués.");
    QTest::newRow("Space on Mod2") << "mode" << QStringLiteral("Mode du numéro 2 : Autorisé");
    QTest::newRow("Remettre à zéro")
        << "reset"
        << QStringLiteral("Compteur remis à zéro ; la carte le sera à l'enregistrement.");
    QTest::newRow("save") << "save"
                          << QStringLiteral("Liste enregistrée et vérifiée dans la carte.");
    QTest::newRow("export") << "export" << QStringLiteral("2 numéros exportés dans liste.csv.");
    QTest::newRow("import") << "import"
                            << QStringLiteral(
                                   "Liste importée : 2 numéros ; enregistrez-la dans la carte.");
    // The first number, 0123456789, with one more digit. The row below has two digits fewer, as it
    // erases twice and listens to the second time only.
    QTest::newRow("a digit in the editor") << "digit" << QStringLiteral("01 23 45 67 89 5");
    QTest::newRow("a digit erased") << "erase" << QStringLiteral("01 23 45 67");
}

void TestAccess::announced()
{
    QFETCH(QString, command);
    QFETCH(QString, said);

    cardsim::Options options;
    options.initial.setNumber(1, "0123456789");
    options.initial.setNumber(2, "0612345678");
    options.initial.modeWord = 0x8001; // slot 2 blocked, others allowed
    options.initial.counter = 42;
    WindowFixture f(options, quickTiming());
    MainWindow &w = f.w();
    f.connect();
    // Every other command starts from a loaded list, here two numbers and a count of 42.
    if (command != QLatin1String("load")) {
        QVERIFY(f.load());
        QCOMPARE(f.table().occupiedCount(), 2);
    }
    // Drops what the preparatory load said; the comparison at the end allows one sentence and no
    // more.
    heard().clear();

    const QString list = f.dir.filePath(QStringLiteral("liste.csv"));
    if (command == QLatin1String("load")) {
        QVERIFY(f.load());
    } else if (command == QLatin1String("mode")) {
        QPushButton *mod = button(w, QStringLiteral("Mod2"));
        // Takes the focus as the Tab key would, since this row is about the keyboard.
        mod->setFocus(Qt::TabFocusReason);
        QTest::keyClick(mod, Qt::Key_Space);
    } else if (command == QLatin1String("reset")) {
        button(w, QStringLiteral("raz"))->click();
    } else if (command == QLatin1String("save")) {
        // Gives the save a change to write; anything the change itself announces is then cleared.
        w.table().toggleMode(1);
        w.table().markEdited();
        heard().clear();
        QVERIFY(f.save());
    } else if (command == QLatin1String("export")) {
        // The answer to the file question has to be ready before the command asks it.
        f.questions.scriptPaths({list});
        triggerNow(action(w, QStringLiteral("Exporterlaliste1")));
    } else if (command == QLatin1String("import")) {
        // Exports first to have a file to read. Its sentence is cleared, and the path is scripted
        // a second time for the import's own question.
        f.questions.scriptPaths({list});
        triggerNow(action(w, QStringLiteral("Exporterlaliste1")));
        heard().clear();
        f.questions.scriptPaths({list});
        triggerNow(action(w, QStringLiteral("Importeruneliste1")));
    } else {
        // changeNumber() comes back only when the editor closes, so the keys are queued beforehand
        // and run while it is open. Capturing by reference works because the locals are still
        // there at that moment.
        QTimer::singleShot(0, w.editor(), [&] {
            const auto key = [&](Qt::Key k) {
                // Asks for the focus at each key, so the key goes to the part of the editor that
                // has it then.
                QTest::keyClick(w.editor()->focusWidget(), k);
            };
            if (command == QLatin1String("digit")) {
                // Erases the last 9 and types it again, which brings back the ten digits; the 5
                // then follows as the eleventh.
                key(Qt::Key_Backspace);
                key(Qt::Key_9);
                heard().clear();
                key(Qt::Key_5);
            } else {
                key(Qt::Key_Backspace);
                heard().clear();
                key(Qt::Key_Backspace);
            }
            // Closes the editor without accepting the number; if it stayed open, changeNumber()
            // would not return.
            w.editor()->reject();
        });
        w.changeNumber(1);
    }

    // Compares the full list, so both a missing sentence and an extra one fail.
    QCOMPARE(announcements(), QStringList{said});
    // Seen as well: the status line shows it.
    QCOMPARE(w.statusLine()->text(), said);
    // Inside a status bar, so that Orca says the sentence alone.
    QAccessibleInterface *line = QAccessible::queryAccessibleInterface(w.statusLine());
    QCOMPARE(line->role(), QAccessible::StatusBar);
}

void TestAccess::spokenNumbers_data()
{
    // Digits are spoken in pairs from the left, and an odd one is left alone at the end: 06123
    // gives "06 12 3". The filling dashes are dropped, and a number with no digit gets words in
    // place of silence.
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("spoken");

    QTest::newRow("ten digits") << "0612345678----"
                                << "06 12 34 56 78";
    QTest::newRow("odd count") << "06123---------"
                               << "06 12 3";
    QTest::newRow("fourteen") << "00331234567890"
                              << "00 33 12 34 56 78 90";
    QTest::newRow("one") << "5-------------"
                         << "5";
    QTest::newRow("none") << "--------------"
                          << "aucun chiffre";
}

void TestAccess::spokenNumbers()
{
    QFETCH(QString, number);
    QFETCH(QString, spoken);
    QCOMPARE(accessiblenames::spokenNumber(number), spoken);
}

// Opening the editor, a reader hears the dialog with the number as it stands.
void TestAccess::editorOpensWithTheNumber()
{
    // Declared before the window, which holds a pointer to it, so that it is destroyed after the
    // window.
    ScriptedQuestions q;
    MainWindow w(&q);
    occupy(w.table(), 1, QStringLiteral("0612345"));
    QString description;
    // Queued before the editor opens, as the description has to be read while the dialog is up.
    QTimer::singleShot(0, w.editor(), [&] {
        description =
            QAccessible::queryAccessibleInterface(w.editor())->text(QAccessible::Description);
        w.editor()->reject();
    });
    // Cleared last, after the window and its number are set up, so that the list holds what the
    // editor causes.
    heard().clear();
    w.changeNumber(1);
    QCOMPARE(description,
             QStringLiteral("Ajout/modification de numéro ; numéro saisi : 06 12 34 5"));
    // Said with the dialog, not once more on its own.
    QVERIFY(announcements().isEmpty());
}

// The box is named in words, by itself and by its label, and its change is a state change.
void TestAccess::allowOthersBox()
{
    ScriptedQuestions q;
    MainWindow w(&q);
    auto *box = child<QCheckBox>(w, QStringLiteral("CheckBox1"));
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(box);
    const QString name = QStringLiteral("Autoriser les autres numéros");
    QCOMPARE(reader->text(QAccessible::Name), name);
    // Each relation pairs an interface with its kind. The count is checked before first(), which
    // needs a list that is not empty.
    const auto labels = reader->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first().first->text(QAccessible::Name), name);

    heard().clear();
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box, Qt::Key_Space);
    // A new window allows the other numbers, so a single Space must turn that off.
    QVERIFY(!w.table().allowOthers());
    // changed.checked says that the tick changed, not what it became; the new value is what the
    // line above checks.
    const bool stateChange = std::any_of(heard().cbegin(), heard().cend(), [&](const Heard &h) {
        return h.type == QAccessible::StateChanged && h.object == box && h.changed.checked;
    });
    QVERIFY(stateChange);
}

void TestAccess::focusAfterCommands_data()
{
    // The control that has the focus, the key pressed on it, and the control that must have the
    // focus once the command is over.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("focused");

    // The user's place, kept.
    QTest::newRow("F5 from Nfil2") << "Nfil2"
                                   << "F5"
                                   << "Nfil2";
    QTest::newRow("Ctrl+S from Mod1") << "Mod1"
                                      << "Ctrl+S"
                                      << "Mod1";
    QTest::newRow("Space on Charger") << "Button1"
                                      << "Space"
                                      << "Button1";
    // The save button disables itself: the next control along, never the header.
    QTest::newRow("Space on Enregistrer") << "enregistrer"
                                          << "Space"
                                          << "Button1";
    // "Remettre à zéro" disables itself: the count it set, never the save button.
    QTest::newRow("Space on Remettre à zéro") << "raz"
                                              << "Space"
                                              << "StaticText1";
}

void TestAccess::focusAfterCommands()
{
    QFETCH(QString, from);
    QFETCH(QString, command);
    QFETCH(QString, focused);

    cardsim::Options options;
    options.initial.setNumber(1, "0123456789");
    options.initial.setNumber(2, "0612345678");
    // Bit 0 authorises slot 1, bit 1 is clear and so blocks slot 2, and bit 15 lets the other
    // numbers through.
    options.initial.modeWord = 0x8001;
    options.initial.counter = 7;
    WindowFixture f(options, quickTiming());
    MainWindow &w = f.w();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Waits for the question that the window asks on its own, which is answered with a refusal;
    // the load below is then the only one.
    QTRY_COMPARE(f.count(QStringLiteral("yesno"), LoadQuestion), 1); // "Non"
    QVERIFY(f.load());
    runQueuedCommands();     // the end of the load, its focus included
    w.table().toggleMode(1); // something to save
    w.table().markEdited();

    QWidget *start = child<QWidget>(w, from);
    start->setFocus(Qt::TabFocusReason);
    QVERIFY(start->hasFocus());
    // True for the presses that talk to the card: both shortcuts, and Space on the load or save
    // button. Space on "raz" changes the window alone, so it is pressed directly and not through
    // f.run().
    const bool exchange = command != QLatin1String("Space") || from == QLatin1String("Button1") ||
                          from == QLatin1String("enregistrer");
    // The key goes to the control with the focus, as a user's would, so the shortcuts have to work
    // from there.
    const auto press = [&] {
        if (command == QLatin1String("F5"))
            QTest::keyClick(start, Qt::Key_F5);
        else if (command == QLatin1String("Ctrl+S"))
            QTest::keyClick(start, Qt::Key_S, Qt::ControlModifier);
        else
            QTest::keyClick(start, Qt::Key_Space);
    };
    if (exchange)
        QVERIFY(f.run(press));
    else
        press();
    // Lets what the command has queued take place, so that a late move of the focus is not missed.
    runQueuedCommands();

    // Retries for a while, as the focus may settle a little later.
    QTRY_COMPARE(QApplication::focusWidget(), child<QWidget>(w, focused));
    QVERIFY(QApplication::focusWidget()->isVisible());
    QVERIFY(!QApplication::focusWidget()->objectName().startsWith(QLatin1String("StaticText6")));
    // Named for a reader.
    QVERIFY(!QAccessible::queryAccessibleInterface(QApplication::focusWidget())
                 ->text(QAccessible::Name)
                 .isEmpty());
}

// Nothing runs: the bar is not listed, and has no size a reader would report.
void TestAccess::progressBarAtRest()
{
    ProgressShape bar;
    bar.resize(161, 5);
    // The bar has to be shown, or the reader would call it invisible for being a hidden widget and
    // the check would prove nothing.
    bar.show();
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(&bar);
    QVERIFY(reader->state().invisible);
    QVERIFY(reader->rect().isEmpty());
    // Any progress must bring back the bar and its full size for the reader; reset() then hides it
    // again, though the widget itself stays shown.
    bar.setFraction(0.5);
    QVERIFY(!reader->state().invisible);
    QCOMPARE(reader->rect().size(), QSize(161, 5));
    bar.reset();
    QVERIFY(reader->state().invisible);
}

QTEST_MAIN(TestAccess)
#include "tst_access.moc"
