// The card simulator, spoken to the way the program does: a QSerialPort on the slave side.

#include "cardcommand.h"
#include "cardsim.h"
#include "sanitizers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>

using namespace cardsim;
using bloqueur::byteOf;
using bloqueur::CardCommand;

// Checks the simulated card byte by byte: what it answers to queries, when it accepts or drops a
// save, and how injected faults, delays, hang-ups and links change that. Most tests follow one
// path: build Options, start a CardSimulator, open its slave path, send bytes, compare the reply
// with an exact byte string, then require silence so that surplus output fails too. Data functions
// supply rows to the test of the same name. Each test makes its own simulator, so no card state
// passes between tests. The last two run the simulator as a child process instead.
Q_DECLARE_METATYPE(cardsim::Faults)


namespace {

// 0xFF is what the card puts in unused digit positions, so an empty slot compares equal to ff(14).
QByteArray ff(int n)
{
    return QByteArray(n, '\xFF');
}

// A number line as the card sends it: digits, 0xFF up to length, CR.
QByteArray numberLine(const QByteArray &digits, int length = 14)
{
    // Four digits with the default length give 4 + 10 fill bytes + CR, 15 bytes in all; fourteen
    // digits leave no fill. The digits must not be longer than length.
    return digits + ff(length - static_cast<int>(digits.size())) + '\r';
}

// The count travels as one raw byte, not as decimal text: 2 is sent as 0x02, and 13 would look the
// same as the CR after it.
QByteArray countLine(int n)
{
    return QByteArray(1, static_cast<char>(n)) + '\r';
}

// The card most tests start from.
CardState standardCard()
{
    // Tests rely on these exact values: 32771 makes the answer to U nine bytes long, and 12 makes
    // the answer to Y six. Changing them means changing the byte counts in the tests as well.
    CardState state;
    state.setNumber(1, "0123");
    state.setNumber(2, "5556667");
    state.modeWord = 32771;
    state.counter = 12;
    return state;
}

// Returned by value, so a test can add faults, delays or paths to its copy before building the
// simulator.
Options standardOptions()
{
    Options options;
    options.initial = standardCard();
    return options;
}

// K, the fifteen frames as given ("N...M" each), Z, F, mode digits, G.
QByteArray saveBytes(const QList<QByteArray> &frames, const QByteArray &mode)
{
    // Neither the number of frames nor their content is checked here, which lets brokenSave_data
    // build malformed saves with the same helper.
    QByteArray bytes = "K";
    for (const QByteArray &frame : frames)
        bytes += frame;
    return bytes + "ZF" + mode + "G";
}

// An N directly followed by M is a frame without digits, which stores an empty slot.
QList<QByteArray> emptyFrames(int n)
{
    return QList<QByteArray>(n, QByteArray("NM"));
}

// On failure the port is still returned, closed, with a warning logged; callers must check
// isOpen() before using it. The caller owns the port, and letting it go out of scope closes the
// line.
std::unique_ptr<QSerialPort> openPort(const QString &path)
{
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(path);
    port->setBaudRate(QSerialPort::Baud9600);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    if (!port->open(QIODevice::ReadWrite))
        qWarning() << "cannot open" << path << port->errorString();
    return port;
}

// write() only queues the bytes, so the loop pushes them out before the caller starts to wait for
// a reply. If five seconds pass without progress it gives up silently, and the failure shows in
// the comparison that follows.
void send(QSerialPort &port, const QByteArray &bytes)
{
    port.write(bytes);
    while (port.bytesToWrite() > 0)
        if (!port.waitForBytesWritten(5000))
            break;
}

// Returns at most n bytes, and fewer if the time runs out, so a missing reply appears as a size or
// content mismatch. Bytes beyond n stay buffered for the next read or for quiet().
QByteArray readBytes(QSerialPort &port, qsizetype n, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    // The clock moves on between the loop test and this call, so the difference can reach zero or
    // below. The lower bound of 1 matters because QSerialPort takes -1 as a wait without limit.
    while (port.bytesAvailable() < n && timer.elapsed() < timeoutMs)
        port.waitForReadyRead(std::max(1, static_cast<int>(timeoutMs - timer.elapsed())));
    return port.read(n);
}

// Nothing more arrives for a while.
bool quiet(QSerialPort &port)
{
    // The buffer is looked at first because waitForReadyRead() reports new data only; bytes
    // already received but unread would otherwise pass as silence.
    return port.bytesAvailable() == 0 && !port.waitForReadyRead(150);
}

// The trace test compares these values directly with the simulator's time stamps, so both have to
// come from the same steady clock. A wall clock could jump and break the ordering.
std::int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Qt Test runs the private slots by name and pairs a slot with the one carrying the same name plus
// _data, so renaming one of a pair means renaming both. There is no init or cleanup slot:
// simulator, port and temporary directory are locals, destroyed even when a failed check returns
// early.
class TestCardSim : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void load_data();
    void load();
    void save();
    void brokenSave_data();
    void brokenSave();
    void faults_data();
    void faults();
    void flood();
    void delays();
    void trace();
    void link();
    void hangUpAndRestart();
    void program();
    void programHelp();
};

