// The main window against the card simulator, with scripted answers to its questions.

#include "calcdata.h"
#include "cardcommand.h"
#include "aboutbox.h"
#include "cardcontroller.h"
#include "look.h"
#include "namebook.h"
#include "numbereditor.h"
#include "progressshape.h"
#include "windowfixture.h"

#include <QAccessible>

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <vector>

using bloqueur::byteOf;
using bloqueur::CardCommand;
using bloqueur::MainWindow;
using bloqueur::SlotMode;

// QTest::addColumn and QFETCH carry their values in a QVariant, which needs the type registered.
// progressReturnsToRest_data has a column of Faults and portMenuListsTheMachinesPorts_data one of
// port lists. The macro specialises a Qt template, so it stays outside the namespaces and ahead of
// the first use.
Q_DECLARE_METATYPE(cardsim::Faults)
Q_DECLARE_METATYPE(QList<bloqueur::AvailablePort>)

namespace {

// A path that names no device. initTestCase gives it to COM1 and portChoice to COM4, so that a
// window built without a simulator finds nothing to open, whatever serial ports the machine has.
const QByteArray NoDevice = "/nonexistent/bloqueur-com1";

// The slot buttons draw their caption colour without setting it in their palette.
QColor textColour(const QPushButton *b)
{
    const auto *coloured = qobject_cast<const bloqueur::look::ColourButton *>(b);
    // A wrong type ends the whole run instead of failing one test: QVERIFY returns from its
    // function without a value, so it cannot be used in a helper that returns a colour.
    if (!coloured)
        qFatal("%s is no colour button", qPrintable(b->objectName()));
    return coloured->textColour();
}

// Whether the button, as painted, shows any pixel close to colour.
bool paintsColour(QPushButton *b, const QColor &colour)
{
    // grab() renders the widget into a pixmap by itself, so this also works on a window that was
    // never shown, as in modeToggle.
    const QImage image = b->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added and the sum must stay under 60, which lets
            // slightly blended text pixels pass. Against pure red, (230, 20, 10) differs by 25 +
            // 20 + 10 = 55 and counts; black differs by 255 and does not.
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) +
                    qAbs(c.blue() - colour.blue()) <
                60)
                return true;
        }
    }
    return false;
}

// Counts the questions of one kind asked so far. With a text, what ScriptedQuestions::headline
// gives for the question must equal it exactly; with none, every question of the kind counts, as
// closeWaitsForTheSave uses it to show that no "okcancel" came.
int countAsked(const ScriptedQuestions &q, const QString &kind, const QString &text = {})
{
    int n = 0;
    for (const auto &a : q.asked()) {
        if (a.kind == kind && (text.isEmpty() || ScriptedQuestions::headline(a.text) == text))
            ++n;
    }
    return n;
}

// Runs the application's event loop with action queued in it. Gives the loop's exit
// code, or 99 when nothing ended it within the time.
int runEventLoop(const std::function<void()> &action, int limitMs)
{
    QTimer fallback; // on the stack: a late exit(99) must not hit a later test
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    fallback.start(limitMs);
    // The action is queued rather than called because it may quit: an exit requested before exec()
    // starts would be lost, and the loop would then run until the fallback. At 0 ms it runs as
    // soon as the loop turns.
    QTimer::singleShot(0, qApp, action);
    return QCoreApplication::exec();
}

// Counts the activations a window receives.
struct ActivationCounter : QObject {
    int count = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::WindowActivate)
            ++count;
        // False lets the event go on to the window. The filter only watches; swallowing the
        // activation would hide the very reaction that firstActivationOnly is there to check.
        return false;
    }
};

// The controls that busy mode switches, by name, and whether each is enabled.
QString commandStates(const MainWindow &w)
{
    // The order and the spelling are fixed, since busyMode_data writes the expected result out as
    // one string: a disabled button reads "raz=0", an enabled one "raz=1". A control added or
    // moved here needs the same change in each of those rows.
    QStringList states;
    for (const char *name : {"Ajouter", "quitter", "raz", "enregistrer"})
        states << QLatin1String(name) + QLatin1Char('=') +
                      QString::number(button(w, QLatin1String(name))->isEnabled());
    states << QStringLiteral("CheckBox1=%1")
                  .arg(child<QCheckBox>(w, QStringLiteral("CheckBox1"))->isEnabled());
    for (const char *name : {"Gestioncarte1", "Apropos1"})
        states << QLatin1String(name) + QLatin1Char('=') +
                      QString::number(action(w, QLatin1String(name))->isEnabled());
    return states.join(QLatin1Char(' '));
}

} // namespace

// Qt Test runs the private slots as tests, in the order declared. A slot ending in _data fills the
// table for the test of the same name, which then runs once per row. initTestCase runs once at the
// start and cleanup after each test and each row. Every test builds its own window; what they
// share is the process environment and the folder of names, so a test that changes HOME puts it
// back.
class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void startState();
    void controlPlaces_data();
    void controlPlaces();
    void menu();
    void accessKeysAndShortcuts_data();
    void accessKeysAndShortcuts();
    void shortcutsFollowTheirCommands();
    void keyboardKeepsTheFocus();
    void keyboardOnlyUser();
    void readerSeesTheWindow();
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
    void menuFollowsSaveButton();
    void quitting_data();
    void quitting();
    void numberButtonOpensEditor();
    void enterPressesFocusedButton_data();
    void enterPressesFocusedButton();
    void addCommandsFollowTheTable();
    void aboutBox();
    void firstActivationOnly();

    // The exchanges as the user starts them
    void load_data();
    void load();
    void loadAskedOnConnecting_data();
    void loadAskedOnConnecting();
    void portClosedAsksNothing();
    void unsavedChangesQuestion();
    void notANumberIsReported();
    void lineDropsDuringTheQuestion();
    void busyMode_data();
    void busyMode();
    void saveConfirmation_data();
    void saveConfirmation();
    void windowAnswersDuringSave();
    void closeDuringLoadCancelsIt();
    void closeWaitsForTheSave();
    void unfinishedLoadLeavesTheWindow_data();
    void unfinishedLoadLeavesTheWindow();
    void portChoice();
    void noPortChoiceDuringAnExchange();
    void disconnectKeepsTheTable();
    void listFileCommands();
    void portMenuListsTheMachinesPorts_data();
    void portMenuListsTheMachinesPorts();
    void counterResetOnlyWhenKnown_data();
    void counterResetOnlyWhenKnown();
    void progressReturnsToRest_data();
    void progressReturnsToRest();
    void importThroughPreview_data();
    void importThroughPreview();
    void listFolderAndExportNotice();

    // The names of the numbers
    void cleanup();
    void namesBesideNumbers_data();
    void namesBesideNumbers();
    void nameThroughTheEditorStays();
};

void TestMainWindow::initTestCase()
{
    // The environment outlives each test, so one setting here serves the windows built directly on
    // ScriptedQuestions. When such a window is shown, its first activation fails to open COM1 and
    // gives the PortBusy warning that several tests wait for.
    qputenv("BLOQUEUR_COM1", NoDevice);
}

void TestMainWindow::startState()
{
    ScriptedQuestions q;
    // The window is not shown in this test. It therefore gets no activation and tries no
    // connection, which is why the title says "non connecté" and the list of questions is still
    // empty at the end.
    MainWindow w(&q);

    for (int n = 1; n <= 15; ++n) {
        QPushButton *nfil = button(w, QStringLiteral("Nfil%1").arg(n));
        QPushButton *mod = button(w, QStringLiteral("Mod%1").arg(n));
        // A number is displayed on 14 positions with dashes for the unused ones, so a free slot is
        // 14 dashes. The tests that compare numbers count on the same width: "0123" reads as four
        // digits and ten dashes.
        QCOMPARE(nfil->text(), QStringLiteral("--------------"));
        QVERIFY(!nfil->isEnabled());
        QCOMPARE(textColour(nfil), QColor(0, 0, 128));
        QCOMPARE(mod->text(), QString()); // a free slot shows no mode that looks chosen
        QVERIFY(!mod->isEnabled());
        QCOMPARE(textColour(mod), QColor(Qt::black));
    }
    QVERIFY(child<QCheckBox>(w, QStringLiteral("CheckBox1"))->isChecked());
    QVERIFY(child<QCheckBox>(w, QStringLiteral("CheckBox1"))->isEnabled());
    QCOMPARE(child<QLabel>(w, QStringLiteral("StaticText1"))->text(), QStringLiteral("0"));
    QVERIFY(!button(w, QStringLiteral("enregistrer"))->isEnabled());
    QVERIFY(!action(w, QStringLiteral("Enregistrerdanslacarte1"))->isEnabled());
    // "raz" starts enabled although the display reads "0". A load that brings a zero counter
    // disables it, as load() checks, and so does a reset that changed something, as resetCounter()
    // checks.
    for (const char *name : {"raz", "Ajouter", "Button1", "quitter"})
        QVERIFY2(button(w, QLatin1String(name))->isEnabled(), name);
    QVERIFY(action(w, QStringLiteral("Com11"))->isChecked());
    QCOMPARE(w.windowTitle(), QStringLiteral("Bloqueur d'appels — non connecté"));
    QVERIFY(!w.table().isModified());
    QVERIFY(q.asked().isEmpty());
    QVERIFY(w.about() && w.editor());
    // Only the length is compared, so the test holds for any text of nine characters.
    QCOMPARE(child<QLabel>(*w.about(), QStringLiteral("Label2"))->text().size(), 9);

    QCOMPARE(w.centralWidget()->size(), QSize(392, 376));
    // Equal minimum and maximum sizes make the window fixed. That is why the maximise button has
    // to be absent while the minimise button stays.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
}

void TestMainWindow::controlPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    // Places are relative to each control's parent, so the same small coordinates come back in
    // several panels, and a panel can move without changing the rows of its children.
    QTest::newRow("Panel2") << "Panel2" << QRect(12, 8, 178, 353);
    QTest::newRow("Panel4") << "Panel4" << QRect(200, 8, 178, 353);
    QTest::newRow("StaticText6") << "StaticText6" << QRect(8, 8, 97, 17);
    QTest::newRow("StaticText37") << "StaticText37" << QRect(104, 8, 67, 17);
    QTest::newRow("Nfil1") << "Nfil1" << QRect(8, 27, 97, 21);
    // Mod12 lies where a step of 21 from the first row puts it: 27 + 11 * 21 = 258. The same sum
    // gives 279 for row 13, but Nfil13 is at 280, and Mod15 is at 324 where the step would give
    // 321. The last rows cannot be placed by that one formula.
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
    // The captions as shown; the "&" before an access key is not.
    const auto shown = [](const QAction *a) {
        return QString(a->text()).remove(QLatin1Char('&'));
    };
    QCOMPARE(shown(bar.at(0)), QStringLiteral("Gestion carte"));
    QCOMPARE(bar.at(1)->objectName(), QStringLiteral("Apropos1"));
    QCOMPARE(shown(bar.at(1)), QStringLiteral("A propos..."));

    QStringList items;
    // Separators are written as "-" so that the comparison covers the grouping of the items as
    // well as their order.
    for (QAction *a : child<QMenu>(w, QStringLiteral("Gestioncarte1"))->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : shown(a));
    QCOMPARE(items,
             QStringList({"Ajouter un numéro", "Charger depuis la carte", "Exporter la liste...",
                          "Importer une liste...", "Enregistrer dans la carte", "-", "Port com",
                          "Rechercher la carte", "-", "Déconnecter", "Reconnecter", "-",
                          "Quitter"}));

    QActionGroup *group = action(w, QStringLiteral("Com11"))->actionGroup();
    // In an exclusive group, checking one port unchecks the one before. portChoice relies on it
    // when it expects Com4 alone to be checked among the four fixed ports.
    QVERIFY(group && group->isExclusive());
    for (const char *name : {"Com21", "Com31", "Com41"}) {
        QAction *item = action(w, QLatin1String(name));
        QCOMPARE(item->actionGroup(), group);
        QVERIFY(!item->isChecked());
    }
}

