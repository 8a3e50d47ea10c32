#include "errors.h"
#include "linkfixture.h"

#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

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

using bloqueur::CardLink;
using bloqueur::Control;
using bloqueur::SlotMode;

namespace {

// What the user gets: the link's own message, or the error the window reports.
const QString None = QStringLiteral("none");
const QString Timeout = QStringLiteral("timeout");
const QString Conversion = QStringLiteral("error:ConversionError");
const QString Lost = QStringLiteral("error:ComError");
const QString NotActiveOutcome = QStringLiteral("notActive");

constexpr int EchoLimit = CardLink::EchoLimitMs;
constexpr int ReplyLimit = CardLink::ReplyLimitMs;
constexpr int LineLimit = CardLink::LineLimitMs;
// The pacing of a whole save, about 5 s, with some room.
constexpr int SaveLength = 5500;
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

// The user's unsaved edits that a save row must not lose.
void editTable(LinkFixture &f)
{
    f.table.setNumber(1, QStringLiteral("0123----------"));
    f.table.setOccupied(1, true);
    f.table.setNumber(2, QStringLiteral("4567----------"));
    f.table.setOccupied(2, true);
    f.table.setMode(2, SlotMode::Blocked);
    f.table.markEdited();
    f.ui.setEnabled(Control::Enregistrer, true);
}

// A number as the table shows it, from the card's wire bytes.
QString shown(const QByteArray &wire)
{
    QString text;
    for (char c : wire)
        text.append(c >= '0' && c <= '9' ? QLatin1Char(c) : QLatin1Char('-'));
    return text;
}

// Turns a hang into a failure that names the row, instead of a silent ctest time-out.
class Watchdog
{
public:
    Watchdog(const char *row, int ms)
        : m_thread([this, name = QByteArray(row), ms] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_wake.wait_for(lock, std::chrono::milliseconds(ms),
                                   [this] { return m_finished; })) {
                  std::fprintf(stderr, "FAIL! row \"%s\" still running after %d ms\n",
                               name.constData(), ms);
                  std::abort();
              }
          })
    {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_finished = false;
    std::thread m_thread; // last: starts once the rest exists
};

// Ends the card's delays as soon as it has received a byte; the program may not process
// events at that moment, so a thread of its own watches.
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
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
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

struct Run {
    QString outcome;
    QString errorText;
    qint64 ms = 0;
};

Run runExchange(LinkFixture &f, bool save)
{
    Run run;
    QElapsedTimer clock;
    clock.start();
    try {
        if (save)
            f.link.SaveToCard();
        else
            f.link.LoadFromCard();
    } catch (const bloqueur::ComError &e) {
        run.outcome = Lost;
        run.errorText = e.text();
    } catch (const bloqueur::ConversionError &e) {
        run.outcome = Conversion;
        run.errorText = e.text();
    } catch (const std::exception &e) {
        run.outcome = QStringLiteral("error:other");
        run.errorText = QString::fromLocal8Bit(e.what());
    }
    run.ms = clock.elapsed();
    const QString shownToUser = QStringLiteral("messages [%1], %2 beep(s)")
                                    .arg(f.ui.messages.join(QLatin1Char('/')))
                                    .arg(f.ui.beeps);
    if (!run.outcome.isEmpty()) {
        // The window reports the error; the link adds nothing of its own.
        if (!f.ui.messages.isEmpty())
            run.outcome += QLatin1String(" + ") + shownToUser;
    } else if (f.ui.messages.isEmpty()) {
        run.outcome = None;
    } else if (f.ui.messages == QStringList{NoCommunication} && f.ui.beeps == 1) {
        run.outcome = Timeout;
    } else if (f.ui.messages == QStringList{NotActive} && f.ui.beeps == 1) {
        run.outcome = NotActiveOutcome;
    } else {
        run.outcome = shownToUser;
    }
    return run;
}

// What every row must leave, whatever went wrong.
void checkLeftIdle(LinkFixture &f, const Run &run, bool lineLost)
{
    QVERIFY2(!f.ui.busy, "busy mode left on");
    QVERIFY(f.ui.isEnabled(Control::Quitter));
    QVERIFY(!f.link.exchangeRunning());
    if (run.outcome.startsWith(QLatin1String("error:")))
        QVERIFY(!run.errorText.isEmpty()); // what the window shows
    if (run.outcome == Lost)
        QCOMPARE(run.errorText, LinkLost);
    if (lineLost) {
        QVERIFY(!f.link.rs232().Active());
        QVERIFY(f.ui.isEnabled(Control::Reconnecter));
        QVERIFY(!f.ui.isEnabled(Control::Dconnecter));
    }
}

// Back to a healthy card, on a fresh line where the old one was lost.
void heal(LinkFixture &f, bool lineLost, bool lateAnswerOnItsWay)
{
    f.sim->setDelays(0, 0);
    if (lineLost) {
        f.sim->restart();
        f.link.Reconnecter1Click();
        QVERIFY(f.link.rs232().Active());
    } else {
        f.sim->setFaults({});
    }
    // An answer the exchange gave up on would land in the middle of the next one; a user
    // takes longer than that to click again.
    if (lateAnswerOnItsWay)
        QTest::qWait(1500);
    f.ui.clearRecords();
}