void TestCardSim::load_data()
{
    // The expected bytes are the three answers joined in the order ?, U, Y. load() cuts them apart
    // by size, so the last two must stay 9 and 6 bytes long.
    QTest::addColumn<QList<QByteArray>>("numbers");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("two numbers") << QList<QByteArray>{"0123", "5556667"}
                                 << QByteArray("?\r\x02\r"
                                               "0123\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\r"
                                               "5556667\xFF\xFF\xFF\xFF\xFF\xFF\xFF\r"
                                               "U\r32771V\r"
                                               "Y\r12Q\r");
    // Listed up to the last number, the empty slot before it as a line of 0xFF.
    QTest::newRow("a gap") << QList<QByteArray>{"0123", "", "5556667"}
                           << QByteArray(
                                  "?\r\x03\r"
                                  "0123\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\r"
                                  "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\r"
                                  "5556667\xFF\xFF\xFF\xFF\xFF\xFF\xFF\r"
                                  "U\r32771V\r"
                                  "Y\r12Q\r");
    // The count byte is zero, and a literal without a length would end there. The 19 is 4 bytes
    // for ?, 9 for U and 6 for Y.
    QTest::newRow("empty card") << QList<QByteArray>{}
                                << QByteArray("?\r\x00\rU\r32771V\rY\r12Q\r", 19);

    // A count of 13 is the byte 13 itself: the count line reads "\r\r".
    QList<QByteArray> thirteen;
    // Thirteen three-digit numbers, 100 to 112, each filled with eleven bytes of 0xFF.
    QByteArray lines;
    for (int i = 0; i < 13; ++i) {
        thirteen << QByteArray::number(100 + i);
        lines += numberLine(QByteArray::number(100 + i));
    }
    // The three CRs after ? are the end of the echo, the count 13 and the end of the count line.
    QTest::newRow("thirteen numbers")
        << thirteen << QByteArray("?\r\r\r") + lines + "U\r32771V\rY\r12Q\r";
    QTest::newRow("fourteen digits") << QList<QByteArray>{"01234567890123"}
                                     << QByteArray("?\r\x01\r01234567890123\rU\r32771V\rY\r12Q\r");
}

void TestCardSim::load()
{
    QFETCH(QList<QByteArray>, numbers);
    QFETCH(QByteArray, expected);

    Options options = standardOptions();
    // Starts from a blank card so that the standard numbers do not show up in rows that list
    // fewer. The mode word and counter are lost with it and are set again below.
    options.initial = CardState();
    for (int i = 0; i < numbers.size(); ++i)
        options.initial.setNumber(i + 1, numbers.at(i));
    options.initial.modeWord = 32771;
    options.initial.counter = 12;
    CardSimulator sim(options);
    sim.start();
    auto port = openPort(sim.slavePath());
    QVERIFY(port->isOpen());

    // The answers to U and Y take 9 and 6 bytes; the rest is the answer to ?.
    QByteArray got;
    // For the empty card this is 19 - 15 = 4 bytes, for two numbers 4 + 2 * 15 = 34.
    const QList<qsizetype> sizes = {expected.size() - 15, 9, 6};
    for (int i = 0; i < 3; ++i) {
        // One command at a time, with silence required after each answer, so a byte sent under the
        // wrong command is caught even if the joined text would match.
        send(*port, QByteArray(1, "?UY"[i]));
        got += readBytes(*port, sizes[i]);
        QVERIFY(quiet(*port));
    }
    QCOMPARE(got, expected);
    QVERIFY(quiet(*port));
}