void TestMainWindow::accessKeysAndShortcuts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QChar>("accessKey");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::newRow("Gestion carte") << "Gestioncarte1" << QChar('G') << QKeySequence();
    QTest::newRow("A propos...") << "Apropos1" << QChar('A') << QKeySequence(Qt::Key_F1);
    QTest::newRow("Ajouter") << "Ajoutermodifiersupprimer1" << QChar('A')
                             << QKeySequence(Qt::CTRL | Qt::Key_N);
    QTest::newRow("Charger") << "Rafraichir1" << QChar('C') << QKeySequence(Qt::Key_F5);
    // The key is the "x" because "E" belongs to "Enregistrer" in the same menu. The comparison
    // with the caption is exact, so the case given here must match the letter in the text. "A" may
    // serve twice, for "A propos..." on the bar and for "Ajouter", as they stand in different
    // menus.
    QTest::newRow("Exporter") << "Exporterlaliste1" << QChar('x')
                              << QKeySequence(Qt::CTRL | Qt::Key_E);
    QTest::newRow("Importer") << "Importeruneliste1" << QChar('I')
                              << QKeySequence(Qt::CTRL | Qt::Key_O);
    QTest::newRow("Enregistrer") << "Enregistrerdanslacarte1" << QChar('E')
                                 << QKeySequence(Qt::CTRL | Qt::Key_S);
    QTest::newRow("Port com") << "Portcom1" << QChar('P') << QKeySequence();
    QTest::newRow("Déconnecter") << "Dconnecter1" << QChar('D') << QKeySequence();
    QTest::newRow("Reconnecter") << "Reconnecter1" << QChar('R') << QKeySequence();
    QTest::newRow("Quitter") << "Quitter1" << QChar('Q') << QKeySequence(Qt::CTRL | Qt::Key_Q);
    QTest::newRow("Com3") << "Com31" << QChar('3') << QKeySequence();
}

void TestMainWindow::accessKeysAndShortcuts()
{
    QFETCH(QString, name);
    QFETCH(QChar, accessKey);
    QFETCH(QKeySequence, shortcut);
    ScriptedQuestions q;
    MainWindow w(&q);
    QAction *a = action(w, name);
    const QString text = a->text();
    const qsizetype amp = text.indexOf(QLatin1Char('&'));
    // Both halves are needed before at(amp + 1): there must be a "&", and a character after it.
    // The caption is printed on failure, since a row's name does not show where the mark is
    // missing.
    QVERIFY2(amp >= 0 && amp + 1 < text.size(), qPrintable(text));
    QCOMPARE(text.at(amp + 1), accessKey);
    QCOMPARE(a->shortcut(), shortcut);

    // No two items of one menu share a letter.
    for (QWidget *owner :
         a->associatedObjects().isEmpty()
             ? QList<QWidget *>{}
             : QList<QWidget *>{qobject_cast<QWidget *>(a->associatedObjects().constFirst())}) {
        auto *menu = qobject_cast<QMenu *>(owner);
        // An entry of the menu bar belongs to a QMenuBar, which is no QMenu. The cast then gives
        // null and the check on shared letters is passed over for it.
        if (!menu)
            continue;
        for (QAction *other : menu->actions()) {
            if (other == a || other->isSeparator())
                continue;
            const QString t = other->text();
            const qsizetype i = t.indexOf(QLatin1Char('&'));
            // Access keys ignore case, so both letters are lowered first: "x" and "X" would clash.
            // An item without "&" has i = -1 and passes at once, before t.at() is reached.
            QVERIFY2(i < 0 || t.at(i + 1).toLower() != accessKey.toLower(), qPrintable(t));
        }
    }
}

void TestMainWindow::shortcutsFollowTheirCommands()
{
    // A card that answers late: the load started by F5 lasts long enough to press keys.
    cardsim::Options options;
    options.initial.setNumber(1, "0123");
    options.initial.setNumber(2, "4567");
    options.replyDelayMs = 300;
    WindowFixture f(options, quickTiming());
    MainWindow &w = f.w();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(f.count(QStringLiteral("yesno"), LoadQuestion), 1); // answered Non
    QVERIFY(w.link().isConnected());

    // What was received up to here is dropped, so that the comparison with "?UY" further down sees
    // the traffic of the F5 load and nothing earlier.
    f.sim->clearTrace();
    QTest::keyClick(&w, Qt::Key_F5);
    // Commands do not run inside the key press or click that starts them; they are queued. Until
    // the queue has run, isBusy() would still be false.
    runQueuedCommands();
    QVERIFY(w.isBusy());
    // While the card works, no shortcut does anything.
    for (const char *name :
         {"Ajoutermodifiersupprimer1", "Rafraichir1", "Exporterlaliste1", "Importeruneliste1",
          "Enregistrerdanslacarte1", "Quitter1", "Apropos1"})
        QVERIFY2(!action(w, QLatin1String(name))->isEnabled(), name);
    // The keys are pressed although the actions are disabled, to test the keyboard path itself.
    // The editor staying hidden covers Ctrl+N, and the single "?UY" afterwards shows that the
    // running load was neither disturbed nor repeated.
    QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!w.editor()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!w.isBusy(), 10000);
    QCOMPARE(f.sim->receivedBytes(), QByteArray("?UY"));
    QCOMPARE(w.table().slot(2).number, QStringLiteral("4567----------"));

    // Ctrl+S saves what the keyboard changed.
    w.table().toggleMode(1);
    w.table().markEdited();
    QVERIFY(action(w, QStringLiteral("Enregistrerdanslacarte1"))->isEnabled());
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    runQueuedCommands();
    QVERIFY(w.isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!w.isBusy(), 20000);
    QCOMPARE(f.sim->completedSaves(), 1);
    // Bit 0 of the mode word belongs to slot 1 and is set when the number is authorised. Slot 1
    // was toggled from authorised to blocked before the save, so the card must now hold a 0 there.
    QCOMPARE(f.sim->state().modeWord & 1, 0);

    // Alt+G opens the card menu.
    auto *cardMenu = child<QMenu>(w, QStringLiteral("Gestioncarte1"));
    QTest::keyClick(&w, Qt::Key_G, Qt::AltModifier);
    QTRY_VERIFY(cardMenu->isVisible());
    QTest::keyClick(cardMenu, Qt::Key_Escape);
    QTRY_VERIFY(!cardMenu->isVisible());
}

void TestMainWindow::keyboardKeepsTheFocus()
{
    ScriptedQuestions q;
    MainWindow w(&q);
    // All 15 slots are filled because Tab passes over disabled buttons, and the buttons of a free
    // slot are disabled. markEdited then enables "enregistrer", which would otherwise be missing
    // from the round.
    for (int n = 1; n <= 15; ++n)
        occupy(w.table(), n, QString::number(n));
    w.table().markEdited();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The first activation parks the focus on a header. Waiting for its warning makes sure that
    // this is over before the first Tab, or the round would start from somewhere else.
    QTRY_COMPARE(countAsked(q, QStringLiteral("warning"), PortBusy), 1);

    // From the parking place, Tab goes down the rows, then through the commands.
    QStringList order;
    // 35 steps make exactly one pass: 15 rows of two buttons are 30, and five commands follow. One
    // more step would leave "quitter" and begin again.
    for (int i = 0; i < 35; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    QStringList expected;
    for (int n = 1; n <= 15; ++n)
        expected << QStringLiteral("Nfil%1").arg(n) << QStringLiteral("Mod%1").arg(n);
    // The table is full: "Ajouter" has nothing to add and is passed over.
    expected << QStringLiteral("CheckBox1") << QStringLiteral("raz")
             << QStringLiteral("enregistrer") << QStringLiteral("Button1")
             << QStringLiteral("quitter");
    QCOMPARE(order, expected);

    // Space on a mode button toggles it and leaves the focus there: the next Tab goes on.
    QPushButton *mod2 = button(w, QStringLiteral("Mod2"));
    mod2->setFocus(Qt::TabFocusReason);
    QTest::keyClick(mod2, Qt::Key_Space);
    QCOMPARE(w.table().slot(2).mode, SlotMode::Blocked);
    QCOMPARE(QApplication::focusWidget(), mod2);
    QTest::keyClick(mod2, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button(w, QStringLiteral("Nfil3")));
}

void TestMainWindow::keyboardOnlyUser()
{
    // Load, change a mode, add a number, save, export and import: keys only.
    cardsim::Options options;
    options.initial.setNumber(1, "0123456789");
    options.initial.setNumber(2, "0612345678");
    options.initial.modeWord = 0x8003; // both authorised, others allowed
    WindowFixture f(options, quickTiming());
    MainWindow &w = f.w();
    w.show();
    // This test waits for an active window, not merely an exposed one: the application's focus
    // widget is null until a window is active, and the keys below go to that widget.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_COMPARE(f.count(QStringLiteral("yesno"), LoadQuestion), 1); // "Non"
    // Each key goes to whatever holds the focus at that moment, as from a real keyboard, and to
    // the window when nothing does. Running the queue afterwards means that the command behind a
    // shortcut has started, or a dialog it opened has closed, before the next key.
    auto key = [&](int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &w, Qt::Key(k), modifiers);
        runQueuedCommands();
    };

    key(Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(!w.isBusy(), 10000);
    QCOMPARE(f.table().occupiedCount(), 2);

    // From the parking place: Nfil1, Mod1, Nfil2, Mod2.
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(w, QStringLiteral("StaticText6")));
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button(w, QStringLiteral("Mod2")));
    key(Qt::Key_Space);
    QCOMPARE(f.table().slot(2).mode, SlotMode::Blocked);

    // Ctrl+N: digits typed where the focus is, Return validates.
    bool editorShown = false;
    // The timer is set before Ctrl+N because the dialog holds the caller: key() comes back only
    // once the editor is closed. The typing therefore has to come from a timer that fires inside
    // the dialog's own event loop.
    QTimer::singleShot(50, w.editor(), [&] {
        editorShown = w.editor()->isVisible();
        // The focus is looked up anew for each key, in case the editor moves it while digits are
        // typed. With no focus widget the editor itself gets the key.
        auto focus = [&] {
            QWidget *f = w.editor()->focusWidget();
            return f ? f : static_cast<QWidget *>(w.editor());
        };
        for (const char c : {'0', '4', '9', '8'})
            QTest::keyClick(focus(), c);
        QTest::keyClick(focus(), Qt::Key_Return);
        // If Return did not validate, the editor is closed here. Without this a failure would
        // leave the dialog open and the test would hang instead of failing on the checks below.
        if (w.editor()->isVisible())
            w.editor()->done(0);
    });
    key(Qt::Key_N, Qt::ControlModifier);
    QVERIFY(editorShown);
    QCOMPARE(f.table().slot(3).number, QStringLiteral("0498----------"));
    QCOMPARE(f.table().slot(3).mode, SlotMode::Blocked); // others allowed: the exception
    // Offscreen there is no window manager to hand the activation back after a dialog.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    key(Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!w.isBusy(), 20000);
    QCOMPARE(f.sim->completedSaves(), 1);
    QVERIFY(!f.table().isModified());

    const QString file = f.dir.filePath(QStringLiteral("liste.csv"));
    // The paths are handed out in order, one per file dialog: the first answers the export, the
    // second the import, so the import reads back what the export wrote.
    f.questions.scriptPaths({file, file});
    key(Qt::Key_E, Qt::ControlModifier);
    QVERIFY(QFile::exists(file));
    f.table().deleteNumber(1); // changed since, then the file brings it back
    // With the flag cleared the import has no unsaved changes to ask about, and the table being
    // modified at the end can come only from the import.
    f.table().setModified(false);
    key(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(f.table().occupiedCount(), 3);
    QCOMPARE(f.table().slot(1).number, QStringLiteral("0123456789----"));
    QVERIFY(f.table().isModified());
}

void TestMainWindow::readerSeesTheWindow()
{
    ScriptedQuestions q;
    MainWindow w(&q);
    // Fetches the interface that a screen reader would be given for the control, so the names are
    // checked as they are announced and not as they are painted.
    auto reader = [&](const QString &name) {
        return QAccessible::queryAccessibleInterface(child<QWidget>(w, name));
    };
    occupy(w.table(), 3, QStringLiteral("0123456789"), SlotMode::Blocked);
    // The spoken number leaves out the filling dashes that the button shows: the slot holds
    // "0123456789----", and a reader that spelled four dashes would be of little use.
    QCOMPARE(reader(QStringLiteral("Nfil3"))->text(QAccessible::Name),
             QStringLiteral("Numéro 3 : 0123456789"));
    QCOMPARE(reader(QStringLiteral("Mod3"))->text(QAccessible::Name),
             QStringLiteral("Mode du numéro 3 : Bloqué"));
    QCOMPARE(reader(QStringLiteral("Nfil4"))->text(QAccessible::Name),
             QStringLiteral("Numéro 4 : libre"));
    w.table().setBlockedCount(QStringLiteral("42"));
    QCOMPARE(reader(QStringLiteral("StaticText1"))->text(QAccessible::Name),
             QStringLiteral("Appels bloqués : 42"));

    // The check box by its own name; toggled by an assistive tool, the table follows.
    QAccessibleInterface *box = reader(QStringLiteral("CheckBox1"));
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Autoriser les autres numéros"));
    QVERIFY(w.table().allowOthers());
    // The action comes through the accessibility interface and is no mouse click. The table must
    // follow the state of the box itself; a window that listened for clicks alone would show an
    // unticked box over an unchanged table.
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QTRY_VERIFY(!w.table().allowOthers());
    QVERIFY(w.table().isModified());
    QVERIFY(action(w, QStringLiteral("Enregistrerdanslacarte1"))->isEnabled());
}

