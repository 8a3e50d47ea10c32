#include "errors.h"
#include "linkfixture.h"

#include <QSerialPort>
#include <QTimer>

using bloqueur::Control;
using bloqueur::SlotMode;

namespace {
const QString LoadQuestion = QStringLiteral("Connexion en cours...|Charger depuis la carte ?");
const QString Unsaved =
    QStringLiteral("Attention...|Les modifications en cours vont être perdues...");

// Distinct numbers of growing length, for slot n.
QByteArray sampleNumber(int n)
{
    return QByteArray("06") + QByteArray::number(10000 + n * 137).left(std::min(12, n));
}
} // namespace

class TestLoad : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadsEveryCount_data();
    void loadsEveryCount();
    void numberLinesAreTrimmedAndMapped();
    void counterDisplay_data();
    void counterDisplay();
    void allowOthersFlipRunsCheckBoxHandling();

    void portClosedSendsNothing();
    void unsavedChangesQuestion();
    void missingEchoOfCount();
    void missingEchoAfterNumbers_data();
    void missingEchoAfterNumbers();
    void replyWithoutMarker_data();
    void replyWithoutMarker();
    void silentAfterCountEcho();
    void lateEchoInsideLimit();
    void countAboveFifteen_data();
    void countAboveFifteen();
    void modeWordNotANumber();

    void setBusy_data();
    void setBusy();
    void sendPacedPausesAndPumps();
    void waitEchoTextRule_data();
    void waitEchoTextRule();
    void mailboxHoldsSecondLine();
    void staleLinesDoNotBreakNextLoad();
    void overlongLineIsDroppedAndNextLoadWorks();

    void connectWithoutDevice();
    void connectHeldByAnother();
    void portChoiceAndReconnect();
    void disconnectKeepsState();
    void lostDeviceEndsExchange();
};

void TestLoad::loadsEveryCount_data()
{
    QTest::addColumn<int>("count");
    for (int count = 0; count <= 15; ++count)
        QTest::addRow("%d", count) << count;
}

void TestLoad::loadsEveryCount()
{
    QFETCH(int, count);
    cardsim::Options options;
    for (int n = 1; n <= count; ++n)
        options.initial.setNumber(n, sampleNumber(n));
    options.initial.modeWord = 32771; // slots 1 and 2 authorised, others allowed
    options.initial.counter = 12;
    LinkFixture f(options);
    f.ui.setEnabled(Control::Raz, false);

    f.ui.answer({true});
    f.link.ConnectCard(true);

    QCOMPARE(f.ui.questions, QStringList{LoadQuestion});
    QVERIFY2(f.ui.messages.isEmpty(), qPrintable(f.ui.messages.join(QLatin1Char('/'))));
    QCOMPARE(f.table.occupiedCount(), count);
    for (int n = 1; n <= 15; ++n) {
        const bloqueur::NumberSlot &slot = f.table.slot(n);
        const QString expected =
            n <= count ? QString::fromLatin1(sampleNumber(n)).leftJustified(14, QLatin1Char('-'))
                       : bloqueur::emptyNumberText();
        QCOMPARE(slot.number, expected);
        QCOMPARE(slot.occupied, n <= count);
        QCOMPARE(slot.mode, n <= 2 ? SlotMode::Authorised : SlotMode::Blocked);
    }
    QVERIFY(f.table.allowOthers());
    QCOMPARE(f.table.blockedCount(), QStringLiteral("12"));
    QVERIFY(f.ui.isEnabled(Control::Raz));
    QVERIFY(!f.ui.isEnabled(Control::Enregistrer));
    QCOMPARE(f.ui.isEnabled(Control::Ajouter), count < 15);
    QVERIFY(!f.table.isModified());
    QVERIFY(!f.ui.busy);
    QVERIFY(f.ui.isEnabled(Control::Dconnecter));
    QVERIFY(!f.ui.isEnabled(Control::Reconnecter));
    QCOMPARE(f.sim->receivedBytes(), QByteArray("?UY"));
}

