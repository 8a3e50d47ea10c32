// Every failure of the card, for each exchange, as the user meets it in the window: what
// is shown, that busy mode ends within the limits, and that the next load and save with a
// healthy card work. The rows run with shortened limits and pauses; the link's own suites
// hold each kind of limit at the card's value.

#include "cardcommand.h"
#include "resident.h"
#include "windowfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

using bloqueur::byteOf;
using bloqueur::CardCommand;
using bloqueur::SlotMode;

namespace {

// How late the card answers.
struct Delays {
    int echoMs = 0;  // before every echo
    int replyMs = 0; // between an echo and its answer ("?", "U", "Y")
    char until = 0;  // late only until the card has received this byte; 0: throughout
};

} // namespace

Q_DECLARE_METATYPE(cardsim::Faults)
Q_DECLARE_METATYPE(Delays)

namespace {

// What the user gets, as WindowFixture::asked() writes it.
const QString None;
const QString Timeout = QStringLiteral("beep:/warning:") + NoCommunication;
const QString Lost = QStringLiteral("warning:") + LinkLost;
const QString NotActiveShown = QStringLiteral("beep:/warning:") + NotActive;
// Told once as the port goes, then again at the command.
const QString LostWhileIdle =
    QStringLiteral("warning:") + LinkLost + QLatin1Char('/') + NotActiveShown;
QString notStored(const char *what)
{
    return QStringLiteral("beep:/warning:La carte n'a pas enregistré %1. Enregistrez à nouveau.")
        .arg(QString::fromUtf8(what));
}
QString conversion(const char *text)
{
    return QStringLiteral("warning:'%1' n'est pas une valeur entière valide")
        .arg(QLatin1String(text));
}

const bloqueur::Timing Short = shortLimitTiming();
constexpr int Ms(std::chrono::milliseconds ms)
{
    return int(ms.count());
}
// Inside and beyond the short echo limit. Inside by half the limit: a program or a
// simulator held back on a busy machine must not push a late echo past it.
const int LateInside = Ms(Short.echoLimit) / 2;
const int LateBeyond = Ms(Short.echoLimit) * 5 / 4;
// A hang guard, not a measure of speed.
constexpr int Margin = 3000;

cardsim::Faults noEcho(const char *letters)
{
    cardsim::Faults faults;
    faults.noEcho = letters;
    return faults;
}

cardsim::Faults noMarker(const char *letters)
{
    cardsim::Faults faults;
    faults.noMarker = letters;
    return faults;
}

cardsim::Faults strayAfter(char byte, int occurrence)
{
    cardsim::Faults faults;
    faults.strayAfter = cardsim::ByteMatch{byte, occurrence};
    return faults;
}

cardsim::Faults count(int n)
{
    cardsim::Faults faults;
    faults.count = n;
    return faults;
}

cardsim::Faults numberLinesSent(int sent)
{
    cardsim::Faults faults;
    faults.numberLinesSent = sent;
    return faults;
}

cardsim::Faults numberLineLength(int length)
{
    cardsim::Faults faults;
    faults.numberLineLength = length;
    return faults;
}

cardsim::Faults overlongAfter(char byte)
{
    cardsim::Faults faults;
    faults.overlongAfter = cardsim::ByteMatch{byte, 1};
    faults.overlongLength = 10000;
    return faults;
}

cardsim::Faults modeText(const char *text)
{
    cardsim::Faults faults;
    faults.modeText = QByteArray(text);
    return faults;
}

cardsim::Faults counterText(const char *text)
{
    cardsim::Faults faults;
    faults.counterText = QByteArray(text);
    return faults;
}

cardsim::Faults corruptSavedSlot(int slot)
{
    cardsim::Faults faults;
    faults.corruptSavedSlot = slot;
    return faults;
}

cardsim::Faults keepOldList()
{
    cardsim::Faults faults;
    faults.keepOldList = true;
    return faults;
}

// After this byte's answer, lines without pause, as fast as the line takes them.
cardsim::Faults floodAfter(char byte)
{
    cardsim::Faults faults;
    faults.floodAfter = cardsim::ByteMatch{byte, 1};
    return faults;
}

cardsim::Faults hangUpAfter(char byte, int occurrence)
{
    cardsim::Faults faults;
    faults.hangUpAfter = cardsim::ByteMatch{byte, occurrence};
    return faults;
}

// Three numbers with both modes, so that a save of what was loaded asks nothing; a counter
// that is not 0, so that "65535" read as "0" shows.
cardsim::Options healthyCard()
{
    cardsim::Options options;
    options.initial.setNumber(1, "4444");
    options.initial.setNumber(2, "5555");
    options.initial.setNumber(3, "6666");
    options.initial.modeWord = 32771; // slots 1 and 2 authorised, others allowed
    options.initial.counter = 7;
    return options;
}

// The user's unsaved edits that a save row must not lose, with "Remettre à zéro" pressed
// on a counter of 7. Mode word 65533, counter display "0": the save sends "F65533G" and "O".
void editTable(WindowFixture &f)
{
    occupy(f.table(), 1, QStringLiteral("0123"), SlotMode::Authorised);
    occupy(f.table(), 2, QStringLiteral("4567"), SlotMode::Blocked);
    f.table().setBlockedCount(QStringLiteral("7"));
    button(f.w(), QStringLiteral("raz"))->click();
    f.table().markEdited();
}

// A number as the table shows it, from the card's wire bytes.
QString shown(const QByteArray &wire)
{
    QString text;
    for (char c : wire)
        text.append(c >= '0' && c <= '9' ? QLatin1Char(c) : QLatin1Char('-'));
    return text;
}

// Ends the card's delays as soon as it has received a byte; a thread of its own watches,
// so that the moment does not depend on this thread's events.
class EndDelaysAfter
{
public:
    EndDelaysAfter(cardsim::CardSimulator &sim, char byte)
        : m_thread([this, &sim, byte] {
              while (!m_stop.load()) {
                  if (sim.receivedBytes().contains(byte)) {
                      sim.setDelays(0, 0);
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          })
    {}
    ~EndDelaysAfter()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread; // last: starts once the rest exists
};

void healthyLoad(WindowFixture &f)
{
    f.questions.clear();
    if (f.table().isModified())
        f.questions.script({true});
    QVERIFY(f.load());
    const QString shownToUser = f.asked();
    if (f.table().isModified())
        QFAIL("the load left the table modified");
    const cardsim::CardState card = f.sim->state();
    QCOMPARE(f.table().occupiedCount(), card.count());
    for (int n = 1; n <= card.count(); ++n)
        QCOMPARE(f.table().slot(n).number, shown(card.numbers[n - 1]));
    QCOMPARE(f.table().buildModeWord(), card.modeWord);
    QVERIFY2(shownToUser.isEmpty() || shownToUser == QStringLiteral("okcancel:") + Unsaved,
             qPrintable(shownToUser));
}

void healthySave(WindowFixture &f)
{
    const int before = f.sim->completedSaves();
    f.table().markEdited();
    f.questions.clear();
    QVERIFY(f.save());
    QVERIFY2(f.questions.asked().isEmpty(), qPrintable(f.asked()));
    QCOMPARE(f.sim->completedSaves(), before + 1);
    const cardsim::CardState card = f.sim->state();
    QCOMPARE(card.count(), f.table().occupiedCount());
    QCOMPARE(shown(card.numbers[0]), f.table().slot(1).number);
    QCOMPARE(card.modeWord, f.table().buildModeWord());
    QVERIFY(!f.table().isModified());
    QVERIFY(!button(f.w(), QStringLiteral("enregistrer"))->isEnabled());
}

void addCommonColumns()
{
    QTest::addColumn<cardsim::Faults>("faults");
    QTest::addColumn<Delays>("delays");
    QTest::addColumn<bool>("vanish"); // the device goes while the port is open and idle
    QTest::addColumn<int>("limitMs"); // the time limits the row may run into, and pacing
    QTest::addColumn<QString>("outcome");
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void load_data();
    void load();
    void save_data();
    void save();

private:
    void runRow(bool save);
};

void TestFaults::load_data()
{
    addCommonColumns();
    // What the table shows after a load that ran to its end; -1 or empty: not checked.
    QTest::addColumn<int>("numbers");
    QTest::addColumn<int>("modeWord");
    QTest::addColumn<QString>("counter");
    const cardsim::Faults healthy;
    const Delays onTime;
    const QString seven = QStringLiteral("7");
    const QString unchecked;
    const int echo = Ms(Short.echoLimit);
    const int reply = Ms(Short.replyLimit);
    const int lines = Ms(Short.numbersLimit);

    // clang-format off
    //                                          faults                    delays                        vanish   limitMs          outcome        numbers modeWord counter
    QTest::newRow("no echo ?")               << noEcho("?")            << onTime                     << false << echo           << Timeout       << 0  << -1    << unchecked;
    QTest::newRow("no echo U")               << noEcho("U")            << onTime                     << false << echo           << Timeout       << -1 << -1    << unchecked;
    QTest::newRow("no echo Y")               << noEcho("Y")            << onTime                     << false << echo           << Timeout       << -1 << -1    << unchecked;
    QTest::newRow("U without V")             << noMarker("U")          << onTime                     << false << reply          << Timeout       << -1 << -1    << unchecked;
    QTest::newRow("Y without Q")             << noMarker("Y")          << onTime                     << false << reply          << Timeout       << -1 << -1    << unchecked;
    QTest::newRow("echoes late, inside")     << healthy                << Delays{LateInside, 0}      << false << 3 * LateInside << None          << 3  << 32771 << seven;
    QTest::newRow("echo late, beyond")       << healthy                << Delays{LateBeyond, 0}      << false << echo           << Timeout       << -1 << -1    << unchecked;
    // The count and the mode word late, the counter on time.
    QTest::newRow("count and mode word late, inside")
                                             << healthy                << Delays{0, reply / 2, byteOf(CardCommand::ReadModeWord)} << false << 2 * reply   << None          << 3  << 32771 << seven;
    QTest::newRow("count late, beyond")      << healthy                << Delays{0, reply * 5 / 4}   << false << reply          << Timeout       << -1 << -1    << unchecked;
    QTest::newRow("stray line after ?")      << strayAfter(byteOf(CardCommand::ListNumbers), 1)     << onTime                     << false << echo           << Timeout       << -1 << -1    << unchecked;
    QTest::newRow("count 16")                << count(16)              << onTime                     << false << 0              << None          << 3  << 32771 << seven;
    QTest::newRow("count 255")               << count(255)             << onTime                     << false << 0              << None          << 3  << 32771 << seven;
    // Three numbers announced, one sent: the number loop gives up after its limit.
    QTest::newRow("number lines missing")    << numberLinesSent(1)     << onTime                     << false << lines          << Timeout       << -1 << -1    << unchecked;
    QTest::newRow("number lines of 300 bytes") << numberLineLength(300) << onTime                    << false << 0              << None          << 3  << 32771 << seven;
    QTest::newRow("mode word abc")           << modeText("abc")        << onTime                     << false << 0              << conversion("abc") << -1 << -1 << unchecked;
    // A negative value keeps only its lowest bit: slot 1 authorised, others not allowed.
    QTest::newRow("mode word -1")            << modeText("-1")         << onTime                     << false << 0              << None          << 3  << 1     << seven;
    // 70000 & 0xFFFF = 4464: bits above 15 ignored.
    QTest::newRow("mode word 70000")         << modeText("70000")      << onTime                     << false << 0              << None          << 3  << 4464  << seven;
    QTest::newRow("mode word 99999999999")   << modeText("99999999999") << onTime                    << false << 0              << conversion("99999999999") << -1 << -1 << unchecked;
    QTest::newRow("counter abc")             << counterText("abc")     << onTime                     << false << 0              << None          << 3  << 32771 << QStringLiteral("abc");
    QTest::newRow("counter 65535")           << counterText("65535")   << onTime                     << false << 0              << None          << 3  << 32771 << QStringLiteral("0");
    // Lost right after the echo of "?", in the pause before the count: at once, not at a limit.
    QTest::newRow("hang-up after ?")         << hangUpAfter(byteOf(CardCommand::ListNumbers), 1)    << onTime                     << false << 0              << Lost          << -1 << -1    << unchecked;
    QTest::newRow("hang-up after U")         << hangUpAfter(byteOf(CardCommand::ReadModeWord), 1)    << onTime                     << false << 0              << Lost          << -1 << -1    << unchecked;
    QTest::newRow("device gone while idle")  << healthy                << onTime                     << true  << 0              << LostWhileIdle  << -1 << -1   << unchecked;
    QTest::newRow("flood after ?")           << floodAfter(byteOf(CardCommand::ListNumbers))        << onTime                     << false << 0              << Timeout       << -1 << -1    << unchecked;
    // clang-format on
}

void TestFaults::save_data()
{
    addCommonColumns();
    const cardsim::Faults healthy;
    const Delays onTime;
    const int echo = Ms(Short.echoLimit);
    // The quick pacing of a whole save, with room.
    const int pacing = 500;

    // clang-format off
    //                                                faults                        delays                      vanish   limitMs                 outcome
    QTest::newRow("no echo K")                     << noEcho("K")                << onTime                   << false << echo                   << Timeout;
    QTest::newRow("no echo Z")                     << noEcho("Z")                << onTime                   << false << pacing + echo          << Timeout;
    QTest::newRow("no echo F")                     << noEcho("F")                << onTime                   << false << pacing + echo          << Timeout;
    QTest::newRow("no echo G")                     << noEcho("G")                << onTime                   << false << pacing + echo          << Timeout;
    QTest::newRow("no echo O")                     << noEcho("O")                << onTime                   << false << pacing + echo          << Timeout;
    QTest::newRow("echoes late, inside")           << healthy                    << Delays{LateInside, 0}    << false << pacing + 5 * LateInside << None;
    QTest::newRow("echo late, beyond")             << healthy                    << Delays{LateBeyond, 0}    << false << echo                   << Timeout;
    // 0xFF number 20 is in the second frame.
    QTest::newRow("stray line after a data byte")  << strayAfter(char(0xFF), 20) << onTime                   << false << pacing + echo          << Timeout;
    QTest::newRow("10000 bytes without CR after K") << overlongAfter(byteOf(CardCommand::StartSave))        << onTime                   << false << pacing + echo          << Timeout;
    // A line lost at every stage of a save. "5" comes once in the numbers (4567) before the
    // mode digits 65533.
    QTest::newRow("hang-up after K")               << hangUpAfter(byteOf(CardCommand::StartSave), 1)        << onTime                   << false << pacing                 << Lost;
    QTest::newRow("hang-up after the 3rd N")       << hangUpAfter(byteOf(CardCommand::OpenNumber), 3)        << onTime                   << false << pacing                 << Lost;
    QTest::newRow("hang-up after Z")               << hangUpAfter(byteOf(CardCommand::EndNumbers), 1)        << onTime                   << false << pacing                 << Lost;
    QTest::newRow("hang-up after F")               << hangUpAfter(byteOf(CardCommand::OpenModeWord), 1)        << onTime                   << false << pacing                 << Lost;
    QTest::newRow("hang-up in the mode digits")    << hangUpAfter('5', 2)        << onTime                   << false << pacing                 << Lost;
    QTest::newRow("hang-up after G")               << hangUpAfter(byteOf(CardCommand::CloseModeWord), 1)        << onTime                   << false << pacing                 << Lost;
    QTest::newRow("hang-up after O")               << hangUpAfter(byteOf(CardCommand::ResetCounter), 1)        << onTime                   << false << pacing                 << Lost;
    QTest::newRow("device gone while idle")        << healthy                    << onTime                   << true  << 0                      << LostWhileIdle;
    // A device that sends without pause: the input is bounded, the save ends at once.
    QTest::newRow("flood after K")                 << floodAfter(byteOf(CardCommand::StartSave))            << onTime                   << false << 0                      << Timeout;
    // The read-back after the save finds what the card did not store.
    QTest::newRow("a stored byte changed")         << corruptSavedSlot(2)        << onTime                   << false << pacing                 << notStored("la ligne 2 (4567)");
    QTest::newRow("card keeps its old list")       << keepOldList()              << onTime                   << false << pacing                 << notStored("les lignes 1 (0123), 2 (4567) et 3 (vide) ni les modes");
    QTest::newRow("no answer to the read-back")    << noEcho("?")                << onTime                   << false << pacing + echo          << Timeout;
    // clang-format on
}

void TestFaults::load()
{
    runRow(false);
}

void TestFaults::save()
{
    runRow(true);
}

void TestFaults::runRow(bool save)
{
    QFETCH(cardsim::Faults, faults);
    QFETCH(Delays, delays);
    QFETCH(bool, vanish);
    QFETCH(int, limitMs);
    QFETCH(QString, outcome);
    const bool lineLost = faults.hangUpAfter.has_value() || vanish;

    cardsim::Options options = healthyCard();
    options.faults = faults;
    options.delayMs = delays.echoMs;
    options.replyDelayMs = delays.replyMs;
    WindowFixture f(options, Short);
    std::optional<EndDelaysAfter> delaysEnd;
    if (delays.until)
        delaysEnd.emplace(*f.sim, delays.until);
    f.connect();
    if (save)
        editTable(f);
    if (vanish) {
        // The program notices a lost device while idle and closes the port.
        f.sim->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!f.w().link().isConnected(), 2000);
    }

    const qint64 residentBefore = residentKiB();
    QElapsedTimer clock;
    clock.start();
    QVERIFY2(f.run([&] { button(f.w(), QLatin1String(save ? "enregistrer" : "Button1"))->click(); },
                   limitMs + Margin),
             "busy mode still on");
    const qint64 ms = clock.elapsed();

    // What every row must leave, whatever went wrong.
    const qint64 grownKiB = residentKiB() - residentBefore;
    QVERIFY2(grownKiB < 20 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(grownKiB)));
    QVERIFY2(ms <= limitMs + Margin, qPrintable(QStringLiteral("took %1 ms").arg(ms)));
    QCOMPARE(f.asked(), outcome);
    QVERIFY(!f.w().isBusy());
    QVERIFY(button(f.w(), QStringLiteral("quitter"))->isEnabled());
    QVERIFY(action(f.w(), QStringLiteral("Gestioncarte1"))->isEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    if (lineLost) {
        QVERIFY(!f.w().link().isConnected());
        QVERIFY(action(f.w(), QStringLiteral("Reconnecter1"))->isEnabled());
        QVERIFY(!action(f.w(), QStringLiteral("Dconnecter1"))->isEnabled());
    }

    const bool complete = outcome.isEmpty();
    if (save) {
        // A save that did not finish leaves the edits unsaved, ready to be saved again.
        QCOMPARE(f.table().isModified(), !complete);
        QCOMPARE(button(f.w(), QStringLiteral("enregistrer"))->isEnabled(), !complete);
        QCOMPARE(f.table().occupiedCount(), 2);
        QCOMPARE(f.table().slot(1).number, QStringLiteral("0123----------"));
        if (lineLost && !vanish && faults.hangUpAfter) {
            // Nothing more went out once the line was lost.
            const QByteArray sent = f.sim->receivedBytes();
            QVERIFY2(sent.endsWith(faults.hangUpAfter->byte), sent.toHex().constData());
        }
    } else {
        QFETCH(int, numbers);
        QFETCH(int, modeWord);
        QFETCH(QString, counter);
        if (complete) {
            QVERIFY(!f.table().isModified());
            QVERIFY(!button(f.w(), QStringLiteral("enregistrer"))->isEnabled());
        }
        if (numbers >= 0)
            QCOMPARE(f.table().occupiedCount(), numbers);
        if (modeWord >= 0)
            QCOMPARE(int(f.table().buildModeWord()), modeWord);
        if (!counter.isEmpty())
            QCOMPARE(f.table().blockedCount(), counter);
    }
    if (QTest::currentTestFailed())
        return;

    // Back to a healthy card, on a fresh line where the old one was lost.
    delaysEnd.reset();
    f.sim->setDelays(0, 0);
    if (lineLost) {
        f.sim->restart();
        f.connect();
    } else if (faults.floodAfter) {
        // What the flood still had on its way would stand in for answers: a fresh line, the
        // port chosen again ("Non" to the load it offers).
        f.sim->restart();
        f.questions.clear();
        triggerNow(action(f.w(), QStringLiteral("Com11")));
        QTRY_COMPARE(f.count(QStringLiteral("yesno")), 1);
    } else {
        f.sim->setFaults({});
    }
    // An answer the exchange gave up on would land in the middle of the next one; a user
    // takes longer than that to click again.
    const int lateMs = std::max(delays.echoMs, delays.replyMs);
    if (lateMs > 0 && !complete)
        QTest::qWait(std::max(0, lateMs - int(ms)) + 200);

    // The user saves the edits again, or loads again; then the other exchange.
    if (save)
        healthySave(f);
    else
        healthyLoad(f);
    if (QTest::currentTestFailed())
        return;
    if (save)
        healthyLoad(f);
    else
        healthySave(f);
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
