// The program's rules without a window: the controller against a simulated card, the
// user's answers scripted.
#include "cardcommand.h"
#include "cardcontroller.h"
#include "cardlink.h"
#include "cardsim.h"
#include "quicktiming.h"
#include "scriptedquestions.h"
#include "tablelayout.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace bloqueur;
using tablelayout::Layout;
using tablelayout::padded;

namespace {

// Everything of the table the user can see or save, in one comparable text.
QString snapshot(const NumberTable &table)
{
    QStringList parts;
    // Free slots are listed too, with their number text and mode, so a change to a slot that holds
    // nothing still shows in the comparison.
    for (int n = 1; n <= SlotCount; ++n) {
        const NumberSlot &s = table.slot(n);
        parts << QStringLiteral("%1:%2:%3")
                     .arg(s.number, modeCaption(s.mode),
                          s.occupied ? QStringLiteral("o") : QString());
    }
    parts << QStringLiteral("others=%1").arg(table.allowOthers());
    parts << QStringLiteral("counter=%1").arg(table.blockedCount());
    parts << QStringLiteral("modified=%1").arg(table.isModified());
    return parts.join(QLatin1Char(' '));
}

// A simulated card, a controller that reaches it as COM1 and the scripted user. The card is
// started first because its device path has to be in the environment by the time the controller is
// built. Nothing is connected yet: a test calls connect() when it wants the link, and run() for
// exchanges.
struct ControllerFixture {
    explicit ControllerFixture(cardsim::Options options = {},
                               const bloqueur::Timing &timing = quickTiming())
    {
        sim = startCard(std::move(options), QStringLiteral("carte"));
        qputenv("BLOQUEUR_COM1", sim->devicePath().toLocal8Bit());
        controller = std::make_unique<CardController>(questions, timing);
    }

    // Starts a card whose link lies in the fixture's directory. A second card in the same test
    // needs another name, as both links share that directory. The caller owns the simulator, and
    // the card is gone once it is destroyed.
    std::unique_ptr<cardsim::CardSimulator> startCard(cardsim::Options options, const QString &name)
    {
        options.linkPath = dir.filePath(name);
        auto card = std::make_unique<cardsim::CardSimulator>(options);
        card->start();
        return card;
    }

    CardController &c() { return *controller; }
    NumberTable &table() { return controller->table(); }

    // "Reconnecter": the port opens without the load question.
    bool connect()
    {
        // Opening ends in the event loop, so the state is polled; false means that the port did
        // not open within five seconds.
        controller->reconnectCard();
        return QTest::qWaitFor([this] { return controller->isConnected(); }, 5000);
    }
    // Runs a command that may start an exchange, then the event loop until it is over.
    bool run(const std::function<void()> &command)
    {
        // Returns at once when the command started nothing or was refused, since the controller is
        // then not busy. False means an exchange still running after 30 seconds, so a test should
        // check the outcome separately.
        command();
        return QTest::qWaitFor([this] { return !controller->isBusy(); }, 30000);
    }

    // Members are destroyed from last to first: the controller lets go of the card and of the
    // questions while both still exist, and the directory outlives the simulator's link in it.
    QTemporaryDir dir;
    std::unique_ptr<cardsim::CardSimulator> sim;
    ScriptedQuestions questions;
    std::unique_ptr<CardController> controller; // last: goes first
};

cardsim::CardState threeNumbers(quint32 counter)
{
    cardsim::CardState card;
    card.setNumber(1, "0123456789");
    card.setNumber(2, "0612345678");
    card.setNumber(3, "0498765432");
    card.modeWord = 0x8005; // 1 and 3 authorised, 2 blocked, others allowed
    card.counter = counter;
    return card;
}

// Slots 1..15 holding 101..115, odd ones Authorised, even ones Blocked.
Layout fullLayout()
{
    Layout layout;
    // The suffix is the mode: 1 gives "101a", Authorised, 2 gives "102b", Blocked, and 15 gives
    // "115a".
    for (int n = 1; n <= SlotCount; ++n)
        layout << QStringLiteral("%1%2").arg(100 + n).arg(QChar(n % 2 ? u'a' : u'b'));
    return layout;
}

QStringList askedKinds(const ScriptedQuestions &questions)
{
    QStringList kinds;
    // Kinds in the order asked, beeps included, so that a test can compare the whole sequence.
    // Notices and import previews are recorded elsewhere and do not appear here.
    for (const auto &asked : questions.asked())
        kinds << asked.kind;
    return kinds;
}

} // namespace

