#include "errors.h"
#include "linkfixture.h"
#include "pacing.h"

using bloqueur::Control;
using bloqueur::SlotMode;

namespace {
const QString AllowAll = QStringLiteral("Confirmation|Les choix actuels autorisent tous les "
                                        "numéros.\rVoulez-vous conserver ces choix ?");
const QString BlockAll = QStringLiteral("Confirmation|Les choix actuels bloquent tous les "
                                        "numéros.\rVoulez-vous conserver ces choix ?");

// Frames written out by hand: "N", fourteen positions, "M".
const QByteArray EmptyFrame = QByteArray::fromHex("4e"
                                                  "ffffffffffffffffffffffffffff"
                                                  "4d");
const QByteArray Frame0123 = QByteArray::fromHex("4e"
                                                 "30313233"
                                                 "ffffffffffffffffffff"
                                                 "4d");

void occupy(bloqueur::NumberTable &table, int n, const QString &number, SlotMode mode)
{
    table.setNumber(n, number.leftJustified(14, QLatin1Char('-')));
    table.setOccupied(n, true);
    table.setMode(n, mode);
}

// A table with both modes, so that no confirmation is asked.
void mixedTable(bloqueur::NumberTable &table)
{
    occupy(table, 1, QStringLiteral("0123"), SlotMode::Authorised);
    occupy(table, 2, QStringLiteral("4567"), SlotMode::Blocked);
    table.markEdited();
}

} // namespace

class TestSave : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void byteStreamAndPacing_data();
    void byteStreamAndPacing();
    void confirmation_data();
    void confirmation();
    void fifteenNumbersDisableAdd();
    void missingEcho_data();
    void missingEcho();
    void strayLineDuringFrames();
    void hangUpMidSave();
};

void TestSave::byteStreamAndPacing_data()
{
    QTest::addColumn<bool>("withNumber");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("question");

    QTest::newRow("empty table, mode 65535, counter 0")
        << false << QByteArray("K") + EmptyFrame.repeated(15) + QByteArray("ZF65535GO") << AllowAll;
    QTest::newRow("0123 in slot 1, mode 0, counter 12")
        << true << QByteArray("K") + Frame0123 + EmptyFrame.repeated(14) + QByteArray("ZF0G")
        << BlockAll;
}

void TestSave::byteStreamAndPacing()
{
    QFETCH(bool, withNumber);
    QFETCH(QByteArray, expected);
    QFETCH(QString, question);
    LinkFixture f;
    f.connect();
    if (withNumber) {
        occupy(f.table, 1, QStringLiteral("0123"), SlotMode::Authorised);
        for (int n = 1; n <= 15; ++n)
            f.table.setMode(n, SlotMode::Blocked);
        f.table.setAllowOthers(false);
        f.table.setBlockedCount(QStringLiteral("12"));
    }
    f.ui.answer({true});

    f.link.SaveToCard();

    QVERIFY2(f.ui.messages.isEmpty(), qPrintable(f.ui.messages.join(QLatin1Char('/'))));
    QCOMPARE(f.ui.questions, QStringList{question});
    QCOMPARE(f.ui.beeps, withNumber ? 0 : 1);
    const std::vector<cardsim::TraceEntry> trace = f.sim->trace();
    QCOMPARE(f.sim->receivedBytes(), expected);
    QVERIFY(!f.table.isModified());
    QVERIFY(!f.ui.isEnabled(Control::Enregistrer));
    QVERIFY(f.ui.isEnabled(Control::Ajouter));
    QVERIFY(!f.ui.busy);
    QCOMPARE(f.ui.focusParks, 1);
    QCOMPARE(f.sim->completedSaves(), 1);
    const cardsim::CardState state = f.sim->state();
    QCOMPARE(state.numbers[0], withNumber ? wireDigits("0123") : QByteArray(14, char(0xFF)));
    QCOMPARE(state.modeWord, withNumber ? quint16(0) : quint16(65535));

    // Each of the fourteen positions of a frame and each mode digit is a data byte.
    const pacing::Result paced = pacing::check(trace, pacing::saveMinimumUs);
    QCOMPARE(paced.kinds.value(13000).covered, 15 * 14 + (withNumber ? 1 : 5));
    QVERIFY2(paced.ok(), qPrintable(paced.text()));
}