// The rows of image that hold a pixel close to colour, first and last; (-1, -1) for none.
QPair<int, int> rowsOf(const QImage &image, const QColor &colour)
{
    QPair<int, int> rows{-1, -1};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) +
                    qAbs(c.blue() - colour.blue()) <
                60) {
                if (rows.first < 0)
                    rows.first = y;
                rows.second = y;
                // One close pixel is enough for a row, so the scan goes to the next. The first hit
                // sets rows.first once and each hit moves rows.second: text on rows 4 to 12 gives
                // (4, 12), even with empty rows between. Closeness is judged as in paintsColour.
                break;
            }
        }
    }
    return rows;
}

// WCAG's relative luminance, and the contrast ratio of two colours.
double luminance(const QColor &c)
{
    auto linear = [](int v) {
        const double s = v / 255.0;
        // Undoes the sRGB curve, because luminance adds light and not stored values. A channel of
        // 128 gives about 0.216 and not 0.5; the short straight part handles the darkest values.
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter and the ratio
    // is at least 1. White on black gives (1 + 0.05) / (0 + 0.05) = 21, the largest value; the
    // 0.05 also keeps black from dividing by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void TestMainWindow::disabledMenuReadable()
{
    ScriptedQuestions q;
    MainWindow w(&q);
    // As busy mode leaves the bar.
    action(w, QStringLiteral("Gestioncarte1"))->setEnabled(false);
    action(w, QStringLiteral("Apropos1"))->setEnabled(false);
    QMenuBar *bar = w.menuBar();
    const QImage image = bar->grab().toImage();

    for (QAction *title : bar->actions()) {
        QVERIFY(!title->isEnabled());
        // The commonest colour of the title's place is the bar; its darkest, the text.
        const QRect place = bar->actionGeometry(title);
        QHash<QRgb, int> counts;
        QColor darkest = Qt::white;
        // QRect::bottom() and right() are the last row and column inside the rectangle, hence
        // "<=". Widget coordinates are used directly as pixels of the image, which holds for a
        // device pixel ratio of 1.
        for (int y = place.top(); y <= place.bottom(); ++y) {
            for (int x = place.left(); x <= place.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                ++counts[c.rgb()];
                if (luminance(c) < luminance(darkest))
                    darkest = c;
            }
        }
        // A QHash iterator gives the value when dereferenced, so max_element compares the counts,
        // and key() then gives the colour that has the highest one. The title's place is mostly
        // bare bar, which makes that colour the background.
        const QRgb background = std::max_element(counts.cbegin(), counts.cend()).key();
        const double ratio = contrast(darkest, QColor(background));
        // 3:1 is the least contrast accepted here. The titles are measured as painted, since a
        // style may draw disabled text in another way than the palette suggests.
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
    w.controller().setPortLister({}); // no other port to look for the card on
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(q.asked().size(), 1); // the first activation, which parks the focus on one
    QPair<int, int> textRows{-1, -1};
    for (const char *name : {"StaticText6", "StaticText37"}) {
        auto *header = child<QLabel>(w, QLatin1String(name));
        const QImage image = header->grab().toImage();
        const int right = image.width() - 1;
        const int bottom = image.height() - 1;
        for (const QPoint corner :
             {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom),
              QPoint(right / 2, 0), QPoint(0, bottom / 2)}) {
            // The limit separates the dark frame from the fill: the teal (0, 128, 128) has a
            // luminance of about 0.17, so a frame missing at one of these six points fails the
            // check.
            QVERIFY2(luminance(image.pixelColor(corner)) < 0.05,
                     qPrintable(QStringLiteral("%1 at %2, %3: %4")
                                    .arg(QLatin1String(name))
                                    .arg(corner.x())
                                    .arg(corner.y())
                                    .arg(image.pixelColor(corner).name())));
        }
        QCOMPARE(image.pixelColor(2, 2), QColor(0, 128, 128));
        const QPair<int, int> rows = rowsOf(image, Qt::yellow);
        // This refuses two cases at once: -1, when no yellow text was found, and 0, when the text
        // runs into the line of the frame at the top.
        QVERIFY(rows.first > 0);
        // The first header sets the reference and the second is compared with it, so the two
        // captions must cover the same rows of pixels.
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
    // The expected colours come from the panel's own palette, so the test holds under another
    // theme as long as the panel draws with its palette.
    const QRgb face = panel->palette().color(QPalette::Window).rgb();
    const QRgb shadow = panel->palette().color(QPalette::Dark).rgb();
    const QRgb light = panel->palette().color(QPalette::Light).rgb();
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    const int midX = image.width() / 2;
    const int midY = image.height() / 2;

    // The points are in the middle of the edges, away from the corners where the shadow and the
    // light line meet.
    QCOMPARE(image.pixel(0, midY), shadow);
    QCOMPARE(image.pixel(midX, 0), shadow);
    QCOMPARE(image.pixel(right, midY), light);
    QCOMPARE(image.pixel(midX, bottom), light);
    // The pixels one and two steps in from every edge must have the face colour, which proves that
    // the lowered line is exactly one pixel thick.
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
    // (1024 - 401) / 2 = 311.5 and (768 - 431) / 2 = 168.5, and the half is dropped. Rounding up
    // would put the window one pixel further right and down.
    QTest::newRow("311.5 and 168.5") << QSize(1024, 768) << QSize(401, 431) << QPoint(311, 168);
    QTest::newRow("317.5") << QSize(1024, 768) << QSize(389, 106) << QPoint(317, 331);
    QTest::newRow("even") << QSize(800, 600) << QSize(400, 300) << QPoint(200, 150);
    // A window larger than the screen gives negative halves: (300 - 401) / 2 = -50.5 and (200 -
    // 431) / 2 = -115.5. Dropping the fraction gives -50 and -115, as integer division in C++
    // does; rounding down would give -51 and -116.
    QTest::newRow("toward zero") << QSize(300, 200) << QSize(401, 431) << QPoint(-50, -115);
}

void TestMainWindow::centredPosition()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, outer);
    QFETCH(QPoint, expected);
    QCOMPARE(bloqueur::look::centredOrigin(QRect(QPoint(), screen), outer), expected);
}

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
    // The slots go from 1 to 15, so 16 must give null and no neighbouring button.
    QTest::newRow("16") << "Nfil16"
                        << "";
    // A lookup that turned the digits into a number would take "Nfil03" for slot 3. The name has
    // to match the button's name, with only the case ignored.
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

void TestMainWindow::modeToggle()
{
    ScriptedQuestions q;
    MainWindow w(&q);
    occupy(w.table(), 3, QStringLiteral("0123"));
    QPushButton *mod = button(w, QStringLiteral("Mod3"));
    QVERIFY(mod->isEnabled());
    // Filling a slot through occupy() does not count as an edit, so the modified flag seen after
    // the click below comes from the click.
    QVERIFY(!w.table().isModified());

    QTest::mouseClick(mod, Qt::LeftButton);
    QCOMPARE(mod->text(), QStringLiteral("Bloqué"));
    QCOMPARE(textColour(mod), QColor(Qt::red));
    QVERIFY(paintsColour(mod, Qt::red));
    QCOMPARE(w.table().slot(3).mode, bloqueur::SlotMode::Blocked);
    QVERIFY(w.table().isModified());
    QVERIFY(button(w, QStringLiteral("enregistrer"))->isEnabled());
    // After a mouse click the focus returns to the header where it is parked.
    // keyboardKeepsTheFocus checks the opposite for Space, where the focus has to stay on the
    // button so that Tab can go on from there.
    QCOMPARE(w.focusWidget(), child<QWidget>(w, QStringLiteral("StaticText6")));

    mod->click();
    QCOMPARE(mod->text(), QStringLiteral("Autorisé"));
    QCOMPARE(textColour(mod), QColor(Qt::black));
    QVERIFY(!paintsColour(mod, Qt::red));
    // Two clicks bring the mode back to what it was, yet the table still counts as modified: the
    // flag records that an edit happened and does not compare with the card.
    QVERIFY(w.table().isModified());
    QVERIFY(q.asked().isEmpty());
}

void TestMainWindow::freeSlotButtonsDoNothing()
{
    ScriptedQuestions q;
    MainWindow w(&q);
    // The buttons of a free slot are disabled, and click() does nothing on a disabled button. The
    // mode, the modified flag and the editor must therefore all be untouched.
    button(w, QStringLiteral("Mod1"))->click();
    button(w, QStringLiteral("Nfil1"))->click();
    QCOMPARE(w.table().slot(1).mode, bloqueur::SlotMode::Authorised);
    QVERIFY(!w.table().isModified());
    QVERIFY(!w.editor()->isVisible());
}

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
    QSignalSpy edits(&w.table(), &bloqueur::NumberTable::edited);
    w.table().setAllowOthers(true);
    QVERIFY(box->isChecked());
    // One change must give one signal. If the box, on being updated, wrote its new state back into
    // the table as an edit of its own, the count could show it.
    QCOMPARE(edits.size(), 1);
}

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
    // From "12" the reset has an effect: the table is modified, saving is offered and "raz" goes
    // out. From "0" there is nothing to reset, so the table stays clean and "raz" keeps the
    // enabled state it started with.
    QCOMPARE(button(w, QStringLiteral("raz"))->isEnabled(), !resets);
    QCOMPARE(w.table().isModified(), resets);
    QCOMPARE(button(w, QStringLiteral("enregistrer"))->isEnabled(), resets);
}

void TestMainWindow::menuFollowsSaveButton()
{
    ScriptedQuestions q;
    MainWindow w(&q);
    QPushButton *save = button(w, QStringLiteral("enregistrer"));
    QAction *item = action(w, QStringLiteral("Enregistrerdanslacarte1"));
    QVERIFY(!save->isEnabled() && !item->isEnabled());

    child<QCheckBox>(w, QStringLiteral("CheckBox1"))->click();
    QVERIFY(save->isEnabled() && item->isEnabled());
}

void TestMainWindow::quitting_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("ends");
    // The clean rows script an answer too, but must not use it: with nothing modified the window
    // ends without a question.
    QTest::newRow("button, clean") << "button" << false << false << false << true;
    QTest::newRow("button, modified, OK") << "button" << true << true << true << true;
    QTest::newRow("button, modified, Annuler") << "button" << true << false << true << false;
    QTest::newRow("menu, clean") << "menu" << false << false << false << true;
    QTest::newRow("menu, modified, OK") << "menu" << true << true << true << true;
    QTest::newRow("menu, modified, Annuler") << "menu" << true << false << true << false;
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
    QTRY_COMPARE(countAsked(q, QStringLiteral("warning"), PortBusy), 1);
    // The warning of the first activation is forgotten here, so that the questions counted after
    // the loop are those of the quit alone.
    q.clear();
    if (modified)
        w.table().markEdited();
    q.script({answer});

    // A quit ends the loop at once: a long wait costs nothing and rides out a held-up
    // machine. A quit refused is seen by the loop still running after a moment; a held-up
    // machine can only make a wrong quit come later, never an expected one fail.
    const int code = runEventLoop(
        [&] {
            if (how == QLatin1String("button"))
                button(w, QStringLiteral("quitter"))->click();
            else if (how == QLatin1String("menu"))
                child<QAction>(w, QStringLiteral("Quitter1"))->trigger();
            else
                w.close();
        },
        ends ? 10000 : 300);

    // Quitting normally makes exec() return 0, while 99 comes from the fallback timer in
    // runEventLoop. The two cannot be confused, so 99 really means that the program was still
    // running.
    QCOMPARE(code, ends ? 0 : 99);
    // Asked at most once: a quit from the button or the menu does not go through the close
    // question.
    QCOMPARE(q.asked().size(), asks ? 1 : 0);
    if (asks) {
        QCOMPARE(q.asked().at(0).kind, QStringLiteral("okcancel"));
        QCOMPARE(q.asked().at(0).title, QStringLiteral("Attention..."));
        QCOMPARE(q.asked().at(0).text,
                 QStringLiteral("Les modifications en cours vont être perdues..."));
    }
    // The button and the menu end the event loop and leave the window as it is, so it is still
    // visible afterwards even when the program ends. Only the close box hides it, and not when the
    // answer was "Annuler".
    QCOMPARE(w.isVisible(), how == QLatin1String("close") ? !ends : true);
    // Accepting the loss of the changes does not clear the flag, and nothing is saved on the way
    // out.
    QCOMPARE(w.table().isModified(), modified);
}