void TestCardSim::save()
{
    CardSimulator sim(standardOptions());
    sim.start();
    auto port = openPort(sim.slavePath());
    QVERIFY(port->isOpen());

    // Covers three forms of a number: filled with 0xFF by the sender, short without fill, and the
    // full fourteen digits. The first two must end up stored the same way.
    QByteArray dialogue = "K"
                          "N0123\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFFM"
                          "N5556667M"
                          "N01234567890123M";
    // Frames 4 to 15 are empty, bringing the total to the fifteen a save needs.
    for (int i = 4; i <= 15; ++i)
        dialogue += "NM";
    dialogue += "ZF32771G";
    send(*port, dialogue);
    // Only K, Z, F and G are echoed. The frames and the mode digits pass without an answer, so the
    // sender learns nothing about them until Z.
    QCOMPARE(readBytes(*port, 8), QByteArray("K\rZ\rF\rG\r"));
    QVERIFY(quiet(*port));

    const CardState state = sim.state();
    // Stored numbers have a fixed width of 14, whatever length was sent.
    QCOMPARE(state.numbers[0], QByteArray("0123") + ff(10));
    QCOMPARE(state.numbers[1], QByteArray("5556667") + ff(7));
    QCOMPARE(state.numbers[2], QByteArray("01234567890123"));
    for (int i = 3; i < 15; ++i)
        QCOMPARE(state.numbers[i], ff(14));
    QCOMPARE(state.modeWord, quint16(32771));
    // A save replaces the numbers and the mode word but leaves the counter alone; O is what clears
    // it, further down.
    QCOMPARE(state.counter, quint32(12));
    QCOMPARE(sim.completedSaves(), 1);

    // What was saved is what a load returns.
    send(*port, "?");
    // The count is 3, not 15, because the list ends at the last slot in use.
    const QByteArray load = QByteArray("?\r\x03\r") + numberLine("0123") + numberLine("5556667") +
                            numberLine("01234567890123");
    QCOMPARE(readBytes(*port, load.size()), load);

    send(*port, "O");
    QCOMPARE(readBytes(*port, 2), QByteArray("O\r"));
    QVERIFY(quiet(*port));
    QCOMPARE(sim.state().counter, quint32(0));
}