// The rules of the commands: when they are allowed, what they do to the table, and what the user
// is told. Qt Test calls a slot ending in _data before its namesake, which then runs once per row.
// The tests build their own controller, so no table state passes from one row to the next.
class TestController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commandsFollowTheState();
    void editRules_data();
    void editRules();
    void unfinishedLoadChangesNothing_data();
    void unfinishedLoadChangesNothing();
    void counterResetRequest_data();
    void counterResetRequest();
    void portWithoutRights();
    void cardLostWhileIdle();
};

void TestController::commandsFollowTheState()
{
    cardsim::Options options;
    options.initial = threeNumbers(12);
    options.replyDelayMs = 300; // a load long enough to look at
    ControllerFixture f(options);
    CardController &c = f.c();
    // The start: nothing to save, room to add, the drawn counter button usable.
    QVERIFY(!c.canSave() && c.canAdd() && c.canResetCounter() && c.canEditTable());

    QVERIFY(f.connect());
    // Created after the connection, so that only the signals of the load are counted.
    QSignalSpy changes(&c, &CardController::stateChanged);
    c.loadFromCard();
    QVERIFY(c.isBusy());
    // No event loop has run since loadFromCard(): the busy state and its announcement must both
    // come from within the call, or a click could slip in before the commands are disabled.
    QVERIFY(!changes.isEmpty());
    QVERIFY(!c.canSave() && !c.canAdd() && !c.canEditTable());
    QVERIFY(c.canResetCounter()); // the window opens with the button enabled
    // Nothing edits the table or moves the link while the card is read.
    QCOMPARE(c.addNumber(padded(QStringLiteral("0999"))), EditOutcome::Refused);
    // Refused without a word: the name and the link state stay those of the load in progress.
    c.choosePort(QStringLiteral("COM2"));
    QCOMPARE(c.portName(), QStringLiteral("COM1"));
    QCOMPARE(c.linkState(), LinkState::Loading);
    QVERIFY(QTest::qWaitFor([&] { return !c.isBusy(); }, 10000));
    // The load brought the card's counter over, and a load is no edit, so there is still nothing
    // to save.
    QCOMPARE(f.table().blockedCount(), QStringLiteral("12"));
    QVERIFY(!c.canSave() && c.canAdd() && c.canResetCounter());

    // Pressing the button is an edit waiting for a save, and it disables itself until then.
    c.resetCounter();
    QVERIFY(c.canSave() && !c.canResetCounter());
    // The card's three numbers and these twelve make fifteen. They go straight into the table,
    // past the controller's commands, so canAdd() has to follow the table itself.
    for (int n = 4; n <= SlotCount; ++n) {
        // Distinct texts, "04" to "015", padded to the fourteen positions that a slot holds.
        f.table().setNumber(n, QStringLiteral("0%1").arg(n).leftJustified(NumberLength, '-'));
        f.table().setOccupied(n, true);
    }
    QVERIFY(!c.canAdd());
}

// fault names what goes wrong during the load; modified is the table's state before it, which has
// to survive in both cases.
void TestController::unfinishedLoadChangesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("modified");
    QTest::newRow("no echo of ?") << "noEcho?" << false;
    QTest::newRow("no echo of U, with edits") << "noEchoU" << true;
    QTest::newRow("mode word no number") << "modeText" << false;
    QTest::newRow("line lost at the counter") << "hangUpY" << true;
    QTest::newRow("closed during the load") << "close" << true;
}