void TestLoad::numberLinesAreTrimmedAndMapped()
{
    // Raw number lines as a card could send them: a space before the digits, a line longer
    // than 14, an entry with nothing but empty positions between two numbers.
    cardsim::Options options;
    options.initial.setNumber(1, "0123456");
    options.initial.setNumber(2, "12345678901234");
    options.initial.setNumber(3, "777");
    options.faults.numberLineLength = 20;
    LinkFixture f(options);
    f.connect();
    cardsim::CardState state = f.sim->state();
    state.numbers[0] = " 0123456" + QByteArray(7, char(0xFF));
    state.numbers[1] = "1234567890123456";
    state.numbers[2] = QByteArray(14, char(0xFF));
    state.numbers[3] = wireDigits("555");
    f.sim->setState(state);
    cardsim::Faults faults;
    faults.count = 4;
    f.sim->setFaults(faults);

    f.link.LoadFromCard();

    QCOMPARE(f.table.slot(1).number, QStringLiteral("0123456-------"));
    QCOMPARE(f.table.slot(2).number, QStringLiteral("12345678901234"));
    QCOMPARE(f.table.slot(3).number, bloqueur::emptyNumberText());
    QVERIFY(!f.table.slot(3).occupied);
    QCOMPARE(f.table.slot(4).number, QStringLiteral("555-----------"));
    QVERIFY(f.table.slot(4).occupied);
    QCOMPARE(f.link.NumberBuffer[0], QByteArray("0123456-------"));
}

void TestLoad::counterDisplay_data()
{
    QTest::addColumn<quint32>("counter");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("razEnabled");
    QTest::newRow("65535 reads as 0") << 65535u << QStringLiteral("0") << false;
    QTest::newRow("12") << 12u << QStringLiteral("12") << true;
    QTest::newRow("0") << 0u << QStringLiteral("0") << false;
}

void TestLoad::counterDisplay()
{
    QFETCH(quint32, counter);
    QFETCH(QString, shown);
    QFETCH(bool, razEnabled);
    cardsim::Options options;
    options.initial.counter = counter;
    LinkFixture f(options);
    f.connect();
    f.ui.setEnabled(Control::Raz, !razEnabled);
    f.link.LoadFromCard();
    QCOMPARE(f.table.blockedCount(), shown);
    QCOMPARE(f.ui.isEnabled(Control::Raz), razEnabled);
}

void TestLoad::allowOthersFlipRunsCheckBoxHandling()
{
    cardsim::Options options;
    options.initial.modeWord = 200; // slots 4, 7, 8 authorised, others not allowed
    LinkFixture f(options);
    f.connect();
    int edits = 0;
    connect(&f.table, &bloqueur::NumberTable::edited, this, [&edits] { ++edits; });

    f.link.LoadFromCard();
    QCOMPARE(edits, 1);
    QVERIFY(!f.table.allowOthers());
    QVERIFY(!f.table.isModified());
    QVERIFY(!f.ui.isEnabled(Control::Enregistrer));

    // The same flag again: the check box handling does not run.
    f.link.LoadFromCard();
    QCOMPARE(edits, 1);
}

void TestLoad::portClosedSendsNothing()
{
    LinkFixture f;
    f.table.setNumber(1, QStringLiteral("12------------"));
    f.table.setOccupied(1, true);
    f.table.markEdited();
    f.link.LoadFromCard();
    QCOMPARE(f.ui.beeps, 1);
    QCOMPARE(f.ui.messages, QStringList{NotActive});
    QVERIFY(f.ui.questions.isEmpty());
    QVERIFY(f.ui.busyCalls.isEmpty());
    QCOMPARE(f.table.occupiedCount(), 1);
    QVERIFY(f.table.isModified());
    QVERIFY(f.sim->receivedBytes().isEmpty());
}

void TestLoad::unsavedChangesQuestion()
{
    cardsim::Options options;
    options.initial.setNumber(1, "4444");
    LinkFixture f(options);
    f.connect();
    f.table.setNumber(1, QStringLiteral("12------------"));
    f.table.setOccupied(1, true);
    f.table.markEdited();

    f.ui.answer({false});
    f.link.LoadFromCard();
    QCOMPARE(f.ui.questions, QStringList{Unsaved});
    QVERIFY(f.sim->receivedBytes().isEmpty());
    QCOMPARE(f.table.slot(1).number, QStringLiteral("12------------"));
    QVERIFY(f.table.isModified());

    f.ui.answer({true});
    f.link.LoadFromCard();
    QCOMPARE(f.table.slot(1).number, QStringLiteral("4444----------"));
    QVERIFY(!f.table.isModified());
}