void TestMainWindow::numberButtonOpensEditor()
{
    ScriptedQuestions q;
    MainWindow w(&q);
    occupy(w.table(), 2, QStringLiteral("5556667"));

    bool shown = false;
    QString display;
    bool changing = false;
    // What the open editor shows has to be read from a timer, because runQueuedCommands() below
    // does not return while the dialog is open. done(0) ends it; without that call the test would
    // wait for ever.
    QTimer::singleShot(50, w.editor(), [&] {
        shown = w.editor()->isVisible() && w.editor()->isModal();
        display = w.editor()->display();
        changing = child<QPushButton>(*w.editor(), QStringLiteral("supprimer"))->isEnabled();
        w.editor()->done(0);
    });
    QTest::mouseClick(button(w, QStringLiteral("Nfil2")), Qt::LeftButton);
    QVERIFY(!shown); // the click returned first
    runQueuedCommands();

    QVERIFY(shown);
    QCOMPARE(display, QStringLiteral("5556667-------"));
    QVERIFY(changing);
    QCOMPARE(w.focusWidget(), child<QWidget>(w, QStringLiteral("StaticText6")));
}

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
    w.controller().setPortLister({}); // no other port to look for the card on
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The first activation finds no device and says so.
    QTRY_COMPARE(q.asked().size(), 1);
    occupy(w.table(), 1, QStringLiteral("0123"));
    QPushButton *b = button(w, name);
    b->setFocus(Qt::TabFocusReason);
    QVERIFY(b->hasFocus());

    bool editorShown = false;
    // On the Mod1 row no editor opens and the timer then finds it hidden. The editor is the
    // timer's context object, so a timer that has not fired yet goes away with it and cannot touch
    // the variables of a finished test.
    QTimer::singleShot(50, w.editor(), [&] {
        editorShown = w.editor()->isVisible();
        w.editor()->done(0);
    });
    // The Enter key of the keypad arrives with the keypad modifier on a real keyboard. The row
    // sends it in the same form, since code that expects no modifier at all would miss it.
    const Qt::KeyboardModifiers modifiers =
        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(b, Qt::Key(key), modifiers);
    runQueuedCommands();

    const bool number = name.startsWith(QLatin1String("Nfil"));
    // The two kinds of button give opposite results: on a number, Enter opens the editor and the
    // mode stays authorised; on a mode button no editor opens and the mode turns to blocked.
    QCOMPARE(editorShown, number);
    QCOMPARE(w.table().slot(1).mode,
             number ? bloqueur::SlotMode::Authorised : bloqueur::SlotMode::Blocked);
}

void TestMainWindow::addCommandsFollowTheTable()
{
    ScriptedQuestions q;
    MainWindow w(&q);
    QPushButton *add = button(w, QStringLiteral("Ajouter"));
    QAction *item = action(w, QStringLiteral("Ajoutermodifiersupprimer1"));
    // 14 of the 15 slots are filled, which leaves one free: the last state in which adding is
    // still possible.
    for (int n = 1; n <= 14; ++n)
        occupy(w.table(), n, QString::number(1000 + n));

    // Both open the editor to add while a slot is free ...
    for (const char *how : {"button", "menu"}) {
        QString display;
        QTimer::singleShot(50, w.editor(), [&] {
            // A hidden editor gives an empty string, which cannot equal the 14 dashes expected
            // below. The one comparison thus shows both that the editor opened and that it opened
            // blank.
            display = w.editor()->isVisible() ? w.editor()->display() : QString();
            w.editor()->done(0);
        });
        if (qstrcmp(how, "button") == 0)
            add->click();
        else
            item->trigger();
        runQueuedCommands();
        QCOMPARE(display, QStringLiteral("--------------"));
    }

    // ... and are both disabled, so that the user sees it before typing, when none is.
    occupy(w.table(), 15, QStringLiteral("1015"));
    QVERIFY(!add->isEnabled());
    QVERIFY(!item->isEnabled());
    // A deletion is enough to bring both commands back; they follow the table and not the command
    // that changed it.
    w.table().deleteNumber(3);
    QVERIFY(add->isEnabled());
    QVERIFY(item->isEnabled());
}

void TestMainWindow::aboutBox()
{
    ScriptedQuestions q;
    MainWindow w(&q);
    bool shown = false;
    QTimer::singleShot(50, w.about(), [&] {
        shown = w.about()->isVisible() && w.about()->isModal();
        w.about()->done(0);
    });
    // The trigger returns before the box opens: an assistive tool is not held by it.
    action(w, QStringLiteral("Apropos1"))->trigger();
    QVERIFY(!shown);
    runQueuedCommands();
    QVERIFY(shown);
    QVERIFY(!w.about()->isVisible());
}

void TestMainWindow::firstActivationOnly()
{
    WindowFixture f; // "Non" to the load
    MainWindow &w = f.w();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_COMPARE(f.count(QStringLiteral("yesno"), LoadQuestion), 1);
    QCOMPARE(f.questions.asked().at(0).title, QStringLiteral("Connexion en cours..."));
    QVERIFY(action(w, QStringLiteral("Dconnecter1"))->isEnabled());
    QVERIFY(!action(w, QStringLiteral("Reconnecter1"))->isEnabled());
    QCOMPARE(w.focusWidget(), child<QWidget>(w, QStringLiteral("StaticText6")));

    // Each of these takes the activation away and gives it back.
    const std::vector<std::pair<const char *, std::function<void()>>> detours{
        {"about box",
         [&] {
             QTimer::singleShot(100, w.about(), [&] { w.about()->done(0); });
             w.showAbout();
         }},
        {"editor",
         [&] {
             QTimer::singleShot(100, w.editor(), [&] { w.editor()->done(0); });
             w.addNumber();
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
             // QVERIFY returns from the lambda and not from the test, so after a failure here the
             // loop still reaches its own checks. The main window is made active again there in
             // any case.
             QVERIFY(QTest::qWaitForWindowActive(&other));
             other.close();
             w.activateWindow();
         }},
    };
    ActivationCounter activations;
    // Installed after the first activation, so the counter sees only those that the detours cause.
    w.installEventFilter(&activations);
    for (const auto &[name, detour] : detours) {
        detour();
        // The offscreen platform has no window manager to hand the activation back.
        w.activateWindow();
        QVERIFY2(QTest::qWaitForWindowActive(&w), name);
        // A question asked a second time would come from the event loop, not at once. The wait
        // gives it time to appear before the count is read.
        QTest::qWait(50);
        QVERIFY2(f.count(QStringLiteral("yesno"), LoadQuestion) == 1, name);
    }
    // This is what makes the test worth something: each of the four detours must really have given
    // the window a new activation. Without it, an unchanged number of questions could simply mean
    // that nothing had happened.
    QCOMPARE(activations.count, static_cast<int>(detours.size()));
    QCOMPARE(f.questions.asked().size(), 1);
    QVERIFY(f.sim->receivedBytes().isEmpty());
}

void TestMainWindow::load_data()
{
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<int>("modeWord");
    QTest::addColumn<int>("counter");

    QStringList fifteen;
    for (int n = 1; n <= 15; ++n)
        fifteen << QString::number(n * 7919).left(14);
    // The first number fills all 14 positions, so it must be shown without a dash. The others have
    // at most six digits, as 15 * 7919 = 118785.
    fifteen[0] = QStringLiteral("01234567890123"); // all 14 positions
    // Odd slots authorised, even ones blocked, other numbers allowed.
    QTest::newRow("15 numbers") << fifteen << 0xD555 << 12;
    // The window starts with other numbers allowed. In 0x0001 bit 15 is clear, so the load
    // switches the flag off; bit 0 alone is set, which leaves slot 1 authorised and slot 2
    // blocked.
    QTest::newRow("allow-others flips off")
        << QStringList{QStringLiteral("0123"), QStringLiteral("5556667")} << 0x0001 << 0;
    QTest::newRow("no number") << QStringList{} << 0x8003 << 65535;
}

void TestMainWindow::load()
{
    QFETCH(QStringList, numbers);
    QFETCH(int, modeWord);
    QFETCH(int, counter);

    cardsim::Options options;
    for (int n = 1; n <= numbers.size(); ++n)
        options.initial.setNumber(n, numbers.at(n - 1).toLatin1());
    options.initial.modeWord = static_cast<quint16>(modeWord);
    options.initial.counter = static_cast<quint32>(counter);
    WindowFixture f(options, quickTiming());
    MainWindow &w = f.w();
    f.connect();
    // Bit 15 is the flag for other numbers; bits 0 to 14 are the modes of slots 1 to 15. 0xD555 is
    // 1101 0101 0101 0101 in binary: the flag is set, and so are the even bits 0 to 14, which are
    // the odd slots.
    const bool allow = (modeWord & 0x8000) != 0;
    // 65535 stands for a counter that the card has not set yet, and the window shows it as "0".
    // After that load "raz" must be disabled, as for a real zero.
    const QString shownCounter = counter == 65535 ? QStringLiteral("0") : QString::number(counter);
    QSignalSpy edits(&w.table(), &bloqueur::NumberTable::edited);

    QVERIFY(f.load());

    QVERIFY2(f.questions.asked().isEmpty(), qPrintable(f.asked()));
    // These three bytes are all that the card may receive during a load. An exact comparison also
    // catches a request sent twice.
    QCOMPARE(f.sim->receivedBytes(), QByteArray("?UY"));
    for (int n = 1; n <= 15; ++n) {
        QPushButton *nfil = button(w, QStringLiteral("Nfil%1").arg(n));
        QPushButton *mod = button(w, QStringLiteral("Mod%1").arg(n));
        const bool occupied = n <= numbers.size();
        const QString text = occupied ? numbers.at(n - 1) : QString();
        QCOMPARE(nfil->text(), text.leftJustified(14, QLatin1Char('-')));
        QCOMPARE(nfil->isEnabled(), occupied);
        QCOMPARE(mod->isEnabled(), occupied);
        const bool authorised = (modeWord >> (n - 1)) & 1;
        const QString caption = authorised ? QStringLiteral("Autorisé") : QStringLiteral("Bloqué");
        QCOMPARE(mod->text(), occupied ? caption : QString());
        // The colour follows the mode bit even for a free slot, whose caption is empty. With
        // 0x8003 the first two buttons are black and the other 13 red, although none shows a text.
        QCOMPARE(textColour(mod), authorised ? QColor(Qt::black) : QColor(Qt::red));
    }
    QCOMPARE(child<QCheckBox>(w, QStringLiteral("CheckBox1"))->isChecked(), allow);
    QCOMPARE(child<QLabel>(w, QStringLiteral("StaticText1"))->text(), shownCounter);
    QCOMPARE(button(w, QStringLiteral("raz"))->isEnabled(), shownCounter != QLatin1String("0"));
    QCOMPARE(button(w, QStringLiteral("Ajouter"))->isEnabled(), numbers.size() < 15);
    // A flip of the flag counts as the check box's change while the load runs ...
    QCOMPARE(edits.size(), allow ? 0 : 1);
    // ... and the end of the load takes it back.
    QVERIFY(!w.table().isModified());
    QVERIFY(!button(w, QStringLiteral("enregistrer"))->isEnabled());
    for (const char *name : {"quitter", "CheckBox1"})
        QVERIFY2(child<QWidget>(w, QLatin1String(name))->isEnabled(), name);
    QVERIFY(action(w, QStringLiteral("Gestioncarte1"))->isEnabled());
    // A null override cursor means that the wait cursor set for the exchange has been taken back.
    // Qt keeps these cursors on a stack, so each one set needs its own restore.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestMainWindow::loadAskedOnConnecting_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("Oui") << true;
    QTest::newRow("Non") << false;
}

void TestMainWindow::loadAskedOnConnecting()
{
    QFETCH(bool, answer);
    cardsim::Options options;
    options.initial.setNumber(1, "0123");
    WindowFixture f(options, quickTiming());
    f.questions.script({answer});

    action(f.w(), QStringLiteral("Com11"))->trigger(); // the current port again: asks again
    QTRY_COMPARE(f.count(QStringLiteral("yesno"), LoadQuestion), 1);
    QTRY_VERIFY(!f.w().isBusy());
    // Leaves time for a load started by mistake after "Non" to reach the card, where the check
    // below would see its bytes.
    QTest::qWait(50);

    QCOMPARE(f.sim->receivedBytes(), answer ? QByteArray("?UY") : QByteArray());
    QCOMPARE(f.table().occupiedCount(), answer ? 1 : 0);
    QVERIFY(action(f.w(), QStringLiteral("Dconnecter1"))->isEnabled());
    QVERIFY(!action(f.w(), QStringLiteral("Reconnecter1"))->isEnabled());
}

void TestMainWindow::portClosedAsksNothing()
{
    WindowFixture f;
    occupy(f.table(), 1, QStringLiteral("0123"));
    f.table().markEdited();

    for (const char *name : {"Button1", "enregistrer"}) {
        f.questions.clear();
        QVERIFY(f.run([&] { button(f.w(), QLatin1String(name))->click(); }));
        // The table has unsaved edits, yet neither command asks about them or about the modes: the
        // port is checked first, and the beep and the warning are the whole answer.
        QCOMPARE(f.asked(), QStringLiteral("beep:/warning:") + NotActive);
    }
    QVERIFY(f.sim->receivedBytes().isEmpty());
    QVERIFY(f.table().isModified());
    QCOMPARE(f.table().occupiedCount(), 1);
    QVERIFY(!action(f.w(), QStringLiteral("Dconnecter1"))->isEnabled());
    QVERIFY(action(f.w(), QStringLiteral("Reconnecter1"))->isEnabled());
}