void healthyLoad(LinkFixture &f)
{
    if (f.table.isModified())
        f.ui.answer({true});
    try {
        f.link.LoadFromCard();
    } catch (const std::exception &e) {
        QFAIL(qPrintable(QStringLiteral("next load: ") + QString::fromLocal8Bit(e.what())));
    }
    QVERIFY2(f.ui.messages.isEmpty(), qPrintable(f.ui.messages.join(QLatin1Char('/'))));
    const cardsim::CardState card = f.sim->state();
    QCOMPARE(f.table.occupiedCount(), card.count());
    for (int n = 1; n <= card.count(); ++n)
        QCOMPARE(f.table.slot(n).number, shown(card.numbers[n - 1]));
    QCOMPARE(f.table.buildModeWord(), card.modeWord);
    QVERIFY(!f.table.isModified());
    QVERIFY(!f.ui.busy);
}

void healthySave(LinkFixture &f)
{
    const int before = f.sim->completedSaves();
    f.ui.clearRecords();
    try {
        f.link.SaveToCard();
    } catch (const std::exception &e) {
        QFAIL(qPrintable(QStringLiteral("next save: ") + QString::fromLocal8Bit(e.what())));
    }
    QVERIFY2(f.ui.messages.isEmpty(), qPrintable(f.ui.messages.join(QLatin1Char('/'))));
    QVERIFY(f.ui.questions.isEmpty());
    QCOMPARE(f.sim->completedSaves(), before + 1);
    const cardsim::CardState card = f.sim->state();
    QCOMPARE(card.count(), f.table.occupiedCount());
    QCOMPARE(shown(card.numbers[0]), f.table.slot(1).number);
    QCOMPARE(card.modeWord, f.table.buildModeWord());
    QVERIFY(!f.table.isModified());
    QVERIFY(!f.ui.isEnabled(Control::Enregistrer));
    QVERIFY(!f.ui.busy);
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

// Every failure of the card, for each exchange: what the user gets, that the program
// comes back out of busy mode within its limits, and that the next exchanges with a
// healthy card work.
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

    // clang-format off
    //                                          faults                    delays              vanish  limitMs          outcome     numbers modeWord counter
    QTest::newRow("no echo ?")               << noEcho("?")            << onTime             << false << EchoLimit      << Timeout    << 0  << -1    << unchecked;
    QTest::newRow("no echo U")               << noEcho("U")            << onTime             << false << EchoLimit      << Timeout    << -1 << -1    << unchecked;
    QTest::newRow("no echo Y")               << noEcho("Y")            << onTime             << false << EchoLimit      << Timeout    << -1 << -1    << unchecked;
    QTest::newRow("U without V")             << noMarker("U")          << onTime             << false << ReplyLimit     << Timeout    << -1 << -1    << unchecked;
    QTest::newRow("Y without Q")             << noMarker("Y")          << onTime             << false << ReplyLimit     << Timeout    << -1 << -1    << unchecked;
    QTest::newRow("echoes 1500 ms late")     << healthy                << Delays{1500, 0}    << false << 3 * 1500       << None       << 3  << 32771 << seven;
    QTest::newRow("echo 2500 ms late")       << healthy                << Delays{2500, 0}    << false << EchoLimit      << Timeout    << -1 << -1    << unchecked;
    // The count and the mode word late, the counter on time.
    QTest::newRow("count and mode word 9000 ms late")
                                             << healthy                << Delays{0, 9000, 'U'} << false << 2 * 9000     << None       << 3  << 32771 << seven;
    QTest::newRow("count 11000 ms late")     << healthy                << Delays{0, 11000}   << false << LineLimit      << Timeout    << -1 << -1    << unchecked;
    QTest::newRow("stray line after ?")      << strayAfter('?', 1)     << onTime             << false << EchoLimit      << Timeout    << -1 << -1    << unchecked;
    QTest::newRow("count 16")                << count(16)              << onTime             << false << 0              << None       << 3  << 32771 << seven;
    QTest::newRow("count 255")               << count(255)             << onTime             << false << 0              << None       << 3  << 32771 << seven;
    // Three numbers announced, one sent: the number loop gives up after its limit.
    QTest::newRow("number lines missing")    << numberLinesSent(1)     << onTime             << false << LineLimit      << Timeout    << -1 << -1    << unchecked;
    QTest::newRow("number lines of 300 bytes") << numberLineLength(300) << onTime            << false << 0              << None       << 3  << 32771 << seven;
    QTest::newRow("mode word abc")           << modeText("abc")        << onTime             << false << 0              << Conversion << -1 << -1    << unchecked;
    // A negative value keeps only its lowest bit: slot 1 authorised, others not allowed.
    QTest::newRow("mode word -1")            << modeText("-1")         << onTime             << false << 0              << None       << 3  << 1     << seven;
    // 70000 & 0xFFFF = 4464: bits above 15 ignored.
    QTest::newRow("mode word 70000")         << modeText("70000")      << onTime             << false << 0              << None       << 3  << 4464  << seven;
    QTest::newRow("mode word 99999999999")   << modeText("99999999999") << onTime            << false << 0              << Conversion << -1 << -1    << unchecked;
    QTest::newRow("counter abc")             << counterText("abc")     << onTime             << false << 0              << None       << 3  << 32771 << QStringLiteral("abc");
    QTest::newRow("counter 65535")           << counterText("65535")   << onTime             << false << 0              << None       << 3  << 32771 << QStringLiteral("0");
    QTest::newRow("hang-up after U")         << hangUpAfter('U', 1)    << onTime             << false << 0              << Lost       << -1 << -1    << unchecked;
    // clang-format on
}