void TestCardSim::brokenSave_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("modeWord"); // when stored

    // Differs from the standard card in both slots that card uses, so a save that is wrongly
    // stored, or stored in part, shows in the comparison.
    const QList<QByteArray> good = QList<QByteArray>{"N42M"} + emptyFrames(14);
    // The index counts from 0, so with(3, ...) replaces the fourth frame. It works on a copy and
    // leaves good intact for the next row.
    auto with = [&](int i, const QByteArray &frame) {
        QList<QByteArray> frames = good;
        frames[i] = frame;
        return frames;
    };

    // A fault in the frames ends the save at once: the Z, F and G that follow get no echo, and K
    // is all that comes back.
    QTest::newRow("letter in a frame")
        << saveBytes(with(3, "N01A3M"), "7") << QByteArray("K\r") << false << 0;
    QTest::newRow("fifteen data bytes")
        << saveBytes(with(2, "N012345678901234M"), "7") << QByteArray("K\r") << false << 0;
    QTest::newRow("M outside a frame")
        << saveBytes(with(2, "NMM"), "7") << QByteArray("K\r") << false << 0;
    QTest::newRow("N inside a frame")
        << saveBytes(with(2, "N12N"), "7") << QByteArray("K\r") << false << 0;
    // Here each frame is valid and the total is wrong, so the save fails when Z comes one frame
    // early; in the next row it fails on one frame too many.
    QTest::newRow("fourteen frames")
        << saveBytes(good.mid(0, 14), "7") << QByteArray("K\r") << false << 0;
    QTest::newRow("sixteen frames")
        << saveBytes(good + emptyFrames(1), "7") << QByteArray("K\r") << false << 0;
    QTest::newRow("F before Z") << QByteArray("K") + good.join() + "F7GZ" << QByteArray("K\r")
                                << false << 0;
    // 65536 is one more than 16 bits hold. The dialogue still runs to the echo of G, yet nothing
    // is stored, so a full set of echoes does not prove a save.
    QTest::newRow("mode word too big")
        << saveBytes(good, "65536") << QByteArray("K\rZ\rF\rG\r") << false << 0;
    QTest::newRow("mode word far too big")
        << saveBytes(good, "99999999999") << QByteArray("K\rZ\rF\rG\r") << false << 0;
    QTest::newRow("no mode digits")
        << saveBytes(good, "") << QByteArray("K\rZ\rF\rG\r") << false << 0;
    // Unlike a number out of range, a letter breaks the save off on the spot, which is why the G
    // echo is missing.
    QTest::newRow("letter in the mode word")
        << saveBytes(good, "1x2") << QByteArray("K\rZ\rF\r") << false << 0;
    // The query is answered as usual but ends the save, so the remaining frames and Z, F, G go
    // unanswered.
    QTest::newRow("query in the middle")
        << QByteArray("K") + good.mid(0, 3).join() + "U" + good.mid(3).join() + "ZF7G"
        << QByteArray("K\rU\r32771V\r") << false << 0;
    // The second K discards the two frames already received. If they still counted, the fifteen
    // that follow would make seventeen and the save would fail.
    QTest::newRow("K starts over")
        << QByteArray("KNMNM") + saveBytes(good, "7") << QByteArray("K\rK\rZ\rF\rG\r") << true << 7;
    // Zero is a valid mode word, unlike the missing digits above; five digits also show that
    // leading zeros are accepted.
    QTest::newRow("mode word 0") << saveBytes(good, "00000") << QByteArray("K\rZ\rF\rG\r") << true
                                 << 0;
}

void TestCardSim::brokenSave()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, reply);
    QFETCH(bool, stored);
    QFETCH(int, modeWord);

    CardSimulator sim(standardOptions());
    sim.start();
    auto port = openPort(sim.slavePath());
    QVERIFY(port->isOpen());

    send(*port, input);
    QCOMPARE(readBytes(*port, reply.size()), reply);
    QVERIFY(quiet(*port));

    const CardState state = sim.state();
    if (stored) {
        // Built from a blank card, so the comparison also proves that slot 2, which held 5556667
        // before, was emptied by the save.
        CardState expected;
        expected.setNumber(1, "42");
        QCOMPARE(state.numbers, expected.numbers);
        QCOMPARE(state.modeWord, quint16(modeWord));
        QCOMPARE(sim.completedSaves(), 1);
    } else {
        // A failed save must leave the earlier contents whole, with no frames stored from the part
        // that was valid.
        QCOMPARE(state.numbers, standardCard().numbers);
        QCOMPARE(state.modeWord, quint16(32771));
        QCOMPARE(sim.completedSaves(), 0);
    }
}