void TestMainWindow::unsavedChangesQuestion()
{
    cardsim::Options options;
    options.initial.setNumber(1, "4444");
    WindowFixture f(options, quickTiming());
    f.connect();
    // Slot 1 has one number in the table and another on the card, "0123" against "4444", so its
    // content tells afterwards whether the load went ahead.
    occupy(f.table(), 1, QStringLiteral("0123"));
    f.table().markEdited();

    f.questions.script({false});
    QVERIFY(f.load());
    QCOMPARE(f.asked(), QStringLiteral("okcancel:") + Unsaved);
    QCOMPARE(f.questions.asked().at(0).title, QStringLiteral("Attention..."));
    QVERIFY(f.sim->receivedBytes().isEmpty());
    QCOMPARE(f.table().slot(1).number, QStringLiteral("0123----------"));

    // asked() lists everything since the last clear. Forgetting the first round lets the second
    // one be compared with the same single question.
    f.questions.clear();
    f.questions.script({true});
    QVERIFY(f.load());
    QCOMPARE(f.asked(), QStringLiteral("okcancel:") + Unsaved);
    QCOMPARE(f.table().slot(1).number, QStringLiteral("4444----------"));
    QVERIFY(!f.table().isModified());
}

void TestMainWindow::notANumberIsReported()
{
    // From the load button, the text of the error; from the question on connecting, the
    // connection fails with the load.
    cardsim::Options options;
    options.initial.setNumber(1, "0123");
    options.faults.modeText = QByteArray("abc");
    WindowFixture f(options, quickTiming());
    f.connect();

    QVERIFY(f.load());
    QCOMPARE(f.asked(), QStringLiteral("warning:'abc' n'est pas une valeur entière valide"));
    // A warning box, titled with the program's title.
    QCOMPARE(f.questions.asked().at(0).kind, QStringLiteral("warning"));
    QVERIFY(action(f.w(), QStringLiteral("Gestioncarte1"))->isEnabled());
    QVERIFY(button(f.w(), QStringLiteral("quitter"))->isEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // A load started from the button fails alone and the line stays open for another try. The
    // second half of the test starts the same load from the question on connecting, and there the
    // failure closes the port.
    QVERIFY(f.w().link().isConnected());

    f.questions.clear();
    f.questions.script({true});
    action(f.w(), QStringLiteral("Com11"))->trigger();
    QTRY_COMPARE(f.count(QStringLiteral("warning"), PortBusy), 1);
    QCOMPARE(f.asked(),
             QStringLiteral("yesno:") + LoadQuestion + QStringLiteral("/warning:") + PortBusy);
    QTRY_VERIFY(!f.w().link().isConnected());
    QVERIFY(!action(f.w(), QStringLiteral("Dconnecter1"))->isEnabled());
    QVERIFY(action(f.w(), QStringLiteral("Reconnecter1"))->isEnabled());
}

void TestMainWindow::lineDropsDuringTheQuestion()
{
    WindowFixture f({}, quickTiming());
    f.questions.script({false});
    // The hook runs while the question is open. It stops the simulator and waits for the link to
    // notice, so the answer is given to a connection that no longer exists. A window that set its
    // menu from the state before the question would then show "Déconnecter" enabled.
    f.questions.whileAsking = [&] {
        f.sim->stop();
        QTRY_VERIFY(!f.w().link().isConnected());
    };
    action(f.w(), QStringLiteral("Com11"))->trigger();
    QTRY_COMPARE(f.count(QStringLiteral("yesno"), LoadQuestion), 1);
    QTest::qWait(50);
    // The menu tells the truth: the port closed while the question was open.
    QVERIFY(!action(f.w(), QStringLiteral("Dconnecter1"))->isEnabled());
    QVERIFY(action(f.w(), QStringLiteral("Reconnecter1"))->isEnabled());
}

void TestMainWindow::busyMode_data()
{
    // What busy mode switches off and what leaving it gives back, by the counter display
    // and Modified: "raz" keeps its state while the display reads "0", "enregistrer" comes
    // back only for unsaved edits.
    QTest::addColumn<QString>("counter");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("during");
    QTest::addColumn<QString>("after");
    QTest::newRow("counter 12, edits") << "12" << true
                                       << "Ajouter=0 quitter=0 raz=0 enregistrer=0 CheckBox1=0 "
                                          "Gestioncarte1=0 Apropos1=0"
                                       << "Ajouter=1 quitter=1 raz=1 enregistrer=1 CheckBox1=1 "
                                          "Gestioncarte1=1 Apropos1=1";
    QTest::newRow("counter 0, edits") << "0" << true
                                      << "Ajouter=0 quitter=0 raz=0 enregistrer=0 CheckBox1=0 "
                                         "Gestioncarte1=0 Apropos1=0"
                                      << "Ajouter=1 quitter=1 raz=0 enregistrer=1 CheckBox1=1 "
                                         "Gestioncarte1=1 Apropos1=1";
}

void TestMainWindow::busyMode()
{
    QFETCH(QString, counter);
    QFETCH(bool, modified);
    QFETCH(QString, during);
    QFETCH(QString, after);
    // A card that never echoes "K": the save runs into its limit and keeps the edits.
    cardsim::Options options;
    options.faults.noEcho = "K";
    WindowFixture f(options, shortLimitTiming()); // the limit runs out
    f.connect();
    // One authorised and one blocked number is a table that a save asks nothing about, as
    // saveConfirmation shows. The only thing reported is then the missing answer of the card.
    occupy(f.table(), 1, QStringLiteral("0123"), SlotMode::Authorised);
    occupy(f.table(), 2, QStringLiteral("4567"), SlotMode::Blocked);
    // The counter must first be something other than "0": a reset of "0" has no effect and would
    // leave "raz" enabled, while the second row needs it disabled before the save begins.
    f.table().setBlockedCount(QStringLiteral("3"));
    if (counter == QLatin1String("0"))
        button(f.w(), QStringLiteral("raz"))->click(); // "raz" disabled, and stays so
    else
        f.table().setBlockedCount(counter);
    if (modified)
        f.table().markEdited();

    QString seen;
    QVERIFY(f.run([&] {
        button(f.w(), QStringLiteral("enregistrer"))->click();
        runQueuedCommands();
        // The states are read once the queued save has started and before it ends. They are kept
        // in a string and compared after the run, when the window has left busy mode.
        seen = commandStates(f.w());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }));
    QCOMPARE(seen, during);
    QCOMPARE(commandStates(f.w()), after);
    QCOMPARE(f.asked(), QStringLiteral("beep:/warning:") + NoCommunication);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(f.table().isModified());
}

void TestMainWindow::saveConfirmation_data()
{
    // The table as "<digits><a|b>" per slot, and what the save asks first.
    QTest::addColumn<QStringList>("slots");
    QTest::addColumn<bool>("allowOthers");
    QTest::addColumn<QString>("asked"); // "" = nothing, the save goes on
    const QString allowAll = QStringLiteral("yesno:Les choix actuels autorisent tous les numéros.\r"
                                            "Voulez-vous conserver ces choix ?");
    const QString blockAll = QStringLiteral("yesno:Les choix actuels bloquent tous les numéros.\r"
                                            "Voulez-vous conserver ces choix ?");
    const QString beep = QStringLiteral("beep:/");
    QStringList fifteenBlocked;
    for (int n = 1; n <= 15; ++n)
        fifteenBlocked << QStringLiteral("%1b").arg(100 + n);

    // An empty table beeps before the question; a table with numbers that all go the same way as
    // the flag gets the question alone.
    QTest::newRow("empty, others allowed") << QStringList{} << true << beep + allowAll;
    QTest::newRow("empty, others blocked") << QStringList{} << false << beep + blockAll;
    QTest::newRow("one authorised, others allowed") << QStringList{"12a"} << true << allowAll;
    QTest::newRow("fifteen blocked, others blocked") << fifteenBlocked << false << blockAll;
    QTest::newRow("both modes") << QStringList{"12a", "34b"} << true << QString();
    QTest::newRow("both modes, others blocked") << QStringList{"12a", "34b"} << false << QString();
    // Authorised numbers with all others blocked, or blocked numbers with all others allowed, are
    // ordinary lists: some calls pass and some do not. The question is for choices that treat
    // every number alike.
    QTest::newRow("all authorised, others blocked") << QStringList{"12a"} << false << QString();
    QTest::newRow("all blocked, others allowed") << QStringList{"12b"} << true << QString();
    // A gap left by a load: only occupied slots count.
    QTest::newRow("gap, one blocked, others blocked")
        << QStringList{"b", "34b"} << false << blockAll;
}

void TestMainWindow::saveConfirmation()
{
    QFETCH(QStringList, slots);
    QFETCH(bool, allowOthers);
    QFETCH(QString, asked);
    WindowFixture f({}, quickTiming());
    f.connect();
    for (int n = 1; n <= slots.size(); ++n) {
        // The last letter is the mode and the rest the digits: "34b" is 34, blocked. A lone "b"
        // leaves no digits, so the slot is not filled and a gap remains in front of the next
        // number.
        const QString digits = slots.at(n - 1).chopped(1);
        const SlotMode mode =
            slots.at(n - 1).endsWith(QLatin1Char('a')) ? SlotMode::Authorised : SlotMode::Blocked;
        if (!digits.isEmpty())
            occupy(f.table(), n, digits, mode);
    }
    f.table().setAllowOthers(allowOthers);
    f.table().markEdited();

    // "Non" ends the save before anything is sent.
    QVERIFY(f.save());
    QCOMPARE(f.asked(), asked);
    if (!asked.isEmpty()) {
        QCOMPARE(f.questions.asked().last().title, QStringLiteral("Confirmation"));
        QVERIFY(f.sim->receivedBytes().isEmpty());
        QVERIFY(f.table().isModified());
        QVERIFY(button(f.w(), QStringLiteral("enregistrer"))->isEnabled());
        // "Oui" lets it go on.
        f.questions.clear();
        // In the rows that ask, this second save is the first to reach the card; in the others the
        // save above already did. Either way the simulator must have completed exactly one.
        f.questions.script({true});
        QVERIFY(f.save());
    }
    QCOMPARE(f.sim->completedSaves(), 1);
    QVERIFY(!f.table().isModified());
    QVERIFY(!button(f.w(), QStringLiteral("enregistrer"))->isEnabled());
    QCOMPARE(button(f.w(), QStringLiteral("Ajouter"))->isEnabled(), f.table().occupiedCount() < 15);
}

void TestMainWindow::windowAnswersDuringSave()
{
    // At the card's own pace: the window keeps answering while the save runs, edits and
    // other exchanges are refused, and the close box waits for the save's end.
    WindowFixture f;
    MainWindow &w = f.w();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(f.count(QStringLiteral("yesno"), LoadQuestion), 1);
    f.questions.clear();
    occupy(w.table(), 1, QStringLiteral("0123"));
    occupy(w.table(), 2, QStringLiteral("5556667"), SlotMode::Blocked);
    w.table().markEdited();

    // The ticker measures whether the event loop keeps turning. At one tick every 100 ms, the 40
    // ticks required below stand for four seconds; a save that blocked the window would leave the
    // count near zero.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(100);
    bool busyAtClicks = false;
    bool editorOpened = false;
    bool closeRefused = false;
    // Set before the save because f.save() returns only at its end; the timer fires half a second
    // into it. The clicks try a mode change, the editor, a load and a close, and each result is
    // kept for the checks that follow.
    QTimer::singleShot(500, &w, [&] {
        busyAtClicks = w.isBusy();
        button(w, QStringLiteral("Mod1"))->click();
        QTimer::singleShot(100, w.editor(), [&] {
            editorOpened = w.editor()->isVisible();
            w.editor()->done(0);
        });
        button(w, QStringLiteral("Nfil1"))->click();
        button(w, QStringLiteral("Button1"))->click();
        // close() gives false when the window refuses to close. The refusal only postpones it: the
        // last line of the test waits for the window to disappear by itself.
        closeRefused = !w.close();
    });
    QVERIFY(f.save());
    ticker.stop();

    QVERIFY(busyAtClicks);
    QVERIFY(closeRefused);
    QVERIFY(!editorOpened);
    // About five seconds of save: the window's timer kept running all along.
    QVERIFY2(ticks >= 40, qPrintable(QString::number(ticks)));
    QVERIFY2(f.questions.asked().isEmpty(), qPrintable(f.asked()));
    QCOMPARE(f.sim->completedSaves(), 1);
    // The click on Mod1 came in the middle of the save. Had it counted, the table would now differ
    // from what was sent to the card.
    QCOMPARE(w.table().slot(1).mode, SlotMode::Authorised);
    QCOMPARE(f.sim->state().modeWord, quint16(0xFFFD)); // slot 2 blocked, free slots authorised
    // The load clicked during the save was refused: the one "?" is the save's read-back.
    QCOMPARE(f.sim->receivedBytes().count(byteOf(CardCommand::ListNumbers)), 1);
    QVERIFY(f.sim->receivedBytes().endsWith("?UY"));
    QVERIFY(!w.table().isModified());
    // The close asked for during the save happens now, with nothing left to ask.
    QTRY_VERIFY(!w.isVisible());
}

void TestMainWindow::closeDuringLoadCancelsIt()
{
    // A card that answers "?" late: the close box stops the load at once.
    cardsim::Options options;
    // The answer is put off for much longer than the close may take, so the two cannot be mistaken
    // for each other: the window has to be gone within 2.5 s, half of the delay.
    options.replyDelayMs = 5000;
    WindowFixture f(options);
    MainWindow &w = f.w();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(f.count(QStringLiteral("yesno"), LoadQuestion), 1);
    button(w, QStringLiteral("Button1"))->click();
    runQueuedCommands();
    QVERIFY(w.isBusy());

    QElapsedTimer clock;
    clock.start();
    w.close();
    // Well before the answer, due 5 s on: a held-up machine must not pass for a close that
    // waited for it.
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 4000);
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!w.isBusy());
    QCOMPARE(f.questions.asked().size(), 1); // nothing more shown
}