void TestFaults::save_data()
{
    addCommonColumns();
    const cardsim::Faults healthy;
    const Delays onTime;

    // clang-format off
    //                                                faults                      delays            vanish  limitMs                   outcome
    QTest::newRow("no echo K")                     << noEcho("K")              << onTime          << false << EchoLimit               << Timeout;
    QTest::newRow("no echo Z")                     << noEcho("Z")              << onTime          << false << SaveLength + EchoLimit  << Timeout;
    QTest::newRow("no echo F")                     << noEcho("F")              << onTime          << false << SaveLength + EchoLimit  << Timeout;
    QTest::newRow("no echo G")                     << noEcho("G")              << onTime          << false << SaveLength + EchoLimit  << Timeout;
    QTest::newRow("no echo O")                     << noEcho("O")              << onTime          << false << SaveLength + EchoLimit  << Timeout;
    QTest::newRow("echoes 1500 ms late")           << healthy                  << Delays{1500, 0} << false << SaveLength + 5 * 1500 << None;
    QTest::newRow("echo 2500 ms late")             << healthy                  << Delays{2500, 0} << false << EchoLimit               << Timeout;
    // 0xFF number 20 is in the second frame.
    QTest::newRow("stray line after a data byte")  << strayAfter(char(0xFF), 20) << onTime        << false << SaveLength + EchoLimit  << Timeout;
    QTest::newRow("10000 bytes without CR after K") << overlongAfter('K')      << onTime          << false << SaveLength + EchoLimit  << Timeout;
    QTest::newRow("hang-up after the 3rd N")       << hangUpAfter('N', 3)      << onTime          << false << SaveLength              << Lost;
    QTest::newRow("device gone while idle")        << healthy                  << onTime          << true  << 0                       << NotActiveOutcome;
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
    Watchdog guard(QTest::currentDataTag(), limitMs + Margin + 30000);
    const bool lineLost = faults.hangUpAfter.has_value() || vanish;

    cardsim::Options options = healthyCard();
    options.faults = faults;
    options.delayMs = delays.echoMs;
    options.replyDelayMs = delays.replyMs;
    LinkFixture f(options);
    std::optional<EndDelaysAfter> delaysEnd;
    if (delays.until)
        delaysEnd.emplace(*f.sim, delays.until);
    f.connect();
    if (save)
        editTable(f);
    if (vanish) {
        // The program notices a lost device while idle and closes the port.
        f.sim->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!f.link.rs232().Active(), 2000);
    }

    const Run run = runExchange(f, save);

    QVERIFY2(run.ms <= limitMs + Margin, qPrintable(QStringLiteral("took %1 ms").arg(run.ms)));
    QCOMPARE(run.outcome, outcome);
    checkLeftIdle(f, run, lineLost);
    if (QTest::currentTestFailed())
        return;
    const bool complete = run.outcome == None;
    if (save) {
        // A save that did not finish leaves the edits unsaved, ready to be saved again.
        QCOMPARE(f.table.isModified(), !complete);
        QCOMPARE(f.ui.isEnabled(Control::Enregistrer), !complete);
        QCOMPARE(f.table.occupiedCount(), 2);
        QCOMPARE(f.table.slot(1).number, QStringLiteral("0123----------"));
    } else {
        QFETCH(int, numbers);
        QFETCH(int, modeWord);
        QFETCH(QString, counter);
        if (complete) {
            QVERIFY(!f.table.isModified());
            QVERIFY(!f.ui.isEnabled(Control::Enregistrer));
        }
        if (numbers >= 0)
            QCOMPARE(f.table.occupiedCount(), numbers);
        if (modeWord >= 0)
            QCOMPARE(int(f.table.buildModeWord()), modeWord);
        if (!counter.isEmpty())
            QCOMPARE(f.table.blockedCount(), counter);
    }

    heal(f, lineLost, (delays.echoMs > 0 || delays.replyMs > 0) && !complete);
    if (QTest::currentTestFailed())
        return;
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

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