void TestCardSim::faults_data()
{
    QTest::addColumn<Faults>("faults");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("reply");

    const QByteArray lines = numberLine("0123") + numberLine("5556667");
    // One object serves all rows, and each newRow stores a copy. Assigning {} clears it between
    // groups; within a group a later row overwrites the same fields, so a row added there inherits
    // what was set before it.
    Faults f;

    f = {};
    f.noEcho = "?";
    // The whole echo goes, its CR included, while the answer stays; the reply therefore begins
    // with the count line.
    QTest::newRow("no echo ?") << f << QByteArray("?") << countLine(2) + lines;
    f.noEcho = "UY";
    QTest::newRow("no echo U Y") << f << QByteArray("UY") << QByteArray("32771V\r12Q\r");
    // Losing the echo of K does not stop the save: the rest of the dialogue goes on.
    f.noEcho = "K";
    QTest::newRow("no echo K") << f << saveBytes(emptyFrames(15), "32771")
                               << QByteArray("Z\rF\rG\r");

    f = {};
    // A match is a byte and which occurrence of it counts, starting at 1. The first U gets its
    // plain answer and the stray line comes after the second.
    f.strayAfter = ByteMatch{byteOf(CardCommand::ReadModeWord), 2};
    QTest::newRow("stray after second U")
        << f << QByteArray("UU") << QByteArray("U\r32771V\rU\r32771V\rSTRAY\r");
    // An N outside a save normally gets no answer, so the stray line is the entire reply.
    f.strayAfter = ByteMatch{byteOf(CardCommand::OpenNumber), 1};
    f.strayLine = "xyz\r";
    QTest::newRow("stray after N") << f << QByteArray("N") << QByteArray("xyz\r");

    f = {};
    // The announced count replaces the true one, and the lines follow it: 2 numbers, 13 empty
    // slots and 2 made-up lines of 99 make 17. The count byte is 0x11.
    f.count = 17;
    QByteArray seventeen = QByteArray("?\r\x11\r") + lines;
    for (int slot = 3; slot <= 15; ++slot)
        seventeen += numberLine("");
    seventeen += numberLine("99") + numberLine("99"); // past the fifteen slots
    QTest::newRow("count 17") << f << QByteArray("?") << seventeen;
    // The card still holds two numbers, but with an announced count of 0 no lines are sent. The
    // length 4 is needed because of the zero byte.
    f.count = 0;
    QTest::newRow("count 0") << f << QByteArray("?") << QByteArray("?\r\x00\r", 4);

    f = {};
    // Drops the closing letter, V or Q, and keeps the CR, so the line still ends.
    f.noMarker = "U";
    QTest::newRow("no marker U") << f << QByteArray("UY") << QByteArray("U\r32771\rY\r12Q\r");
    f.noMarker = "Y";
    QTest::newRow("no marker Y") << f << QByteArray("UY") << QByteArray("U\r32771V\rY\r12\r");
    f.noMarker = "UY";
    QTest::newRow("no marker UY") << f << QByteArray("UY") << QByteArray("U\r32771\rY\r12\r");

    f = {};
    // The text is sent as it is in place of the number, even when it is no number or exceeds 16
    // bits; the V is still added.
    f.modeText = "abc";
    QTest::newRow("mode text") << f << QByteArray("U") << QByteArray("U\rabcV\r");
    f.modeText = "99999999999";
    QTest::newRow("mode text long") << f << QByteArray("U") << QByteArray("U\r99999999999V\r");
    f = {};
    f.counterText = "-1";
    QTest::newRow("counter text") << f << QByteArray("Y") << QByteArray("Y\r-1Q\r");

    f = {};
    // The run of A has no CR, so a reader waiting for the end of a line would keep collecting. It
    // follows the complete normal answer.
    f.overlongAfter = ByteMatch{byteOf(CardCommand::ReadCounter), 1};
    f.overlongLength = 20;
    QTest::newRow("overlong after Y")
        << f << QByteArray("Y") << QByteArray("Y\r12Q\r") + QByteArray(20, 'A');
    f.overlongAfter = ByteMatch{byteOf(CardCommand::ReadModeWord), 2};
    f.overlongLength = 10000;
    QTest::newRow("overlong after second U")
        << f << QByteArray("UU") << QByteArray("U\r32771V\rU\r32771V\r") + QByteArray(10000, 'A');

    // The command is echoed as if it had worked, and only the counter read afterwards, still 12,
    // shows that it did not.
    f = {};
    f.ignoreReset = true;
    QTest::newRow("reset ignored") << f << QByteArray("OY") << QByteArray("O\rY\r12Q\r");

    // Fill is added up to 300 bytes, so each line takes 301 with its CR.
    f = {};
    f.numberLineLength = 300;
    QTest::newRow("number lines of 300")
        << f << QByteArray("?")
        << QByteArray("?\r\x02\r") + numberLine("0123", 300) + numberLine("5556667", 300);
}

void TestCardSim::faults()
{
    QFETCH(Faults, faults);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, reply);

    Options options = standardOptions();
    options.faults = faults;
    CardSimulator sim(options);
    sim.start();
    auto port = openPort(sim.slavePath());
    QVERIFY(port->isOpen());

    send(*port, input);
    QCOMPARE(readBytes(*port, reply.size()), reply);
    QVERIFY(quiet(*port));

    // setFaults takes over and counts occurrences afresh.
    sim.setFaults({});
    send(*port, "U");
    QCOMPARE(readBytes(*port, 9), QByteArray("U\r32771V\r"));
    QVERIFY(quiet(*port));
}