void TestLoad::missingEchoOfCount()
{
    cardsim::Options options;
    options.initial.setNumber(1, "4444");
    options.faults.noEcho = "?";
    LinkFixture f(options);
    f.connect();
    f.table.setNumber(1, QStringLiteral("12------------"));
    f.table.setOccupied(1, true);
    f.table.markEdited();
    f.ui.answer({true});

    f.link.LoadFromCard();

    QCOMPARE(f.ui.beeps, 1);
    QCOMPARE(f.ui.messages, QStringList{NoCommunication});
    QCOMPARE(f.table.occupiedCount(), 0);
    QVERIFY(!f.table.isModified());
    QVERIFY(!f.ui.isEnabled(Control::Enregistrer));
    QVERIFY(!f.ui.busy);
    QCOMPARE(f.sim->receivedBytes(), QByteArray("?"));
}

void TestLoad::missingEchoAfterNumbers_data()
{
    QTest::addColumn<QByteArray>("silent");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("modesApplied");
    QTest::newRow("U") << QByteArray("U") << QByteArray("?U") << false;
    QTest::newRow("Y") << QByteArray("Y") << QByteArray("?UY") << true;
}

void TestLoad::missingEchoAfterNumbers()
{
    QFETCH(QByteArray, silent);
    QFETCH(QByteArray, sent);
    QFETCH(bool, modesApplied);
    cardsim::Options options;
    options.initial.setNumber(1, "4444");
    options.initial.modeWord = 1;
    options.initial.counter = 7;
    options.faults.noEcho = silent;
    LinkFixture f(options);
    f.connect();

    f.link.LoadFromCard();

    QCOMPARE(f.ui.messages, QStringList{NoCommunication});
    QCOMPARE(f.ui.beeps, 1);
    QCOMPARE(f.sim->receivedBytes(), sent);
    QCOMPARE(f.table.occupiedCount(), 0); // read into the buffer, not shown
    QCOMPARE(f.link.NumberBuffer[0], wireDigits("4444"));
    QCOMPARE(f.table.slot(2).mode, modesApplied ? SlotMode::Blocked : SlotMode::Authorised);
    // Only the allow-others flip of the mode word counts as an edit.
    QCOMPARE(f.table.isModified(), modesApplied);
    QCOMPARE(f.ui.isEnabled(Control::Enregistrer), modesApplied);
    QCOMPARE(f.table.blockedCount(), QStringLiteral("0"));
    QVERIFY(!f.ui.busy);
    QVERIFY(f.ui.isEnabled(Control::Quitter));
}

void TestLoad::replyWithoutMarker_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("U without V") << QByteArray("U") << QByteArray("?U");
    QTest::newRow("Y without Q") << QByteArray("Y") << QByteArray("?UY");
}

void TestLoad::replyWithoutMarker()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, sent);
    cardsim::Options options;
    options.initial.setNumber(1, "4444");
    options.faults.noMarker = command;
    LinkFixture f(options);
    f.connect();
    QElapsedTimer clock;
    clock.start();

    f.link.LoadFromCard();

    QVERIFY(clock.elapsed() >= 10000);
    QCOMPARE(f.ui.messages, QStringList{NoCommunication});
    QCOMPARE(f.ui.beeps, 1);
    QCOMPARE(f.sim->receivedBytes(), sent);
    QCOMPARE(f.table.occupiedCount(), 0);
    QVERIFY(!f.ui.busy);
    QCOMPARE(f.table.blockedCount(), QStringLiteral("0"));

    // The next load with a healthy card goes through.
    f.sim->setFaults({});
    f.ui.clearRecords();
    f.link.LoadFromCard();
    QVERIFY(f.ui.messages.isEmpty());
    QCOMPARE(f.table.occupiedCount(), 1);
}

void TestLoad::silentAfterCountEcho()
{
    // The echo of "?" comes, the count line does not: the load gives up after its limit.
    cardsim::Options options;
    options.replyDelayMs = 12000;
    LinkFixture f(options);
    f.connect();
    QElapsedTimer clock;
    clock.start();

    f.link.LoadFromCard();

    QVERIFY(clock.elapsed() >= 10000);
    QCOMPARE(f.ui.messages, QStringList{NoCommunication});
    QCOMPARE(f.ui.beeps, 1);
    QVERIFY(!f.ui.busy);
    QCOMPARE(f.sim->receivedBytes(), QByteArray("?"));
}

void TestLoad::lateEchoInsideLimit()
{
    cardsim::Options options;
    options.initial.setNumber(1, "4444");
    options.delayMs = 1500;
    LinkFixture f(options);
    f.connect();
    f.link.LoadFromCard();
    QVERIFY(f.ui.messages.isEmpty());
    QCOMPARE(f.table.occupiedCount(), 1);
}