// Fills the table by hand with something unlike the card, lets a load fail at a chosen point and
// compares the whole table. This holds the load to applying nothing until it has read everything:
// a number or mode stored on the way would show up here.
void TestController::unfinishedLoadChangesNothing()
{
    QFETCH(QString, fault);
    QFETCH(bool, modified);
    // A card other than the table: anything it gave would show.
    cardsim::Options options;
    options.initial = threeNumbers(0);
    // No bit set: all slots Blocked and other numbers refused. The table below allows others and
    // has slot 3 Authorised, so a mode word applied too early could not go unnoticed.
    options.initial.modeWord = 0;
    // A row sets one fault at most. The last branch, for "close", leaves the card healthy but
    // slow, so that the close request lands in the middle of the load.
    if (fault == QLatin1String("noEcho?"))
        options.faults.noEcho = "?";
    else if (fault == QLatin1String("noEchoU"))
        options.faults.noEcho = "U";
    else if (fault == QLatin1String("modeText"))
        options.faults.modeText = QByteArray("12a");
    else if (fault == QLatin1String("hangUpY"))
        options.faults.hangUpForAnswer = "Y";
    else
        options.replyDelayMs = 300;
    ControllerFixture f(options, shortLimitTiming()); // the silent card's limit runs out
    QVERIFY(f.connect());

    NumberTable &t = f.table();
    t.setNumber(1, QStringLiteral("0555").leftJustified(NumberLength, '-'));
    t.setOccupied(1, true);
    t.setMode(1, SlotMode::Blocked);
    // Slot 2 stays free between two held ones, so a load that closed the gap or rewrote the slots
    // in order would be seen too.
    t.setNumber(3, QStringLiteral("0777").leftJustified(NumberLength, '-'));
    t.setOccupied(3, true);
    t.setAllowOthers(true);
    t.setBlockedCount(QStringLiteral("8"));
    // Set last, because the setters above may mark the table as edited.
    t.setModified(modified);
    const QString before = snapshot(t);

    // If no question comes, the answer simply stays in the script.
    f.questions.script({true}); // the edits may go
    QVERIFY(f.run([&] {
        f.c().loadFromCard();
        if (fault == QLatin1String("close")) {
            // Once the card has received the request for the mode word, the load is certainly
            // under way; closing earlier might come before it had read anything.
            QVERIFY(QTest::qWaitFor([&] { return f.sim->receivedBytes().contains(byteOf(CardCommand::ReadModeWord)); }, 5000));
            // A close is not granted while the exchange runs. The QVERIFYs in this lambda leave
            // only the lambda when they fail; run() then still waits for the load to end.
            QVERIFY(!f.c().requestClose());
        }
    }));

    // The snapshot includes Modified, so a failed load may neither mark a clean table nor clear
    // the mark of an edited one.
    QCOMPARE(snapshot(t), before);
    QCOMPARE(f.c().canSave(), modified);
}