void TestSave::confirmation_data()
{
    QTest::addColumn<QString>("modes"); // one letter per occupied slot: A or B
    QTest::addColumn<bool>("allowOthers");
    QTest::addColumn<bool>("beep");
    QTest::addColumn<QString>("question");

    QTest::newRow("empty, allow") << QString() << true << true << AllowAll;
    QTest::newRow("empty, block") << QString() << false << true << BlockAll;
    QTest::newRow("one authorised, allow") << QStringLiteral("A") << true << false << AllowAll;
    QTest::newRow("fifteen blocked, block")
        << QStringLiteral("B").repeated(15) << false << false << BlockAll;
    QTest::newRow("both modes, allow") << QStringLiteral("AB") << true << false << QString();
    QTest::newRow("both modes, block") << QStringLiteral("BA") << false << false << QString();
    QTest::newRow("all authorised, block") << QStringLiteral("AA") << false << false << QString();
    QTest::newRow("all blocked, allow") << QStringLiteral("BB") << true << false << QString();
}

void TestSave::confirmation()
{
    QFETCH(QString, modes);
    QFETCH(bool, allowOthers);
    QFETCH(bool, beep);
    QFETCH(QString, question);
    cardsim::Options options;
    options.faults.noEcho = "K"; // a save that gets going ends at its first echo
    LinkFixture f(options);
    f.connect();
    for (int n = 1; n <= modes.size(); ++n)
        occupy(f.table, n, QString::number(100 + n),
               modes.at(n - 1) == QLatin1Char('A') ? SlotMode::Authorised : SlotMode::Blocked);
    f.table.setAllowOthers(allowOthers);
    f.table.setModified(false);
    f.ui.setEnabled(Control::Enregistrer, false);
    f.ui.answer({false});

    f.link.SaveToCard();

    if (question.isEmpty()) {
        QVERIFY(f.ui.questions.isEmpty());
        QCOMPARE(f.sim->receivedBytes(), QByteArray("K"));
        QCOMPARE(f.ui.messages, QStringList{NoCommunication});
        QCOMPARE(f.ui.beeps, 1); // the echo's, none before the save
    } else {
        // "Non": nothing sent, busy mode never entered, nothing changed.
        QCOMPARE(f.ui.questions, QStringList{question});
        QCOMPARE(f.ui.beeps, beep ? 1 : 0);
        QVERIFY(f.ui.messages.isEmpty());
        QVERIFY(f.sim->receivedBytes().isEmpty());
        QVERIFY(f.ui.busyCalls.isEmpty());
        QVERIFY(!f.table.isModified());
        QVERIFY(!f.ui.isEnabled(Control::Enregistrer));
        QCOMPARE(f.ui.focusParks, 0);
    }
}

void TestSave::fifteenNumbersDisableAdd()
{
    LinkFixture f;
    f.connect();
    for (int n = 1; n <= 15; ++n)
        occupy(f.table, n, QString::number(1000 + n),
               n == 1 ? SlotMode::Blocked : SlotMode::Authorised);
    f.table.markEdited();

    f.link.SaveToCard();

    QVERIFY(f.ui.messages.isEmpty());
    QVERIFY(!f.ui.isEnabled(Control::Ajouter));
    QVERIFY(!f.table.isModified());
    QCOMPARE(f.sim->state().numbers[14], wireDigits("1015"));
    QCOMPARE(f.sim->state().modeWord, quint16(65534));
}