void TestLoad::countAboveFifteen_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("16") << 16;
    QTest::newRow("255") << 255;
}

void TestLoad::countAboveFifteen()
{
    QFETCH(int, count);
    cardsim::Options options;
    for (int n = 1; n <= 15; ++n)
        options.initial.setNumber(n, sampleNumber(n));
    options.initial.counter = 3;
    options.faults.count = count;
    LinkFixture f(options);
    f.connect();

    f.link.LoadFromCard();

    QVERIFY2(f.ui.messages.isEmpty(), qPrintable(f.ui.messages.join(QLatin1Char('/'))));
    QCOMPARE(f.table.occupiedCount(), 15);
    QCOMPARE(f.table.slot(15).number,
             QString::fromLatin1(sampleNumber(15)).leftJustified(14, QLatin1Char('-')));
    QCOMPARE(f.table.blockedCount(), QStringLiteral("3"));
    QVERIFY(!f.ui.isEnabled(Control::Ajouter));
}

void TestLoad::modeWordNotANumber()
{
    cardsim::Options options;
    options.faults.modeText = QByteArray("abc");
    LinkFixture f(options);

    // From the load button: the error's own text, busy mode left, the port still open.
    f.connect();
    QVERIFY_THROWS_EXCEPTION(bloqueur::ConversionError, f.link.LoadFromCard());
    QVERIFY(!f.ui.busy);
    QVERIFY(f.ui.isEnabled(Control::Quitter));
    QVERIFY(f.link.rs232().Active());

    // From the connection: the port closes with the connection's own message.
    f.ui.clearRecords();
    f.ui.answer({true});
    f.link.ConnectCard(true);
    QCOMPARE(f.ui.messages, QStringList{PortBusy});
    QVERIFY(!f.link.rs232().Active());
    QVERIFY(!f.ui.isEnabled(Control::Dconnecter));
    QVERIFY(f.ui.isEnabled(Control::Reconnecter));
    QVERIFY(!f.ui.busy);
}

void TestLoad::setBusy_data()
{
    QTest::addColumn<QString>("counter");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("razAfterOn");   // raz starts enabled
    QTest::addColumn<bool>("saveAfterOff"); // enregistrer starts disabled
    QTest::newRow("counter 12, modified") << QStringLiteral("12") << true << false << true;
    QTest::newRow("counter 0, not modified") << QStringLiteral("0") << false << true << false;
}

void TestLoad::setBusy()
{
    QFETCH(QString, counter);
    QFETCH(bool, modified);
    QFETCH(bool, razAfterOn);
    QFETCH(bool, saveAfterOff);
    LinkFixture f;
    f.table.setBlockedCount(counter);
    f.table.setModified(modified);
    f.ui.setEnabled(Control::Raz, true);
    f.ui.setEnabled(Control::Enregistrer, false);

    f.link.SetBusy(true);
    QVERIFY(f.ui.busy);
    for (Control c : {Control::GestionCarte, Control::Apropos, Control::Ajouter, Control::CheckBox,
                      Control::Quitter, Control::Enregistrer})
        QVERIFY(!f.ui.isEnabled(c));
    QCOMPARE(f.ui.isEnabled(Control::Raz), razAfterOn);

    f.link.SetBusy(false);
    QVERIFY(!f.ui.busy);
    for (Control c : {Control::GestionCarte, Control::Apropos, Control::Ajouter, Control::CheckBox,
                      Control::Quitter, Control::Raz})
        QVERIFY(f.ui.isEnabled(c));
    QCOMPARE(f.ui.isEnabled(Control::Enregistrer), saveAfterOff);
}

void TestLoad::sendPacedPausesAndPumps()
{
    LinkFixture f;
    f.connect();
    bool clickHandled = false;
    QTimer::singleShot(0, this, [&clickHandled] { clickHandled = true; });
    QElapsedTimer clock;
    clock.start();
    f.link.SendPaced('5');
    QVERIFY(clock.elapsed() >= 13);
    QVERIFY(clickHandled);
    QTRY_COMPARE(f.sim->receivedBytes(), QByteArray("5"));
}

void TestLoad::waitEchoTextRule_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("matches");
    QTest::newRow("line feed, K, carriage return") << QByteArray("\nK\r") << true;
    QTest::newRow("spaces and tab around") << QByteArray(" \tK \r") << true;
    QTest::newRow("lower case") << QByteArray("k\r") << false;
    QTest::newRow("0xFF stays") << QByteArray("K\xFF\r") << false;
}