void TestMainWindow::closeWaitsForTheSave()
{
    // A save runs to its end: the title says why the window stays, and the close follows.
    WindowFixture f({}, quickTiming());
    MainWindow &w = f.w();
    f.connect();
    occupy(f.table(), 1, QStringLiteral("0123"), SlotMode::Blocked);
    f.table().markEdited();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    button(w, QStringLiteral("enregistrer"))->click();
    runQueuedCommands();
    QVERIFY(w.isBusy());

    w.close();
    // The window is still there because its save is running. A load is treated the other way in
    // closeDuringLoadCancelsIt: it can be dropped without harm, while a save cut short would leave
    // the card half written.
    QVERIFY(w.isVisible());
    QVERIFY2(w.windowTitle().endsWith(QStringLiteral(" — fermeture après l'enregistrement")),
             qPrintable(w.windowTitle()));
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 20000);
    QCOMPARE(f.sim->completedSaves(), 1);
    QVERIFY(!f.table().isModified());
    QCOMPARE(f.count(QStringLiteral("okcancel")), 0); // saved: nothing left to ask
}

void TestMainWindow::unfinishedLoadLeavesTheWindow_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("no echo of U") << "noEchoU";
    QTest::newRow("closed during the load, Annuler") << "close";
}

void TestMainWindow::unfinishedLoadLeavesTheWindow()
{
    // What the user sees stays as it was: the card's list never half shown, nothing to save
    // that was not there before.
    QFETCH(QString, how);
    cardsim::Options options;
    options.initial.setNumber(1, "0999");
    options.initial.modeWord = 0; // all blocked, others not allowed: would show if applied
    options.initial.counter = 5;
    // Two ways not to finish. A card silent on "U" makes the load run into its time limit; a card
    // that answers 300 ms late leaves room to press the close box in the middle.
    if (how == QLatin1String("noEchoU"))
        options.faults.noEcho = "U";
    else
        options.replyDelayMs = 300;
    WindowFixture f(options, shortLimitTiming()); // the silent card's limit runs out
    MainWindow &w = f.w();
    f.connect();
    occupy(f.table(), 1, QStringLiteral("0123"), SlotMode::Authorised);
    occupy(f.table(), 2, QStringLiteral("4567"), SlotMode::Blocked);
    f.table().setBlockedCount(QStringLiteral("12"));
    f.table().markEdited();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Gathers what the user sees into one string: two occupied slots and a free one, the check
    // box, the counter and the save button. One comparison with the string taken before then
    // covers them all.
    auto shown = [&] {
        QStringList s;
        for (int n = 1; n <= 3; ++n)
            s << button(w, QStringLiteral("Nfil%1").arg(n))->text()
              << button(w, QStringLiteral("Mod%1").arg(n))->text();
        s << QString::number(child<QCheckBox>(w, QStringLiteral("CheckBox1"))->isChecked())
          << child<QLabel>(w, QStringLiteral("StaticText1"))->text()
          << QString::number(button(w, QStringLiteral("enregistrer"))->isEnabled());
        return s.join(QLatin1Char(' '));
    };
    const QString before = shown();

    // "OK": the edits may go; then, closing, "Annuler" to that same question.
    f.questions.script({true, false});
    button(w, QStringLiteral("Button1"))->click();
    runQueuedCommands();
    QVERIFY(w.isBusy());
    if (how == QLatin1String("close")) {
        // The close waits until the request for the mode word has reached the card, so the load is
        // stopped once it is well under way and not before it has begun.
        QTRY_VERIFY(f.sim->receivedBytes().contains(byteOf(CardCommand::ReadModeWord)));
        w.close();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!w.isBusy(), 10000);
    QTest::qWait(50);

    QVERIFY(w.isVisible());
    QCOMPARE(shown(), before);
    QVERIFY(f.table().isModified());
}

void TestMainWindow::portChoice()
{
    WindowFixture f;
    f.connect();
    // COM4 names no device here: the port stays closed and the user is told.
    qputenv("BLOQUEUR_COM4", NoDevice);
    action(f.w(), QStringLiteral("Com41"))->trigger();
    QTRY_COMPARE(f.count(QStringLiteral("warning"), PortBusy), 1);
    for (const char *name : {"Com11", "Com21", "Com31"})
        QVERIFY2(!action(f.w(), QLatin1String(name))->isChecked(), name);
    // The port chosen stays checked although it could not be opened: the menu shows the choice,
    // and the enabled "Reconnecter" offers to try it again.
    QVERIFY(action(f.w(), QStringLiteral("Com41"))->isChecked());
    QVERIFY(!f.w().link().isConnected());
    QVERIFY(!action(f.w(), QStringLiteral("Dconnecter1"))->isEnabled());
    QVERIFY(action(f.w(), QStringLiteral("Reconnecter1"))->isEnabled());
    // The offer to load belongs to a port that opened. After a failed one the warning is all the
    // user gets.
    QCOMPARE(f.count(QStringLiteral("yesno")), 0);

    // Back to COM1, where the card is: the question comes.
    action(f.w(), QStringLiteral("Com11"))->trigger();
    QTRY_COMPARE(f.count(QStringLiteral("yesno"), LoadQuestion), 1);
    QVERIFY(f.w().link().isConnected());
}

void TestMainWindow::noPortChoiceDuringAnExchange()
{
    // Echoes a little late: the save runs long enough to try every way to another port.
    cardsim::Options options;
    options.delayMs = 100;
    WindowFixture f(options, quickTiming());
    const bloqueur::AvailablePort usb{QStringLiteral("ttyUSB0"), QStringLiteral("/dev/ttyUSB0"),
                                      QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI")};
    f.w().setPortLister([usb] { return QList{usb}; });
    auto *menu = child<QMenu>(f.w(), QStringLiteral("Portcom1"));
    menu->popup(QPoint(0, 0)); // lists the machine's port
    menu->hide();
    QList<QAction *> items;
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator())
            items << a;
    }
    // The four fixed ports and the USB adapter. The items are collected now because the checks
    // during the save look at these same actions without opening the menu again.
    QCOMPARE(items.size(), 5);
    f.connect();
    occupy(f.table(), 1, QStringLiteral("0123"), SlotMode::Authorised);
    occupy(f.table(), 2, QStringLiteral("4567"), SlotMode::Blocked);
    f.table().markEdited();

    QVERIFY(f.run([&] {
        button(f.w(), QStringLiteral("enregistrer"))->click();
        runQueuedCommands();
        QVERIFY(f.w().isBusy());
        for (QAction *item : std::as_const(items))
            QVERIFY2(!item->isEnabled(), qPrintable(item->text()));
        // An assistive tool presses every item without opening the menu.
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(menu);
        QVERIFY(reader);
        // Child i of the accessible menu is taken to be action i of the menu, so both lists are
        // walked with one index. Separators are passed over, as there is nothing to press on them.
        for (int i = 0; i < reader->childCount(); ++i) {
            if (menu->actions().at(i)->isSeparator())
                continue;
            QAccessibleActionInterface *press = reader->child(i)->actionInterface();
            QVERIFY(press);
            press->doAction(QAccessibleActionInterface::pressAction());
        }
        runQueuedCommands();
        // Whatever path reaches the controller, it refuses.
        f.w().controller().choosePort(QStringLiteral("COM2"));
        QVERIFY(f.w().isBusy());
        // The controller, the checked item and the title each show the port. All three must still
        // say COM1, since a refusal that left one of them changed would mislead the user about
        // where the save goes.
        QCOMPARE(f.w().controller().portName(), QStringLiteral("COM1"));
        QVERIFY(action(f.w(), QStringLiteral("Com11"))->isChecked());
        QVERIFY(f.w().windowTitle().contains(QStringLiteral("COM1")));
    }));

    // The save went on to its end over COM1; the items come back with the window.
    QVERIFY2(f.questions.asked().isEmpty(), qPrintable(f.asked()));
    QCOMPARE(f.sim->completedSaves(), 1);
    QVERIFY(!f.table().isModified());
    QVERIFY(action(f.w(), QStringLiteral("Com11"))->isChecked());
    for (QAction *item : std::as_const(items))
        QVERIFY2(item->isEnabled(), qPrintable(item->text()));
    // The same press once the save is over chooses the port again, and the load is offered.
    f.questions.script({false});
    // Child 0 is "Com1". The same kind of press had no effect during the save, so this also proves
    // that it was busy mode, and not a press that does nothing, that stopped it.
    QAccessible::queryAccessibleInterface(menu)->child(0)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    runQueuedCommands();
    QTRY_COMPARE(f.count(QStringLiteral("yesno"), LoadQuestion), 1);
}

void TestMainWindow::disconnectKeepsTheTable()
{
    WindowFixture f({}, quickTiming());
    f.connect();
    occupy(f.table(), 1, QStringLiteral("0123"));
    f.table().markEdited();
    action(f.w(), QStringLiteral("Dconnecter1"))->trigger();
    // The two menu items change at once, while the closing of the link is waited for on the next
    // lines.
    QVERIFY(!action(f.w(), QStringLiteral("Dconnecter1"))->isEnabled());
    QVERIFY(action(f.w(), QStringLiteral("Reconnecter1"))->isEnabled());
    QTRY_VERIFY(!f.w().link().isConnected());
    QCOMPARE(f.table().occupiedCount(), 1);
    QVERIFY(f.table().isModified());

    QVERIFY(f.save());
    QCOMPARE(f.asked(), QStringLiteral("beep:/warning:") + NotActive);
    QVERIFY(f.sim->receivedBytes().isEmpty());
}