void TestController::editRules_data()
{
    // What the number editor asks for, and what the table holds afterwards. A refused edit
    // changes nothing, Modified included; every edit done marks the table.
    QTest::addColumn<Layout>("before");
    // A layout entry is a slot's digits followed by its mode, a or b; a letter alone is a free
    // slot that shows that mode.
    QTest::addColumn<bool>("allowOthers");
    QTest::addColumn<QString>("command"); // "add", "change" or "delete"
    QTest::addColumn<int>("slot");        // of a change or a delete
    QTest::addColumn<QString>("digits");  // the number shown; none: the empty display
    QTest::addColumn<EditOutcome>("outcome");
    QTest::addColumn<Layout>("after");
    QTest::addColumn<QStringList>("asked");

    const QStringList none;
    const QStringList beep{QStringLiteral("beep")};
    // The beep comes before the box, and the order counts, since the lists are compared whole.
    const QStringList duplicate{QStringLiteral("beep"), QStringLiteral("error")};
    const Layout three{QStringLiteral("101a"), QStringLiteral("102b"), QStringLiteral("103a")};
    const Layout four = three + Layout{QStringLiteral("104b")};
    // A load can leave a gap: slot 3 free, slots 4 and 5 held.
    const Layout gap{QStringLiteral("101a"), QStringLiteral("102b"), QStringLiteral("b"),
                     QStringLiteral("104b"), QStringLiteral("105b")};
    const Layout full = fullLayout();
    Layout fourteen = full;
    fourteen.last() = QStringLiteral("b"); // slot 15 free, its button showing "Bloqué"
    // Index 4 is slot 5: what remains is 101 to 104, then 106 to 115 one slot lower, each with its
    // mode.
    Layout fullLessFifth = full;
    fullLessFifth.removeAt(4);

    // clang-format off
    //                                                  before  others  command   slot  digits           outcome                 after
    QTest::newRow("add an existing number")          << three << true << "add"    << 0 << "102"  << EditOutcome::Duplicate << three << duplicate;
    // A slot's own number counts as existing: confirming the editor without a change is refused
    // like any duplicate.
    QTest::newRow("change unchanged")                << three << true << "change" << 3 << "103"  << EditOutcome::Duplicate << three << duplicate;
    QTest::newRow("change into another slot's")      << three << true << "change" << 1 << "102"  << EditOutcome::Duplicate << three << duplicate;
    QTest::newRow("change")                          << Layout{"101a", "102b"} << true << "change" << 2 << "1056" << EditOutcome::Done << Layout{"101a", "1056b"} << none;
    // Erasing all digits deletes the number: 103 and 104 move down one slot and take their modes
    // with them.
    QTest::newRow("erase all, middle slot")          << four  << true << "change" << 2 << ""     << EditOutcome::Done << Layout{"101a", "103a", "104b"} << none;
    QTest::newRow("erase all, last slot")            << four  << true << "change" << 4 << ""     << EditOutcome::Done << three << none;
    // Deleting closes only the gap it makes. Slot 3 stays free, though its mode is expected to go
    // from Blocked to Authorised.
    QTest::newRow("erase all after a gap, last")     << gap   << true << "change" << 5 << ""     << EditOutcome::Done << Layout{"101a", "102b", "a", "104b"} << none;
    QTest::newRow("erase all after a gap, middle")   << gap   << true << "change" << 4 << ""     << EditOutcome::Done << Layout{"101a", "102b", "a", "105b"} << none;
    QTest::newRow("change a free slot")              << gap   << true << "change" << 3 << "106"  << EditOutcome::Refused << gap << beep;
    QTest::newRow("add after the others")            << Layout{"101a", "102a", "b"} << true << "add" << 0 << "33" << EditOutcome::Done << Layout{"101a", "102a", "33b"} << none;
    // A new number is the exception to the rule for the others: Blocked when other numbers are
    // allowed, Authorised when they are not.
    QTest::newRow("add, others allowed")             << Layout{"a"} << true  << "add" << 0 << "0612" << EditOutcome::Done << Layout{"0612b"} << none;
    QTest::newRow("add, others blocked")             << Layout{"b"} << false << "add" << 0 << "0612" << EditOutcome::Done << Layout{"0612a"} << none;
    // An empty number takes no slot, yet the edit counts as done and marks the table.
    QTest::newRow("add the empty number")            << Layout{"101a"} << true << "add" << 0 << "" << EditOutcome::Done << Layout{"101a"} << none;
    QTest::newRow("add the fifteenth")               << fourteen << true << "add" << 0 << "0612" << EditOutcome::Done << fourteen.mid(0, 14) + Layout{"0612b"} << none;
    QTest::newRow("full table, new number")          << full  << true << "add"    << 0 << "4321" << EditOutcome::NoRoom    << full << beep;
    // The search for duplicates comes before the check for room: 115 in a full table is reported
    // as existing, not as one number too many.
    QTest::newRow("full table, existing number")     << full  << true << "add"    << 0 << "115"  << EditOutcome::Duplicate << full << duplicate;
    // It needs no slot, so a full table does not refuse it.
    QTest::newRow("full table, empty number")        << full  << true << "add"    << 0 << ""     << EditOutcome::Done      << full << none;
    // The search does not stop at the first free slot, or 105 would be stored twice.
    QTest::newRow("gap, a number held above it")     << gap   << true << "add"    << 0 << "105"  << EditOutcome::Duplicate << gap << duplicate;
    // The lowest free slot is taken, here 3, not the one after the last number.
    QTest::newRow("gap, a new number fills it")      << gap   << true << "add"    << 0 << "106"  << EditOutcome::Done << Layout{"101a", "102b", "106b", "104b", "105b"} << none;
    QTest::newRow("delete from a full table")        << full  << true << "delete" << 5 << ""     << EditOutcome::Done << fullLessFifth << none;
    QTest::newRow("delete the last of a full table") << full  << true << "delete" << 15 << ""    << EditOutcome::Done << full.mid(0, 14) << none;
    QTest::newRow("delete a free slot")              << three << true << "delete" << 4 << ""     << EditOutcome::Refused << three << beep;
    // clang-format on
}

