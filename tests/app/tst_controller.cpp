// The program's rules without a window: the controller against a simulated card, the
// user's answers scripted.
#include "cardcontroller.h"
#include "cardlink.h"
#include "cardsim.h"
#include "quicktiming.h"
#include "scriptedquestions.h"
#include "userfolders.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <unistd.h>

using namespace bloqueur;

namespace {

// Everything of the table the user can see or save, in one comparable text.
QString snapshot(const NumberTable &table)
{
    QStringList parts;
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

struct ControllerFixture {
    explicit ControllerFixture(cardsim::Options options = {})
    {
        sim = startCard(std::move(options), QStringLiteral("carte"));
        qputenv("BLOQUEUR_COM1", sim->devicePath().toLocal8Bit());
        controller = std::make_unique<CardController>(questions, quickTiming());
    }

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
        controller->reconnectCard();
        return QTest::qWaitFor([this] { return controller->isConnected(); }, 5000);
    }
    // Runs a command that may start an exchange, then the event loop until it is over.
    bool run(const std::function<void()> &command)
    {
        command();
        return QTest::qWaitFor([this] { return !controller->isBusy(); }, 30000);
    }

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

} // namespace

class TestController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commandsFollowTheState();
    void unfinishedLoadChangesNothing_data();
    void unfinishedLoadChangesNothing();
    void counterKnowledgeStaysWithItsCard_data();
    void counterKnowledgeStaysWithItsCard();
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
    QSignalSpy changes(&c, &CardController::stateChanged);
    c.loadFromCard();
    QVERIFY(c.isBusy());
    QVERIFY(!changes.isEmpty());
    QVERIFY(!c.canSave() && !c.canAdd() && !c.canEditTable());
    QVERIFY(c.canResetCounter()); // the start's "0" leaves the button as drawn
    QVERIFY(QTest::qWaitFor([&] { return !c.isBusy(); }, 10000));
    QCOMPARE(f.table().blockedCount(), QStringLiteral("12"));
    QVERIFY(!c.canSave() && c.canAdd() && c.canResetCounter());

    c.resetCounter();
    QVERIFY(c.canSave() && !c.canResetCounter());
    for (int n = 4; n <= SlotCount; ++n) {
        f.table().setNumber(n, QStringLiteral("0%1").arg(n).leftJustified(NumberLength, '-'));
        f.table().setOccupied(n, true);
    }
    QVERIFY(!c.canAdd());
}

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

void TestController::unfinishedLoadChangesNothing()
{
    QFETCH(QString, fault);
    QFETCH(bool, modified);
    // A card other than the table: anything it gave would show.
    cardsim::Options options;
    options.initial = threeNumbers(0);
    options.initial.modeWord = 0;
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
    ControllerFixture f(options);
    QVERIFY(f.connect());

    NumberTable &t = f.table();
    t.setNumber(1, QStringLiteral("0555").leftJustified(NumberLength, '-'));
    t.setOccupied(1, true);
    t.setMode(1, SlotMode::Blocked);
    t.setNumber(3, QStringLiteral("0777").leftJustified(NumberLength, '-'));
    t.setOccupied(3, true);
    t.setAllowOthers(true);
    t.setBlockedCount(QStringLiteral("8"));
    t.setModified(modified);
    const QString before = snapshot(t);

    f.questions.script({true}); // the edits may go
    QVERIFY(f.run([&] {
        f.c().loadFromCard();
        if (fault == QLatin1String("close")) {
            QVERIFY(QTest::qWaitFor([&] { return f.sim->receivedBytes().contains('U'); }, 5000));
            QVERIFY(!f.c().requestClose());
        }
    }));

    QCOMPARE(snapshot(t), before);
    QCOMPARE(f.c().canSave(), modified);
}

void TestController::counterKnowledgeStaysWithItsCard_data()
{
    // The "0" a load showed is that card's: another card or the same one connected again
    // keeps its own counter unless the user resets it.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<quint32>("counterAfter");
    QTest::newRow("another port") << "port" << false << 42u;
    QTest::newRow("another port, reset pressed") << "port" << true << 0u;
    QTest::newRow("reconnected") << "reconnect" << false << 42u;
}

void TestController::counterKnowledgeStaysWithItsCard()
{
    QFETCH(QString, how);
    QFETCH(bool, reset);
    QFETCH(quint32, counterAfter);
    cardsim::Options options;
    options.initial = threeNumbers(0);
    ControllerFixture f(options);
    CardController &c = f.c();
    QVERIFY(f.connect());
    QVERIFY(f.run([&] { c.loadFromCard(); }));
    QCOMPARE(f.table().blockedCount(), QStringLiteral("0"));

    cardsim::CardSimulator *card = f.sim.get();
    std::unique_ptr<cardsim::CardSimulator> other;
    if (how == QLatin1String("port")) {
        cardsim::Options second;
        second.initial = threeNumbers(42);
        other = f.startCard(second, QStringLiteral("autre"));
        qputenv("BLOQUEUR_COM2", other->devicePath().toLocal8Bit());
        card = other.get();
        f.questions.script({false}); // no load from the new card
        c.choosePort(QStringLiteral("COM2"));
        QVERIFY(QTest::qWaitFor([&] { return !f.questions.asked().isEmpty(); }, 5000));
    } else {
        // Calls blocked while the card was away.
        cardsim::CardState state = f.sim->state();
        state.counter = 42;
        f.sim->setState(state);
        c.disconnectCard();
        QVERIFY(!c.isConnected());
        QVERIFY(f.connect());
    }
    if (reset) {
        f.table().setBlockedCount(QStringLiteral("5"));
        c.resetCounter();
    }
    c.toggleMode(1); // modes mixed: no confirmation to answer
    card->clearTrace();
    QVERIFY(f.run([&] { c.saveToCard(); }));

    QCOMPARE(card->receivedBytes().contains('O'), reset);
    QCOMPARE(card->state().counter, counterAfter);
    QVERIFY2(
        !f.table().isModified(),
        qPrintable(f.questions.asked().isEmpty() ? QString() : f.questions.asked().last().text));
}

void TestController::portWithoutRights()
{
    if (::geteuid() == 0)
        QSKIP("root opens every device: ctest runs this row as an ordinary user "
              "(tst_controller_rights)");
    // A device that is there, which this user may not open.
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("ttyUSB9"));
    QFile file(device);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::Permissions{}));
    qputenv("BLOQUEUR_COM3", QFile::encodeName(device));

    ScriptedQuestions q;
    CardController c(q, quickTiming());
    c.choosePort(QStringLiteral("COM3"));
    QTRY_COMPARE(q.asked().size(), 1);
    QCOMPARE(q.asked().at(0).kind, QStringLiteral("warning"));
    const QStringList lines = q.asked().at(0).text.split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("Port occupé ou inexistant"));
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
    QTest::qWait(100);
    QVERIFY(f.questions.asked().isEmpty());

    QElapsedTimer clock;
    clock.start();
    f.sim->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!c.isConnected(), 2000);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE(f.questions.asked().size(), 1);
    QCOMPARE(f.questions.asked().at(0).kind, QStringLiteral("warning"));
    QCOMPARE(f.questions.asked().at(0).text,
             QStringLiteral("La liaison avec la carte est coupée\n"
                            "Rebranchez la carte, puis choisissez Gestion carte › Reconnecter."));
    QTest::qWait(200);
    QCOMPARE(f.questions.asked().size(), 1);
}

QTEST_GUILESS_MAIN(TestController)
#include "tst_controller.moc"