void TestMainWindow::listFileCommands()
{
    WindowFixture f({}, quickTiming());
    f.connect();
    occupy(f.table(), 1, QStringLiteral("0123456789"), SlotMode::Authorised);
    occupy(f.table(), 2, QStringLiteral("01234567890123"), SlotMode::Blocked);
    // The flag is switched off for the export and back on before the import. Finding it off at the
    // end shows that it came from the file.
    f.table().setAllowOthers(false);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("liste.csv"));

    // Export: the dialog opens in the documents folder, or the home folder where there is
    // none; the file holds the table as shown.
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // HOME points to an empty folder, so there is no documents folder at first and the dialog must
    // fall back to the home folder. The folder is created between the two exports, which shows
    // that the place is looked up each time.
    qputenv("HOME", home.path().toLocal8Bit());
    // An empty path is a cancelled dialog. The first export therefore writes nothing, but the
    // folder it proposed is still recorded among the questions.
    f.questions.scriptPaths({QString(), path});
    triggerNow(action(f.w(), QStringLiteral("Exporterlaliste1"))); // cancelled
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
    triggerNow(action(f.w(), QStringLiteral("Exporterlaliste1")));
    // HOME is put back before the comparisons, since a failing one leaves the test and the changed
    // value would then reach the tests that follow.
    qputenv("HOME", oldHome);
    QCOMPARE(f.questions.asked().size(), 2);
    QCOMPARE(f.questions.asked().at(0).kind, QStringLiteral("savefile"));
    QCOMPARE(f.questions.asked().at(0).text, home.filePath(QStringLiteral("liste-bloqueur.csv")));
    QCOMPARE(f.questions.asked().at(1).text,
             home.filePath(QStringLiteral("Documents/liste-bloqueur.csv")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The file groups the digits in pairs. The modes are searched without their final accented
    // letter, so the check does not depend on how the file encodes it.
    QVERIFY2(text.contains("01 23 45 67 89;Autoris") && text.contains("01 23 45 67 89 01 23;Bloqu"),
             text.constData());

    // Import over unsaved edits: asked first, then the file's list replaces the table,
    // unsaved, and nothing goes to the card.
    f.table().deleteNumber(1);
    f.table().setAllowOthers(true);
    f.questions.clear();
    f.questions.script({true});
    f.questions.scriptPaths({path});
    triggerNow(action(f.w(), QStringLiteral("Importeruneliste1")));
    QCOMPARE(f.questions.asked().size(), 2);
    QCOMPARE(f.questions.asked().at(0).text, Unsaved);
    QCOMPARE(f.questions.asked().at(1).kind, QStringLiteral("openfile"));
    QCOMPARE(f.table().occupiedCount(), 2);
    QCOMPARE(f.table().slot(1).number, QStringLiteral("0123456789----"));
    QCOMPARE(f.table().slot(2).mode, SlotMode::Blocked);
    QVERIFY(!f.table().allowOthers());
    QVERIFY(f.table().isModified());
    QVERIFY(button(f.w(), QStringLiteral("enregistrer"))->isEnabled());
    QVERIFY(f.sim->receivedBytes().isEmpty());

    // A bad file changes nothing and says why, naming the file.
    const QString bad = dir.filePath(QStringLiteral("mauvais.csv"));
    QFile badFile(bad);
    QVERIFY(badFile.open(QIODevice::WriteOnly));
    badFile.write("Numéro;Mode\n01a3;Autorisé\n");
    badFile.close();
    f.questions.clear();
    f.questions.script({true});
    f.questions.scriptPaths({bad});
    triggerNow(action(f.w(), QStringLiteral("Importeruneliste1")));
    QCOMPARE(f.questions.asked().last().kind, QStringLiteral("message"));
    QVERIFY2(f.questions.asked().last().text.startsWith(QStringLiteral(
                 "Le fichier «\u00a0mauvais.csv\u00a0» n'a pas été importé.\nLigne 2")),
             qPrintable(f.questions.asked().last().text));
    QCOMPARE(f.table().occupiedCount(), 2);
}

void TestMainWindow::portMenuListsTheMachinesPorts_data()
{
    // What the machine has, and the menu's items after "Com1".."Com4".
    QTest::addColumn<QList<bloqueur::AvailablePort>>("ports");
    QTest::addColumn<QStringList>("items");
    // The caption is the port's name with its description, or with the manufacturer when there is
    // no description, or alone when there is neither. This adapter has both and must show "FT232R
    // USB UART" and not "FTDI".
    const bloqueur::AvailablePort usb{QStringLiteral("ttyUSB0"), QStringLiteral("/dev/ttyUSB0"),
                                      QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI")};
    const bloqueur::AvailablePort acm{QStringLiteral("ttyACM0"), QStringLiteral("/dev/ttyACM0"),
                                      QString(), QStringLiteral("Arduino")};
    const bloqueur::AvailablePort bare{QStringLiteral("ttyS7"), QStringLiteral("/dev/ttyS7"),
                                       QString(), QString()};
    const bloqueur::AvailablePort com2{QStringLiteral("ttyS1"), QStringLiteral("/dev/ttyS1"),
                                       QString(), QString()};
    QTest::newRow("none") << QList<bloqueur::AvailablePort>{} << QStringList{};
    QTest::newRow("one USB adapter")
        << QList<bloqueur::AvailablePort>{usb} << QStringList{"-", "ttyUSB0 — FT232R USB UART"};
    QTest::newRow("several, COM2's own left out")
        << QList<bloqueur::AvailablePort>{com2, usb, acm, bare}
        << QStringList{"-", "ttyUSB0 — FT232R USB UART", "ttyACM0 — Arduino", "ttyS7"};
}

void TestMainWindow::portMenuListsTheMachinesPorts()
{
    QFETCH(QList<bloqueur::AvailablePort>, ports);
    QFETCH(QStringList, items);
    WindowFixture f({}, quickTiming());
    qunsetenv("BLOQUEUR_COM2"); // COM2 is /dev/ttyS1
    // The machine's list is read again at every opening of the menu: the card's line (by
    // its own path, not COM1's) is there the second time, and a port that has gone the third.
    const bloqueur::AvailablePort card{QStringLiteral("carte"), f.sim->slavePath(),
                                       QStringLiteral("Carte"), QString()};
    const bloqueur::AvailablePort gone{
        QStringLiteral("ttyUSB9"), QStringLiteral("/nonexistent/ttyUSB9"), QString(), QString()};
    // Each call of the lister takes one list, so there is one for each of the three openings. The
    // card's port comes last in the second list. Its place after "Com4" is items.size(), or 1 when
    // the first list was empty, since the separator then appears together with it.
    QList<QList<bloqueur::AvailablePort>> lists{ports, ports + QList{card}, QList{gone}};
    f.w().setPortLister([&] { return lists.takeFirst(); });
    auto *menu = child<QMenu>(f.w(), QStringLiteral("Portcom1"));
    auto menuItems = [&] {
        menu->popup(QPoint(0, 0));
        QStringList seen;
        // The first four actions are the fixed ports; the rest is what the lister gave, with its
        // separator in front.
        for (QAction *a : menu->actions().mid(4))
            seen << (a->isSeparator() ? QStringLiteral("-") : a->text());
        menu->hide();
        QTest::qWait(10);
        return seen;
    };

    QCOMPARE(menuItems(), items);

    // Choosing a listed port does what choosing "Com1" does: open it, ask, load.
    QCOMPARE(menuItems().value(items.size() + (items.isEmpty() ? 1 : 0)),
             QStringLiteral("carte — Carte"));
    f.questions.script({true});
    menu->actions().last()->trigger();
    QTRY_COMPARE(f.count(QStringLiteral("yesno"), LoadQuestion), 1);
    QTRY_VERIFY(f.sim->receivedBytes() == "?UY" && !f.w().isBusy());
    QVERIFY(menu->actions().last()->isChecked());
    // The listed ports belong to the same exclusive choice as the fixed ones, so taking one
    // unchecks "Com1".
    QVERIFY(!action(f.w(), QStringLiteral("Com11"))->isChecked());

    // A port that went away between the listing and the click.
    QCOMPARE(menuItems(), QStringList({"-", "ttyUSB9"}));
    menu->actions().last()->trigger();
    QTRY_COMPARE(f.count(QStringLiteral("warning"), PortBusy), 1);
    QVERIFY(!f.w().link().isConnected());
}

void TestMainWindow::counterResetOnlyWhenKnown_data()
{
    // The save resets the card's counter when the user asked ("Remettre à zéro") or when the
    // load read the card's unset counter (65535, shown "0"); never for a "0" shown otherwise:
    // the calls the card blocked since would go unseen.
    QTest::addColumn<int>("cardCounter");
    QTest::addColumn<bool>("load");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<bool>("sendsO");
    QTest::newRow("no load, display 0 from the start") << 17 << false << false << false;
    // The display already reads "0", so pressing the button changes nothing and is not a request
    // to reset. The 17 calls on the card must survive the save.
    QTest::newRow("no load, reset pressed") << 17 << false << true << false;
    QTest::newRow("loaded 17, reset pressed") << 17 << true << true << true;
    QTest::newRow("loaded 17, kept") << 17 << true << false << false;
    QTest::newRow("loaded 0") << 0 << true << false << false;
    // The unset counter is displayed as "0" after the load, and the save then really writes a
    // zero, so the card ends up agreeing with the display.
    QTest::newRow("loaded unset") << 65535 << true << false << true;
}

void TestMainWindow::counterResetOnlyWhenKnown()
{
    QFETCH(int, cardCounter);
    QFETCH(bool, load);
    QFETCH(bool, reset);
    QFETCH(bool, sendsO);
    cardsim::Options options;
    options.initial.setNumber(1, "0123");
    options.initial.setNumber(2, "4567");
    options.initial.modeWord = 0x8001; // both modes: the save asks nothing
    options.initial.counter = quint32(cardCounter);
    WindowFixture f(options, quickTiming());
    f.connect();
    if (load)
        QVERIFY(f.load());
    else {
        occupy(f.table(), 1, QStringLiteral("0123"), SlotMode::Authorised);
        occupy(f.table(), 2, QStringLiteral("4567"), SlotMode::Blocked);
    }
    // Before a load the button has nothing to reset: the display reads "0" already.
    button(f.w(), QStringLiteral("raz"))->setEnabled(true);
    if (reset)
        button(f.w(), QStringLiteral("raz"))->click();
    f.table().markEdited();
    // The load, where there was one, left its own bytes in the trace. They are dropped so that
    // "GO" is searched for in the save alone.
    f.sim->clearTrace();

    QVERIFY(f.save());

    QVERIFY2(f.questions.asked().isEmpty(), qPrintable(f.asked()));
    const QByteArray sent = f.sim->receivedBytes();
    QCOMPARE(sent.contains("GO"), sendsO);
    // Beyond the bytes sent, the card's own counter is checked: zero when it was reset, otherwise
    // exactly the value it had before the save.
    QCOMPARE(f.sim->state().counter, sendsO ? 0u : quint32(cardCounter));
}

void TestMainWindow::progressReturnsToRest_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<cardsim::Faults>("faults");
    QTest::addColumn<bool>("complete");
    cardsim::Faults healthy;
    cardsim::Faults silentZ;
    silentZ.noEcho = "Z";
    cardsim::Faults hangUp;
    // This fault cuts the line from the card's side in the middle of the save, whereas the silent
    // ones leave the line open. The title at the end of the test differs accordingly.
    hangUp.hangUpAfter = cardsim::ByteMatch{byteOf(CardCommand::OpenNumber), 5};
    cardsim::Faults silentU;
    silentU.noEcho = "U";
    QTest::newRow("load") << false << healthy << true;
    QTest::newRow("load, no echo U") << false << silentU << false;
    QTest::newRow("save") << true << healthy << true;
    QTest::newRow("save, no echo Z") << true << silentZ << false;
    QTest::newRow("save, line lost") << true << hangUp << false;
}

void TestMainWindow::progressReturnsToRest()
{
    QFETCH(bool, save);
    QFETCH(cardsim::Faults, faults);
    QFETCH(bool, complete);
    cardsim::Options options;
    options.faults = faults;
    WindowFixture f(options, shortLimitTiming()); // silent rows run into a limit
    f.connect();
    occupy(f.table(), 1, QStringLiteral("0123"), SlotMode::Authorised);
    occupy(f.table(), 2, QStringLiteral("4567"), SlotMode::Blocked);
    f.table().markEdited();
    if (!save)
        f.questions.script({true}); // the unsaved edits go

    auto *bar = child<bloqueur::ProgressShape>(f.w(), QStringLiteral("Shape1"));
    int ends = 0;
    double last = 0;
    QStringList titles;
    // Connected after the window: each report sees what the window made of it.
    QObject::connect(&f.w().link(), &bloqueur::CardLink::progress, &f.w(),
                     [&](int sent, int total) {
                         ends += sent == total ? 1 : 0;
                         // Within one exchange the bar may stand still but not go back. Its return
                         // to rest comes outside these reports and is checked separately after the
                         // run.
                         QVERIFY(bar->fraction() >= last);
                         last = bar->fraction();
                         titles << f.w().windowTitle();
                     });
    QVERIFY(save ? f.save() : f.load());

    // An exchange that fails must not report its total as reached, or the user would see a full
    // bar for a save that did not happen.
    QCOMPARE(ends, complete ? 1 : 0);
    QVERIFY(!titles.isEmpty());
    const QString step = save ? QStringLiteral("enregistrement") : QStringLiteral("chargement");
    QVERIFY2(titles.first().startsWith(QStringLiteral("Bloqueur d'appels — COM1 — ") + step),
             qPrintable(titles.first()));
    QCOMPARE(titles.last().endsWith(QStringLiteral(" 100 %")), complete);
    QCOMPARE(bar->fraction(), 0.0);
    // At rest, the title names the port, or says the line went.
    QCOMPARE(f.w().windowTitle(), f.w().link().isConnected()
                                      ? QStringLiteral("Bloqueur d'appels — COM1")
                                      : QStringLiteral("Bloqueur d'appels — non connecté"));
}

void TestMainWindow::importThroughPreview_data()
{
    QTest::addColumn<bloqueur::ImportChoice>("choice");
    QTest::addColumn<QString>("fifth"); // slot 5 afterwards, "" when empty

    // A file made by Calc: the export opened, a number typed in a cell (0612345679, saved
    // as 612345679), saved in Windows-1252.
    QTest::newRow("imported, the correction accepted")
        << bloqueur::ImportChoice::Corrected << QStringLiteral("0612345679----");
    QTest::newRow("imported, the correction refused")
        << bloqueur::ImportChoice::AsWritten << QStringLiteral("612345679-----");
    QTest::newRow("cancelled: the table as it was") << bloqueur::ImportChoice::Cancel << QString();
}

void TestMainWindow::importThroughPreview()
{
    QFETCH(bloqueur::ImportChoice, choice);
    QFETCH(QString, fifth);

    WindowFixture f({}, quickTiming());
    f.connect();
    const QStringList exported{"0123456789", "00331234567890", "0612345678", "12345678901234"};
    for (int n = 1; n <= exported.size(); ++n)
        occupy(f.table(), n, exported.at(n - 1),
               n == 2 || n == 3 ? SlotMode::Blocked : SlotMode::Authorised);
    f.table().setAllowOthers(false);
    // Clears the flag before the import, so that no question about unsaved changes comes first and
    // isModified() afterwards speaks for the import alone.
    f.table().setModified(false);
    QSignalSpy edited(&f.table(), &bloqueur::NumberTable::edited);

    f.questions.scriptPaths({calcData(QStringLiteral("typed-calc-1252.csv"))});
    f.questions.scriptPreviews({choice});
    triggerNow(action(f.w(), QStringLiteral("Importeruneliste1")));

    // The preview showed the file's list and its one doubt, before anything changed.
    QCOMPARE(f.questions.asked().size(), 1);
    QCOMPARE(f.questions.asked().first().kind, QStringLiteral("openfile"));
    QCOMPARE(f.questions.previews().size(), 1);
    const auto &preview = f.questions.previews().first();
    QCOMPARE(preview.fileName, QStringLiteral("typed-calc-1252.csv"));
    QCOMPARE(preview.current.entries.size(), 4);
    // The four numbers already in the table and the one typed in the spreadsheet. The doubtful one
    // is the fifth, at index 4, and the plan holds it both as written and as corrected.
    QCOMPARE(preview.plan.numbers.size(), 5);
    const bloqueur::PlannedNumber &typed = preview.plan.numbers.at(4);
    QCOMPARE(typed.written, QStringLiteral("612345679"));
    QCOMPARE(typed.correction, QStringLiteral("0612345679"));
    QCOMPARE(typed.reason, QStringLiteral("le 0 initial a sans doute été perdu par le tableur"));

    // The first four numbers are the same in the table and in the file, so this holds for all
    // three answers. Slot 5 is what tells them apart.
    for (int n = 1; n <= exported.size(); ++n)
        QCOMPARE(f.table().slot(n).number, exported.at(n - 1).leftJustified(14, u'-'));
    QCOMPARE(f.table().slot(5).occupied, !fifth.isEmpty());
    if (!fifth.isEmpty()) {
        QCOMPARE(f.table().slot(5).number, fifth);
        QCOMPARE(f.table().slot(5).mode, SlotMode::Blocked);
    }
    QVERIFY(!f.table().allowOthers());
    QCOMPARE(f.table().isModified(), choice != bloqueur::ImportChoice::Cancel);
    // An accepted import is one edit, however many slots it fills. A cancelled one must give no
    // signal at all.
    QCOMPARE(edited.count(), choice != bloqueur::ImportChoice::Cancel ? 1 : 0);
    // The card is written only by a save.
    QVERIFY(f.sim->receivedBytes().isEmpty());
}

void TestMainWindow::listFolderAndExportNotice()
{
    WindowFixture f({}, quickTiming());
    occupy(f.table(), 1, QStringLiteral("0123456789"));
    occupy(f.table(), 2, QStringLiteral("0612345678"), SlotMode::Blocked);
    // Without unsaved changes the imports below ask nothing beforehand, so the list of questions
    // holds file dialogs alone.
    f.table().setModified(false);
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
    QTemporaryDir elsewhere;
    const QString path = elsewhere.filePath(QStringLiteral("ma liste.csv"));

    // Export: the documents first; then the folder of the export, for both dialogs.
    f.questions.scriptPaths({path, QString(), QString()});
    triggerNow(action(f.w(), QStringLiteral("Exporterlaliste1")));
    triggerNow(action(f.w(), QStringLiteral("Importeruneliste1")));
    triggerNow(action(f.w(), QStringLiteral("Exporterlaliste1")));
    // An import elsewhere moves it again.
    f.questions.scriptPaths({calcData(QStringLiteral("export.csv")), QString()});
    // The preview is cancelled, so nothing is imported, yet the folder is remembered all the same:
    // choosing the file is enough to move it.
    f.questions.scriptPreviews({bloqueur::ImportChoice::Cancel});
    triggerNow(action(f.w(), QStringLiteral("Importeruneliste1")));
    triggerNow(action(f.w(), QStringLiteral("Exporterlaliste1")));
    qputenv("HOME", oldHome);

    QStringList folders;
    for (const auto &a : f.questions.asked())
        folders << a.kind + u':' + a.text;
    // An export proposes a folder with the standard file name, and not the name used last, "ma
    // liste.csv"; an import gets the folder alone. The last entry shows the folder of the
    // cancelled import.
    QCOMPARE(folders, QStringList({"savefile:" + home.filePath("Documents/liste-bloqueur.csv"),
                                   "openfile:" + elsewhere.path(),
                                   "savefile:" + elsewhere.filePath("liste-bloqueur.csv"),
                                   "openfile:" + elsewhere.path(),
                                   "savefile:" + calcData(QStringLiteral("liste-bloqueur.csv"))}));

    // The export said where it went and how many numbers, with nothing to click.
    QCOMPARE(f.questions.notices(),
             QStringList{"2 numéros exportés dans «\u00a0ma liste.csv\u00a0»\n(dossier «\u00a0" +
                         elsewhere.path() + "\u00a0»)."});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("06 12 34 56 78;Bloqu"));
}