void TestCardSim::flood()
{
    Options options = standardOptions();
    options.faults.floodAfter = ByteMatch{byteOf(CardCommand::ReadModeWord), 1};
    CardSimulator sim(options);
    sim.start();
    auto port = openPort(sim.slavePath());
    QVERIFY(port->isOpen());

    send(*port, "U");
    // Far more than any answer, with nothing sent to ask for it.
    const QByteArray flood = readBytes(*port, 1 << 20, 20000);
    QCOMPARE(flood.size(), 1 << 20);
    QVERIFY(flood.startsWith("U\r32771V\rFLOOD\rFLOOD\r"));
    // After the 9-byte answer come lines of 6 bytes. (1048576 - 9) / 6 is 174761 with one byte
    // over, so the read ends inside a line and that piece is not counted.
    QCOMPARE(flood.count("FLOOD\r"), (flood.size() - 9) / 6);

    // Faults set again: the flood stops; what was on its way is drained.
    sim.setFaults({});
    // Drains until the line has been silent for 150 ms. The readAll() after the loop takes bytes
    // that were already buffered when the wait gave up; left there, they would be mistaken for the
    // next answer.
    while (port->waitForReadyRead(150))
        port->readAll();
    port->readAll();
    send(*port, "U");
    QCOMPARE(readBytes(*port, 9), QByteArray("U\r32771V\r"));
    QVERIFY(quiet(*port));
}

void TestCardSim::delays()
{
    // Long enough that a test held up for a moment cannot pass for the card's delays, or
    // hide them.
    constexpr int delay = 600;
    Options options = standardOptions();
    options.delayMs = delay;
    options.replyDelayMs = delay;
    CardSimulator sim(options);
    sim.start();
    auto port = openPort(sim.slavePath());
    QVERIFY(port->isOpen());

    QElapsedTimer timer;
    timer.start();
    send(*port, "U");
    QTest::qWait(50); // Y arrives while the card is still waiting to echo U
    send(*port, "Y");

    QCOMPARE(readBytes(*port, 2), QByteArray("U\r"));
    QVERIFY(timer.elapsed() >= delay);
    QCOMPARE(readBytes(*port, 7), QByteArray("32771V\r"));
    QVERIFY(timer.elapsed() >= 2 * delay);
    QCOMPARE(readBytes(*port, 2), QByteArray("Y\r"));
    QVERIFY(timer.elapsed() >= 3 * delay);
    QCOMPARE(readBytes(*port, 4), QByteArray("12Q\r"));
    QVERIFY(timer.elapsed() >= 4 * delay);
    QVERIFY(quiet(*port));

    // Received bytes are traced when they arrive, not when the card gets round to them: "Y"
    // well before the echo of "U" was due. A reader held off may stamp "U" late, never early,
    // so the gap may come out shorter than the 50 ms between the two.
    const auto entries = sim.trace();
    QCOMPARE(entries.size(), size_t(2));
    const auto gap = entries[1].us - entries[0].us;
    QVERIFY2(gap > 0 && gap < (delay - 50) * 1000, QByteArray::number(qlonglong(gap)));

    sim.setDelays(0, 0);
    timer.restart();
    send(*port, "U");
    QCOMPARE(readBytes(*port, 9), QByteArray("U\r32771V\r"));
    QVERIFY(timer.elapsed() < 2 * delay - 100); // with the delays: 2 * delay
}