// Runs one command on a prepared table, with no card connected: editing needs none. The outcome,
// the slots, the questions and the edited mark are checked together, so that a refusal cannot
// leave a trace.
void TestController::editRules()
{
    QFETCH(Layout, before);
    QFETCH(bool, allowOthers);
    QFETCH(QString, command);
    QFETCH(int, slot);
    QFETCH(QString, digits);
    QFETCH(EditOutcome, outcome);
    QFETCH(Layout, after);
    QFETCH(QStringList, asked);

    ScriptedQuestions questions;
    CardController c(questions, quickTiming());
    NumberTable &t = c.table();
    tablelayout::fill(t, before);
    t.setAllowOthers(allowOthers);
    // After the preparation, which may itself have marked the table; the spy below starts after it
    // for the same reason.
    t.setModified(false);
    QSignalSpy edits(&t, &NumberTable::edited);

    const NumberText number = padded(digits);
    EditOutcome got = EditOutcome::Refused;
    if (command == QLatin1String("add"))
        got = c.addNumber(number);
    else if (command == QLatin1String("change"))
        got = c.changeNumber(slot, number);
    else
        got = c.deleteNumber(slot);

    QCOMPARE(got, outcome);
    QCOMPARE(tablelayout::layoutOf(t, true), after);
    QCOMPARE(askedKinds(questions), asked);
    if (asked.contains(QStringLiteral("error"))) {
        QCOMPARE(questions.asked().last().title, QStringLiteral("Erreur"));
        QCOMPARE(questions.asked().last().text, QStringLiteral("Ce numéro existe déjà !!"));
    }
    // Modified, the save command and the edited() signal go together. The signal has to come at
    // least once; how often is left open.
    const bool done = outcome == EditOutcome::Done;
    QCOMPARE(t.isModified(), done);
    QCOMPARE(c.canSave(), done);
    QCOMPARE(!edits.isEmpty(), done);
    // The add command follows the room left.
    QCOMPARE(c.canAdd(), t.occupiedCount() < SlotCount);
}

void TestController::counterResetRequest_data()
{
    // "Remettre à zéro" stands until a save carries it to the card, whatever befalls the
    // connection meanwhile; a save sends "O" for it, or for the unset counter (65535) the
    // last load read, and for nothing else: a "0" the display shows keeps no calls unseen.
    QTest::addColumn<quint32>("cardCounter"); // the first card's, at the start
    // Run in order: load; reset; save (each save edits a mode first, so that it asks
    // nothing); port (another card on COM2, counting 42, not loaded); reconnect (the card
    // counted 42 meanwhile); failedLoad (the card does not answer "U"); calls (the card blocks
    // 3 more); badCheck (a save whose "O" the card echoes but ignores).
    QTest::addColumn<QString>("steps");
    // Whether the last save sent the reset; earlier saves of the same row are not compared.
    QTest::addColumn<bool>("sentO"); // by the last save
    QTest::addColumn<quint32>("counterAfter");

    // The table shows the first card's 0, but nobody asked for a reset: the second card must keep
    // its 42.
    QTest::newRow("another port") << 0u << "load port save" << false << 42u;
    QTest::newRow("another port, reset pressed") << 9u << "load port reset save" << true << 0u;
    QTest::newRow("reconnected") << 0u << "load reconnect save" << false << 42u;
    QTest::newRow("loaded 0") << 0u << "load save" << false << 0u;
    QTest::newRow("loaded unset") << 65535u << "load save" << true << 0u;
    // The first save resets the unset counter and so settles the request. Three calls later the
    // second save must send nothing, which leaves 3 on the card.
    QTest::newRow("loaded unset, saved, calls, saved")
        << 65535u << "load save calls save" << false << 3u;
    QTest::newRow("loaded unset, reconnected") << 65535u << "load reconnect save" << false << 42u;
    QTest::newRow("reset, reconnected") << 9u << "load reset reconnect save" << true << 0u;
    QTest::newRow("reset, another port") << 9u << "load reset port save" << true << 0u;
    QTest::newRow("reset, failed load") << 9u << "load reset failedLoad save" << true << 0u;
    // The card echoed the reset without obeying, so the request must outlive that save and go out
    // again with the next one.
    QTest::newRow("reset, check finds it ignored")
        << 9u << "load reset badCheck save" << true << 0u;
    QTest::newRow("reset, saved, calls, saved")
        << 9u << "load reset save calls save" << false << 3u;
}