// Qt Test calls this after every test and every row, whether it passed or failed. Names are stored
// on disk and outlive the window, so those given in one row would otherwise show up beside the
// numbers of the next. The whole folder goes, not just one file.
void TestMainWindow::cleanup()
{
    // Each test starts without names.
    QDir(bloqueur::NameBook::standardFolder()).removeRecursively();
}

void TestMainWindow::namesBesideNumbers_data()
{
    QTest::addColumn<QString>("number"); // named
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown"); // beside slot 3; empty: no column

    QTest::newRow("no name") << QStringLiteral("0612345678") << QString() << QString();
    // The name is kept for a number that no slot holds. Nothing on the window can show it, so the
    // column must not appear.
    QTest::newRow("a number not in the table")
        << QStringLiteral("0699") << QStringLiteral("Bob") << QString();
    QTest::newRow("a number of the table")
        << QStringLiteral("0612345678") << QStringLiteral("Mamie Jeanne")
        << QStringLiteral("Mamie Jeanne");
    QTest::newRow("as typed, never markup")
        << QStringLiteral("0612345678") << QStringLiteral("<b>Léa</b> ; \"Lulu\"")
        << QStringLiteral("<b>Léa</b> ; \"Lulu\"");
}

// Beside its number, without opening anything; without a name the window is as drawn.
void TestMainWindow::namesBesideNumbers()
{
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    ScriptedQuestions q;
    MainWindow w(&q);
    occupy(w.table(), 2, QStringLiteral("0611"));
    occupy(w.table(), 3, QStringLiteral("0612345678"));
    w.controller().setNameOfNumber(number, name);

    const bool column = !shown.isEmpty();
    // The column of names adds 150 pixels: the left panel grows from 178 to 328, the right one
    // moves from 200 to 350 and the window widens from 392 to 542. The heights do not change.
    const int extra = column ? 150 : 0;
    // The window is not shown in this test, so isVisible() would be false for everything.
    // isVisibleTo() asks instead whether the control would appear if the window did.
    QCOMPARE(child<QWidget>(w, QStringLiteral("StaticTextNom"))->isVisibleTo(&w), column);
    QCOMPARE(child<QWidget>(w, QStringLiteral("Panel2"))->geometry(),
             QRect(12, 8, 178 + extra, 353));
    QCOMPARE(child<QWidget>(w, QStringLiteral("Panel4"))->geometry(),
             QRect(200 + extra, 8, 178, 353));
    QCOMPARE(w.centralWidget()->size(), QSize(392 + extra, 376));
    QCOMPARE(w.size().width(), w.centralWidget()->width());
    for (int n = 1; n <= 15; ++n) {
        auto *label = child<QLabel>(w, QStringLiteral("Nom%1").arg(n));
        QCOMPARE(label->isVisibleTo(&w), column);
        QCOMPARE(label->text(), n == 3 ? shown : QString());
        QCOMPARE(label->y(), button(w, QStringLiteral("Nfil%1").arg(n))->y());
    }
    if (column) {
        QCOMPARE(child<QLabel>(w, QStringLiteral("StaticTextNom"))->text(), QStringLiteral("NOM"));
        // A QLabel guesses by default whether its text is rich text. Plain text makes a name such
        // as "<b>Léa</b>" appear with its brackets, as it was typed.
        QCOMPARE(child<QLabel>(w, QStringLiteral("Nom3"))->textFormat(), Qt::PlainText);
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(button(w, QStringLiteral("Nfil3")))
                 ->text(QAccessible::Name),
             shown.isEmpty() ? QStringLiteral("Numéro 3 : 0612345678")
                             : QStringLiteral("Numéro 3 : 0612345678, ") + shown);
    // A name is no edit of the card.
    QVERIFY(!w.table().isModified());
    // Names are kept on the computer and not on the card, so giving one must not offer a save.
    QVERIFY(!button(w, QStringLiteral("enregistrer"))->isEnabled());

    // The number gone, its name goes from the window; the window is as drawn again.
    w.table().deleteNumber(3);
    QVERIFY(!child<QWidget>(w, QStringLiteral("StaticTextNom"))->isVisibleTo(&w));
    QCOMPARE(w.centralWidget()->size(), QSize(392, 376));
    QCOMPARE(child<QWidget>(w, QStringLiteral("Panel4"))->geometry(), QRect(200, 8, 178, 353));
}

// Named in the editor, the name follows its number through a load of the card and into
// the next run.
void TestMainWindow::nameThroughTheEditorStays()
{
    cardsim::Options options;
    options.initial.setNumber(1, "0123456789");
    options.initial.setNumber(2, "0612345678");
    WindowFixture f(options, quickTiming());
    f.connect();
    QVERIFY(f.load());
    auto nameBeside = [&f](int n) {
        return child<QLabel>(f.w(), QStringLiteral("Nom%1").arg(n))->text();
    };

    bool typed = false;
    QTimer::singleShot(50, f.w().editor(), [&] {
        auto *field = child<QLineEdit>(*f.w().editor(), QStringLiteral("nom"));
        field->setFocus(Qt::TabFocusReason);
        // The name ends in a digit on purpose: typed in this field it must stay part of the name
        // and not be taken for a digit of the number.
        QTest::keyClicks(field, QStringLiteral("Mamie Jeanne 2"));
        QTest::keyClick(field, Qt::Key_Return);
        typed = true;
    });
    QTest::mouseClick(button(f.w(), QStringLiteral("Nfil2")), Qt::LeftButton);
    runQueuedCommands();
    QVERIFY(typed);
    QVERIFY(!f.w().editor()->isVisible());
    QCOMPARE(nameBeside(2), QStringLiteral("Mamie Jeanne 2"));
    QCOMPARE(nameBeside(1), QString());
    QVERIFY(!f.table().isModified());
    QVERIFY2(f.questions.asked().isEmpty(), qPrintable(f.asked()));

    // The card lists the number first now, another one in its old place.
    cardsim::CardState state = f.sim->state();
    // The named number moves from slot 2 to slot 1 and a stranger takes its old place. The name
    // must go with the number; one tied to the slot would now stand beside "0799".
    state.setNumber(1, "0612345678");
    state.setNumber(2, "0799");
    f.sim->setState(state);
    QVERIFY(f.load());
    QCOMPARE(nameBeside(1), QStringLiteral("Mamie Jeanne 2"));
    QCOMPARE(nameBeside(2), QString());

    // The next run reads it from the user's data folder.
    f.window.reset();
    // The old window is destroyed on the line before. An assignment alone would build the new one
    // first, and for a moment two windows would share the questions and the folder of names.
    f.window = std::make_unique<MainWindow>(&f.questions, quickTiming());
    QCOMPARE(nameBeside(1), QString()); // nothing shown before a load
    f.connect();
    QVERIFY(f.load());
    QCOMPARE(nameBeside(1), QStringLiteral("Mamie Jeanne 2"));
    QVERIFY(child<QWidget>(f.w(), QStringLiteral("StaticTextNom"))->isVisibleTo(&f.w()));
    QVERIFY2(f.questions.asked().isEmpty(), qPrintable(f.asked()));
    QFile file(bloqueur::NameBook::standardFolder() + QStringLiteral("/noms.csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file holds the bare number, without the filling dashes, then the name in quotes. This is
    // read from the disk, so it also proves that the name was stored and not merely kept in
    // memory.
    QVERIFY(file.readAll().contains("0612345678;\"Mamie Jeanne 2\""));
}

// Provides main() with a QApplication and runs the class. The generated file included after it is
// needed because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