void TestLoad::waitEchoTextRule()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, matches);
    LinkFixture f;
    f.connect();
    f.link.SetBusy(true);
    // A line already in the mailbox from an earlier exchange counts at once.
    f.link.mailbox().store(line);
    QElapsedTimer clock;
    clock.start();

    QCOMPARE(f.link.WaitEcho('K'), matches);

    if (matches) {
        QVERIFY(clock.elapsed() < 1000);
        QVERIFY(!f.link.mailbox().RxReady());
        QCOMPARE(f.link.mailbox().RxText(), line);
        QVERIFY(f.ui.busy);
        QVERIFY(f.ui.messages.isEmpty());
    } else {
        QVERIFY(clock.elapsed() >= 2000);
        QCOMPARE(f.ui.beeps, 1);
        QCOMPARE(f.ui.messages, QStringList{NoCommunication});
        QVERIFY(!f.ui.busy);
        QVERIFY(f.link.mailbox().RxReady());
    }
}

void TestLoad::mailboxHoldsSecondLine()
{
    cardsim::Options options;
    options.initial.counter = 42;
    LinkFixture f(options);
    f.connect();
    f.link.SendCommand('Y'); // the card answers "Y" and "42Q", two lines at once
    QTRY_VERIFY(f.link.mailbox().RxReady());
    QCOMPARE(f.link.mailbox().RxText(), QByteArray("Y\r"));
    QTest::qWait(200); // the second line has long arrived; it must wait in the queue
    QCOMPARE(f.link.mailbox().RxText(), QByteArray("Y\r"));

    // Clearing RxReady takes the waiting line at once, with no further byte from the card.
    QVERIFY(f.link.WaitEcho('Y'));
    QTRY_COMPARE_WITH_TIMEOUT(f.link.mailbox().RxText(), QByteArray("42Q\r"), 1000);
    QVERIFY(f.link.mailbox().RxReady());
}

void TestLoad::staleLinesDoNotBreakNextLoad()
{
    cardsim::Options options;
    options.initial.setNumber(1, "4444");
    options.initial.counter = 5;
    LinkFixture f(options);
    f.connect();
    // A broken dialogue: commands whose answers nobody reads.
    f.link.SendCommand('Y');
    f.link.SendCommand('?');
    f.link.SendCommand('U');
    QTRY_VERIFY(f.link.mailbox().RxReady());
    QTest::qWait(100);

    f.link.LoadFromCard();
    QVERIFY2(f.ui.messages.isEmpty(), qPrintable(f.ui.messages.join(QLatin1Char('/'))));
    QCOMPARE(f.table.occupiedCount(), 1);
    QCOMPARE(f.table.blockedCount(), QStringLiteral("5"));
}

void TestLoad::overlongLineIsDroppedAndNextLoadWorks()
{
    cardsim::Options options;
    options.initial.setNumber(1, "4444");
    options.faults.overlongAfter = cardsim::ByteMatch{'?', 1};
    options.faults.overlongLength = 10000;
    LinkFixture f(options);
    f.connect();
    f.link.LoadFromCard(); // garbled by the long line; must end, whatever it shows
    QVERIFY(!f.ui.busy);

    f.sim->setFaults({});
    f.ui.clearRecords();
    f.link.LoadFromCard();
    QVERIFY(f.ui.messages.isEmpty());
    QCOMPARE(f.table.occupiedCount(), 1);

    // A partial line when the port closes is dropped with it.
    cardsim::Faults faults;
    faults.overlongAfter = cardsim::ByteMatch{'Y', 1};
    faults.overlongLength = 100;
    f.sim->setFaults(faults);
    f.link.SendCommand('Y');
    QTest::qWait(100);
    f.link.Dconnecter1Click();
    f.sim->setFaults({});
    f.connect();
    f.link.LoadFromCard();
    QVERIFY(f.ui.messages.isEmpty());
    QCOMPARE(f.table.occupiedCount(), 1);
}

void TestLoad::connectWithoutDevice()
{
    LinkFixture f;
    qputenv("BLOQUEUR_COM1", "/nonexistent/ttyBLOQUEUR");
    f.link.ConnectCard(true);
    QVERIFY(f.ui.questions.isEmpty());
    QCOMPARE(f.ui.messages, QStringList{PortBusy});
    QVERIFY(!f.link.rs232().Active());
    QVERIFY(!f.ui.isEnabled(Control::Dconnecter));
    QVERIFY(f.ui.isEnabled(Control::Reconnecter));
}