// Plays the steps of a row one after the other, then looks at the last save and at the counter of
// the card in use at the end.
void TestController::counterResetRequest()
{
    QFETCH(quint32, cardCounter);
    QFETCH(QString, steps);
    QFETCH(bool, sentO);
    QFETCH(quint32, counterAfter);
    cardsim::Options options;
    options.initial = threeNumbers(cardCounter);
    ControllerFixture f(options);
    CardController &c = f.c();
    QVERIFY(f.connect());

    // The card that the controller talks to now; the step "port" makes it point to the second one,
    // which other owns.
    cardsim::CardSimulator *card = f.sim.get();
    std::unique_ptr<cardsim::CardSimulator> other;
    bool lastSentO = false;
    auto save = [&] {
        c.toggleMode(1); // modes mixed: no confirmation to answer
        // Only the bytes of this save may count, not those of an earlier load or save.
        card->clearTrace();
        QVERIFY(f.run([&] { c.saveToCard(); }));
        lastSentO = card->receivedBytes().contains(byteOf(CardCommand::ResetCounter));
    };
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        const qsizetype askedBefore = f.questions.asked().size();
        if (step == QLatin1String("load")) {
            QVERIFY(f.run([&] { c.loadFromCard(); }));
        } else if (step == QLatin1String("reset")) {
            QVERIFY(c.canResetCounter());
            c.resetCounter();
            QCOMPARE(f.table().blockedCount(), QStringLiteral("0"));
        } else if (step == QLatin1String("save")) {
            save();
            // On failure the last box shown tells why the save did not go through.
            QVERIFY2(!f.table().isModified(),
                     qPrintable(f.questions.asked().isEmpty() ? QString()
                                                              : f.questions.asked().last().text));
        } else if (step == QLatin1String("port")) {
            cardsim::Options second;
            second.initial = threeNumbers(42);
            other = f.startCard(second, QStringLiteral("autre"));
            qputenv("BLOQUEUR_COM2", other->devicePath().toLocal8Bit());
            card = other.get();
            f.questions.script({false}); // no load from the new card
            c.choosePort(QStringLiteral("COM2"));
            // The question about loading comes once the new port is open; answering no leaves the
            // table with the first card's content.
            QTRY_VERIFY(f.questions.asked().size() > askedBefore);
            QVERIFY(c.isConnected());
        } else if (step == QLatin1String("reconnect")) {
            // Calls blocked while the card was away.
            cardsim::CardState state = card->state();
            // Only the card knows of the 42: the table is not reloaded on reconnecting and goes on
            // showing the old value.
            state.counter = 42;
            card->setState(state);
            c.disconnectCard();
            QVERIFY(!c.isConnected());
            QVERIFY(f.connect());
        } else if (step == QLatin1String("failedLoad")) {
            cardsim::Faults silentU;
            silentU.noEcho = "U";
            card->setFaults(silentU);
            f.questions.script({true}); // the edits may go
            QVERIFY(f.run([&] { c.loadFromCard(); }));
            QCOMPARE(f.questions.asked().last().kind, QStringLiteral("warning"));
            // The card is healthy again, so the save that follows tests the request and not the
            // fault.
            card->setFaults({});
        } else if (step == QLatin1String("calls")) {
            cardsim::CardState state = card->state();
            // Taken from the current state, so that what the last save stored stays and only the
            // counter moves.
            state.counter += 3;
            card->setState(state);
        } else if (step == QLatin1String("badCheck")) {
            cardsim::Faults ignored;
            ignored.ignoreReset = true;
            card->setFaults(ignored);
            save();
            // The reset did go out; it is the check after the save that finds the counter
            // unchanged, warns and leaves the table modified.
            QVERIFY(lastSentO);
            QVERIFY(f.table().isModified());
            QCOMPARE(f.questions.asked().last().kind, QStringLiteral("warning"));
            card->setFaults({});
        } else {
            QFAIL(qPrintable(step));
        }
        // A check that fails inside save() or another lambda returns from that lambda only;
        // without this the remaining steps would run on a broken state.
        if (QTest::currentTestFailed())
            return;
    }

    QCOMPARE(lastSentO, sentO);
    QCOMPARE(card->state().counter, counterAfter);
}