void TestCardSim::trace()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Options options = standardOptions();
    options.tracePath = dir.filePath(QStringLiteral("trace.txt"));
    CardSimulator sim(options);
    sim.start();
    auto port = openPort(sim.slavePath());
    QVERIFY(port->isOpen());

    const QByteArray commands = QByteArray("?UYO\xFF", 5);
    // The answer to ? is 4 bytes plus two lines of 15. The 0xFF gets no reply, so its arrival is
    // awaited through receivedBytes() instead.
    const QList<int> replySizes = {4 + 2 * 15, 9, 6, 2, 0};
    QList<std::int64_t> sentAt;
    for (int i = 0; i < commands.size(); ++i) {
        sentAt << nowUs();
        send(*port, commands.mid(i, 1));
        if (replySizes[i] > 0)
            QCOMPARE(readBytes(*port, replySizes[i]).size(), replySizes[i]);
        else
            QTRY_COMPARE(sim.receivedBytes().size(), commands.size());
    }
    const std::int64_t end = nowUs();

    QCOMPARE(sim.receivedBytes(), commands);
    const auto entries = sim.trace();
    QCOMPARE(entries.size(), size_t(commands.size()));
    for (int i = 0; i < commands.size(); ++i) {
        QCOMPARE(entries[i].byte, quint8(commands[i]));
        QVERIFY(entries[i].us >= sentAt[i]);
        // Each stamp must lie between the sending of its byte and the sending of the next one; the
        // last byte has end as its upper limit.
        QVERIFY(entries[i].us <= (i + 1 < commands.size() ? sentAt[i + 1] : end));
        // Each byte was sent after the previous one had been read.
        if (i > 0) {
            QVERIFY(entries[i].us > entries[i - 1].us);
            // The read number rises as well, because bytes sent this far apart are picked up by
            // separate reads.
            QVERIFY(entries[i].read > entries[i - 1].read);
        }
    }

    QFile file(options.tracePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Splitting five lines that each end in a newline gives six parts, the last one empty.
    QCOMPARE(lines.size(), commands.size() + 1); // the last line ends with a newline too
    QCOMPARE(lines.last(), QByteArray());
    const QList<QByteArray> hex = {"3f", "55", "59", "4f", "ff"};
    // A line holds the time in microseconds, the byte as two lower-case hex digits and the read
    // number, separated by single spaces.
    for (int i = 0; i < commands.size(); ++i)
        QCOMPARE(lines[i], QByteArray::number(qlonglong(entries[i].us)) + ' ' + hex[i] + ' ' +
                               QByteArray::number(entries[i].read));

    sim.clearTrace();
    QVERIFY(sim.trace().empty());
    QVERIFY(sim.receivedBytes().isEmpty());
}

void TestCardSim::link()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString linkPath = dir.filePath(QStringLiteral("carte"));
    // A stale link from an earlier run is replaced.
    QVERIFY(QFile::link(QStringLiteral("/nonexistent/pts"), linkPath));

    Options options = standardOptions();
    options.linkPath = linkPath;
    CardSimulator sim(options);
    sim.start();
    QCOMPARE(sim.devicePath(), linkPath);
    QCOMPARE(QFileInfo(linkPath).symLinkTarget(), sim.slavePath());

    // The program may open and close the line any number of times.
    for (int round = 0; round < 3; ++round) {
        auto port = openPort(sim.devicePath());
        QVERIFY(port->isOpen());
        send(*port, "U");
        QCOMPARE(readBytes(*port, 9), QByteArray("U\r32771V\r"));
        QVERIFY(quiet(*port));
    }

    sim.stop();
    // Tests for the link itself, since exists() follows links and would also be false for one left
    // behind with a dead target.
    QVERIFY(!QFileInfo(linkPath).isSymLink());
}

void TestCardSim::hangUpAndRestart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Options options = standardOptions();
    options.linkPath = dir.filePath(QStringLiteral("carte"));
    options.faults.hangUpAfter = ByteMatch{byteOf(CardCommand::ReadCounter), 1};
    CardSimulator sim(options);
    sim.start();

    {
        auto port = openPort(sim.devicePath());
        QVERIFY(port->isOpen());
        // Clears the counter first, so that the value read after the restart tells a kept card (0)
        // from one set up again from the options (12).
        send(*port, "O");
        QCOMPARE(readBytes(*port, 2), QByteArray("O\r"));
        send(*port, "Y");
        // The hang-up happens some time after the byte is sent, so it is polled for. The Y is
        // recorded as received but gets neither echo nor answer.
        QTRY_VERIFY(sim.hungUp());
        QVERIFY(quiet(*port));
        QCOMPARE(sim.receivedBytes(), QByteArray("OY"));
    }

    // The old port has been closed by the end of its scope. The link must lead to the current
    // slave afterwards, so a program that knows just the link path can reconnect.
    sim.restart();
    QVERIFY(!sim.hungUp());
    QCOMPARE(QFileInfo(sim.devicePath()).symLinkTarget(), sim.slavePath());
    QVERIFY(QFileInfo::exists(sim.slavePath()));

    // Same card, faults gone.
    auto port = openPort(sim.devicePath());
    QVERIFY(port->isOpen());
    send(*port, "Y");
    QCOMPARE(readBytes(*port, 5), QByteArray("Y\r0Q\r"));
    QVERIFY(quiet(*port));
    QVERIFY(!sim.hungUp());
}