void TestLoad::connectHeldByAnother()
{
    LinkFixture f;
    QSerialPort other(f.sim->devicePath());
    QVERIFY(other.open(QIODevice::ReadWrite));
    f.link.ConnectCard(true);
    QCOMPARE(f.ui.messages, QStringList{PortBusy});
    QVERIFY(!f.link.rs232().Active());
    other.close();
    f.ui.clearRecords();
    f.link.Reconnecter1Click();
    QVERIFY(f.ui.messages.isEmpty());
    QVERIFY(f.link.rs232().Active());
}

void TestLoad::portChoiceAndReconnect()
{
    LinkFixture f;
    qputenv("BLOQUEUR_COM4", f.sim->devicePath().toLocal8Bit());
    qputenv("BLOQUEUR_COM1", "/nonexistent/ttyBLOQUEUR");

    f.ui.answer({false});
    f.link.Com41Click();
    QCOMPARE(f.ui.checkedPort, 4);
    QCOMPARE(f.link.rs232().DeviceName(), QStringLiteral("COM4"));
    QVERIFY(f.link.rs232().Active());
    QCOMPARE(f.ui.questions, QStringList{LoadQuestion});
    QVERIFY(f.ui.isEnabled(Control::Dconnecter));
    QVERIFY(!f.ui.isEnabled(Control::Reconnecter));

    // The same port again closes, reopens and asks again.
    f.ui.answer({false});
    f.link.Com41Click();
    QCOMPARE(f.ui.questions.size(), 2);
    QVERIFY(f.link.rs232().Active());

    // Reconnecting asks nothing and loads nothing.
    f.link.Dconnecter1Click();
    f.link.Reconnecter1Click();
    QVERIFY(f.link.rs232().Active());
    QCOMPARE(f.ui.questions.size(), 2);
    QVERIFY(f.sim->receivedBytes().isEmpty());

    // Another port that does not exist.
    f.link.Com11Click();
    QCOMPARE(f.ui.checkedPort, 1);
    QCOMPARE(f.ui.messages, QStringList{PortBusy});
    QVERIFY(!f.link.rs232().Active());
    QCOMPARE(f.ui.questions.size(), 2);
}

void TestLoad::disconnectKeepsState()
{
    LinkFixture f;
    f.connect();
    f.table.setNumber(1, QStringLiteral("12------------"));
    f.table.setOccupied(1, true);
    f.table.markEdited();
    f.link.mailbox().store("K\r");

    f.link.Dconnecter1Click();
    QVERIFY(!f.link.rs232().Active());
    QVERIFY(!f.ui.isEnabled(Control::Dconnecter));
    QVERIFY(f.ui.isEnabled(Control::Reconnecter));
    QVERIFY(f.table.isModified());
    QCOMPARE(f.table.occupiedCount(), 1);
    QCOMPARE(f.link.mailbox().RxText(), QByteArray("K\r"));
    QVERIFY(f.link.mailbox().RxReady());

    f.link.LoadFromCard();
    f.link.SaveToCard();
    QCOMPARE(f.ui.messages, (QStringList{NotActive, NotActive}));
    QCOMPARE(f.ui.beeps, 2);
    QVERIFY(f.ui.questions.isEmpty());
    QVERIFY(f.sim->receivedBytes().isEmpty());
}

void TestLoad::lostDeviceEndsExchange()
{
    cardsim::Options options;
    options.initial.setNumber(1, "4444");
    options.faults.hangUpAfter = cardsim::ByteMatch{'U', 1};
    LinkFixture f(options);
    f.connect();

    QVERIFY_THROWS_EXCEPTION(bloqueur::ComError, f.link.LoadFromCard());
    QVERIFY(!f.ui.busy);
    QVERIFY(f.ui.isEnabled(Control::Quitter));
    QVERIFY(f.ui.messages.isEmpty()); // seen at once, not as a missing echo

    // "Reconnecter" on the card's new line, then a healthy load.
    f.sim->restart();
    QTRY_VERIFY(!f.link.rs232().Active());
    QVERIFY(f.ui.isEnabled(Control::Reconnecter));
    f.link.Reconnecter1Click();
    QVERIFY(f.link.rs232().Active());
    f.ui.clearRecords();
    f.link.LoadFromCard();
    QVERIFY(f.ui.messages.isEmpty());
    QCOMPARE(f.table.occupiedCount(), 1);
}

QTEST_GUILESS_MAIN(TestLoad)
#include "tst_load.moc"