void TestController::portWithoutRights()
{
    // Access rights do not hold root back, so the port would open and the message under test would
    // never come.
    if (::geteuid() == 0)
        QSKIP("root opens every device: ctest runs this row as an ordinary user "
              "(tst_controller_rights)");
    // A serial device that is there, which this user may not open: a terminal of this
    // user's own, its rights taken away.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    // Runs on every way out, failed checks included. The master has to stay open until the end,
    // because the terminal exists only as long as it does.
    const auto closeMaster = qScopeGuard([master] { ::close(master); });
    // The terminal is granted and unlocked first, so that its rights are the only obstacle left.
    // The chmod below has to follow, because grantpt() sets the rights itself.
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const QString device = QString::fromLocal8Bit(::ptsname(master));
    QVERIFY(::chmod(::ptsname(master), 0) == 0);
    qputenv("BLOQUEUR_COM3", QFile::encodeName(device));

    ScriptedQuestions q;
    CardController c(q, quickTiming());
    c.choosePort(QStringLiteral("COM3"));
    QTRY_COMPARE(q.asked().size(), 1);
    QCOMPARE(q.asked().at(0).kind, QStringLiteral("warning"));
    const QStringList lines = q.asked().at(0).text.split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("Port occupé ou inexistant"));
    // value() gives an empty text for a missing line, so a message that is too short fails the
    // comparison instead of reading past the end.
    QCOMPARE(lines.value(1),
             QStringLiteral("Vous n'avez pas le droit d'ouvrir COM3 (%1) : ajoutez votre compte "
                            "au groupe « dialout » (sudo adduser $USER dialout), puis fermez la "
                            "session et ouvrez-la à nouveau.")
                 .arg(device));
    QVERIFY(!c.isConnected());
}

void TestController::cardLostWhileIdle()
{
    // Unplugged while nothing runs: noticed as the port says so, told once; a disconnection
    // asked for says nothing.
    ControllerFixture f;
    CardController &c = f.c();
    QVERIFY(f.connect());
    c.disconnectCard();
    QVERIFY(!c.isConnected());
    QVERIFY(f.connect());
    // Leaves time for a late message about the requested disconnection before checking that there
    // is none.
    QTest::qWait(100);
    QVERIFY(f.questions.asked().isEmpty());

    QElapsedTimer clock;
    clock.start();
    // Stopping the simulator plays the unplugging; no command is running that could notice it.
    f.sim->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!c.isConnected(), 2000);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE(f.questions.asked().size(), 1);
    QCOMPARE(f.questions.asked().at(0).kind, QStringLiteral("warning"));
    QCOMPARE(f.questions.asked().at(0).text,
             QStringLiteral("La liaison avec la carte est coupée\n"
                            "Rebranchez la carte, puis choisissez Gestion carte › Reconnecter."));
    // A second message for the same loss would arrive within this pause.
    QTest::qWait(200);
    QCOMPARE(f.questions.asked().size(), 1);
}

// An event loop without a display is enough, as the boxes are answered from the script.
QTEST_GUILESS_MAIN(TestController)
#include "tst_controller.moc"