void TestSave::missingEcho_data()
{
    QTest::addColumn<QByteArray>("letter");
    for (const char *letter : {"K", "Z", "F", "G", "O"})
        QTest::newRow(letter) << QByteArray(letter);
}

void TestSave::missingEcho()
{
    QFETCH(QByteArray, letter);
    cardsim::Options options;
    options.faults.noEcho = letter;
    LinkFixture f(options);
    f.connect();
    mixedTable(f.table);
    const QByteArray full = QByteArray("K") + Frame0123 +
                            QByteArray::fromHex("4e34353637ffffffffffffffffffff4d") +
                            EmptyFrame.repeated(13) + QByteArray("ZF65533GO");

    f.link.SaveToCard();

    QCOMPARE(f.ui.messages, QStringList{NoCommunication});
    QCOMPARE(f.ui.beeps, 1);
    // Nothing after the silent letter.
    QCOMPARE(f.sim->receivedBytes(), full.left(full.lastIndexOf(letter) + 1));
    QVERIFY(f.table.isModified());
    QVERIFY(!f.ui.busy);
    QVERIFY(f.ui.isEnabled(Control::Enregistrer));
    QVERIFY(f.ui.isEnabled(Control::Quitter));
    QCOMPARE(f.table.occupiedCount(), 2);

    // The next save to a healthy card completes.
    f.sim->setFaults({});
    f.sim->clearTrace();
    f.ui.clearRecords();
    f.link.SaveToCard();
    QVERIFY2(f.ui.messages.isEmpty(), qPrintable(f.ui.messages.join(QLatin1Char('/'))));
    QCOMPARE(f.sim->receivedBytes(), full);
    QVERIFY(!f.table.isModified());
    QVERIFY(!f.ui.isEnabled(Control::Enregistrer));
}

void TestSave::strayLineDuringFrames()
{
    cardsim::Options options;
    options.faults.strayAfter = cardsim::ByteMatch{'N', 3};
    LinkFixture f(options);
    f.connect();
    mixedTable(f.table);

    f.link.SaveToCard();

    QCOMPARE(f.ui.messages, QStringList{NoCommunication});
    QVERIFY(f.sim->receivedBytes().endsWith(EmptyFrame + "Z"));
    QVERIFY(f.table.isModified());
    QVERIFY(f.ui.isEnabled(Control::Enregistrer));
    QCOMPARE(f.sim->completedSaves(), 0);

    f.sim->setFaults({});
    f.ui.clearRecords();
    f.link.SaveToCard();
    QVERIFY(f.ui.messages.isEmpty());
    QCOMPARE(f.sim->completedSaves(), 1);
    QVERIFY(!f.table.isModified());
}

void TestSave::hangUpMidSave()
{
    cardsim::Options options;
    options.faults.hangUpAfter = cardsim::ByteMatch{'N', 2};
    LinkFixture f(options);
    f.connect();
    mixedTable(f.table);

    QVERIFY_THROWS_EXCEPTION(bloqueur::ComError, f.link.SaveToCard());

    QVERIFY(f.sim->hungUp());
    QVERIFY(f.sim->receivedBytes().endsWith(Frame0123 + "N"));
    QVERIFY(f.table.isModified());
    QVERIFY(!f.ui.busy);
    QVERIFY(f.ui.isEnabled(Control::Enregistrer));
    QVERIFY(f.ui.isEnabled(Control::Quitter));

    f.sim->restart();
    QTRY_VERIFY(!f.link.rs232().Active());
    f.link.Reconnecter1Click();
    QVERIFY(f.link.rs232().Active());
    f.ui.clearRecords();
    f.link.SaveToCard();
    QVERIFY2(f.ui.messages.isEmpty(), qPrintable(f.ui.messages.join(QLatin1Char('/'))));
    QCOMPARE(f.sim->completedSaves(), 1);
    QVERIFY(!f.table.isModified());
}

QTEST_GUILESS_MAIN(TestSave)
#include "tst_save.moc"