void TestCardSim::program()
{
    // QSKIP leaves the function it stands in, so this has to be called directly in the test,
    // before the child is started.
    SKIP_UNDER_TSAN();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString linkPath = dir.filePath(QStringLiteral("carte"));
    const QString tracePath = dir.filePath(QStringLiteral("trace.txt"));

    QProcess sim;
    // CARTE_SIM_PATH must be defined by the build as a string literal, because QStringLiteral
    // takes nothing else.
    sim.start(QStringLiteral(CARTE_SIM_PATH),
              {QStringLiteral("--numbers"), QStringLiteral("0123,5556667"),
               QStringLiteral("--mode-word"), QStringLiteral("32771"), QStringLiteral("--counter"),
               QStringLiteral("12"), QStringLiteral("--link"), linkPath, QStringLiteral("--trace"),
               tracePath, QStringLiteral("--no-marker"), QStringLiteral("Y"),
               QStringLiteral("--stray-after"), QStringLiteral("U:2")});
    QVERIFY(sim.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    // Output may arrive in pieces, so this waits for a complete line. The link is read only after
    // the banner, as the child has set it up by then.
    while (!sim.canReadLine() && timer.elapsed() < 10000)
        sim.waitForReadyRead(1000);
    const QByteArray banner = sim.readLine().trimmed();
    const QByteArray slave = QFileInfo(linkPath).symLinkTarget().toLocal8Bit();
    QCOMPARE(banner, "carte-sim: " + slave + " -> " + linkPath.toLocal8Bit());

    {
        auto port = openPort(linkPath);
        QVERIFY(port->isOpen());
        // All four commands go out together. The answers must come in order, with Q missing after
        // the counter and the stray line after the second U only.
        send(*port, "?UYU");
        const QByteArray expected = QByteArray("?\r\x02\r") + numberLine("0123") +
                                    numberLine("5556667") + "U\r32771V\rY\r12\rU\r32771V\rSTRAY\r";
        QCOMPARE(readBytes(*port, expected.size()), expected);
        QVERIFY(quiet(*port));
    }

    // On Unix this sends SIGTERM. A normal exit with code 0 and the link removed show that the
    // program handles the signal and cleans up instead of being killed by it.
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(!QFileInfo(linkPath).isSymLink());

    QFile trace(tracePath);
    QVERIFY(trace.open(QIODevice::ReadOnly));
    // One trace line for each of the four bytes sent: ?, U, Y and U.
    QCOMPARE(trace.readAll().count('\n'), 4);
}

void TestCardSim::programHelp()
{
    SKIP_UNDER_TSAN();
    QProcess sim;
    sim.start(QStringLiteral(CARTE_SIM_PATH), {QStringLiteral("--help")});
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 0);
    const QByteArray help = sim.readAllStandardOutput();
    for (const char *option :
         {"--numbers", "--mode-word", "--counter", "--link", "--trace", "--delay", "--reply-delay",
          "--no-echo", "--stray-after", "--count", "--no-marker", "--mode-text", "--counter-text",
          "--overlong-after", "--overlong-length", "--number-line-length", "--hang-up-after"})
        QVERIFY2(help.contains(option), option);

    // 70000 does not fit in 16 bits. The program has to refuse it and exit with code 2 rather than
    // start with a truncated mode word.
    QProcess bad;
    bad.start(QStringLiteral(CARTE_SIM_PATH),
              {QStringLiteral("--mode-word"), QStringLiteral("70000")});
    QVERIFY(bad.waitForFinished(10000));
    QCOMPARE(bad.exitCode(), 2);
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCardSim)
#include "tst_cardsim.moc"
