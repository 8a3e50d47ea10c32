// carte-sim: the call-blocking card on a pseudo-terminal, for trying the program without one.

#include "cardcommand.h"
#include "cardsim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <pthread.h>

namespace {

// Ends the process with status 2. Being noreturn, it lets callers carry on after it as if the
// check had passed; std::exit does not run the destructors of main's locals.
[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "carte-sim: %s\n", qPrintable(message));
    std::exit(2);
}

// Both bounds are included, and text that is not a base-10 number is refused like one out of
// range: "256" for --count ends the program with "expected a whole number from 0 to 255". A caller
// may narrow the result without loss when its bounds fit the target type.
long parseInt(const QString &option, const QString &text, long low, long high)
{
    bool ok = false;
    const long value = text.toLong(&ok);
    if (!ok || value < low || value > high)
        fail(QStringLiteral("--%1: expected a whole number from %2 to %3, got \"%4\"")
                 .arg(option)
                 .arg(low)
                 .arg(high)
                 .arg(text));
    return value;
}

// "U", "U:2", "0xff" or "0xff:3"
cardsim::ByteMatch parseMatch(const QString &option, const QString &text)
{
    // Latin-1 gives one byte per character, so an accented letter is still a single byte to match;
    // UTF-8 would make it two.
    const QByteArray raw = text.toLatin1();
    cardsim::ByteMatch match;
    // Index of what follows the character: 1 for a plain one, 4 after 0xHH. "U:2" finds its colon
    // at 1 and reads "2"; "0xff:3" finds it at 4 and reads "3".
    qsizetype rest = 1;
    // Exactly two hex digits are taken. "0xf" is too short for this branch, so it is read as the
    // character '0' and then refused because 'x' is not a colon. A lone "0" still means that
    // character.
    if (raw.size() >= 4 && (raw.startsWith("0x") || raw.startsWith("0X"))) {
        bool ok = false;
        match.byte = static_cast<char>(raw.mid(2, 2).toUInt(&ok, 16));
        if (!ok)
            fail(QStringLiteral("--%1: bad byte \"%2\"").arg(option, text));
        rest = 4;
    } else if (raw.isEmpty()) {
        fail(QStringLiteral("--%1: a character is needed").arg(option));
    } else {
        match.byte = raw.at(0);
    }
    if (rest < raw.size()) {
        if (raw.at(rest) != ':')
            fail(QStringLiteral("--%1: expected CHAR[:N], got \"%2\"").arg(option, text));
        // The upper bound fits an int, so the cast keeps the value. "U:" leaves an empty text,
        // which parseInt refuses.
        match.occurrence = static_cast<int>(
            parseInt(option, QString::fromLatin1(raw.mid(rest + 1)), 1, 1000000000));
    }
    return match;
}

} // namespace

// Checks the whole command line before opening anything, then starts the simulator, prints where
// to reach it and sleeps until a signal asks it to stop. The simulator's own thread does the
// answering meanwhile.
int main(int argc, char *argv[])
{
    // Blocked before any thread exists so that only sigwait below sees them.
    sigset_t quitSignals;
    sigemptyset(&quitSignals);
    sigaddset(&quitSignals, SIGINT);
    sigaddset(&quitSignals, SIGTERM);
    // New threads inherit this mask, the simulator's included. A signal that arrives during
    // start-up stays pending until sigwait takes it, so it cannot kill the process with the link
    // left behind.
    pthread_sigmask(SIG_BLOCK, &quitSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("carte-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulates the call-blocking card on a pseudo-terminal. Prints \"carte-sim: <slave> "
        "[-> link]\" once ready and answers until SIGINT or SIGTERM.\n"
        "CHAR[:N] picks the N-th time (default 1) a byte is received; CHAR is one character "
        "or 0xHH."));
    parser.addHelpOption();
    const QList<QCommandLineOption> options = {
        {QStringLiteral("numbers"),
         QStringLiteral("Stored numbers from slot 1 on, comma-separated digits (up to 14 "
                        "each, 15 slots); an empty field is an empty slot."),
         QStringLiteral("LIST")},
        {QStringLiteral("mode-word"), QStringLiteral("Stored mode word, 0..65535 (default 65535)."),
         QStringLiteral("N")},
        {QStringLiteral("counter"), QStringLiteral("Blocked-call counter (default 0)."),
         QStringLiteral("N")},
        {QStringLiteral("link"),
         QStringLiteral("Symbolic link made to the slave side (replaced if it exists, removed "
                        "on exit)."),
         QStringLiteral("PATH")},
        {QStringLiteral("trace"),
         QStringLiteral("Append every byte received to FILE as \"<microseconds> <hex> <read>\" "
                        "(CLOCK_MONOTONIC; bytes of one read() share its number and stamp)."),
         QStringLiteral("FILE")},
        {QStringLiteral("delay"), QStringLiteral("Wait before every echo."), QStringLiteral("MS")},
        {QStringLiteral("reply-delay"),
         QStringLiteral("Wait between the echo and the answer of ?, U and Y."),
         QStringLiteral("MS")},
        {QStringLiteral("no-echo"), QStringLiteral("Fault: these command letters get no echo."),
         QStringLiteral("LETTERS")},
        {QStringLiteral("stray-after"),
         QStringLiteral("Fault: send the line \"STRAY\" after receiving this byte."),
         QStringLiteral("CHAR[:N]")},
        {QStringLiteral("count"),
         QStringLiteral("Fault: announce this count (0..255) to ? and send as many number lines."),
         QStringLiteral("N")},
        {QStringLiteral("no-marker"),
         QStringLiteral("Fault: answer U and/or Y without the V/Q marker."),
         QStringLiteral("U|Y|UY")},
        {QStringLiteral("mode-text"),
         QStringLiteral("Fault: send TEXT instead of the mode word (before V)."),
         QStringLiteral("TEXT")},
        {QStringLiteral("counter-text"),
         QStringLiteral("Fault: send TEXT instead of the counter (before Q)."),
         QStringLiteral("TEXT")},
        {QStringLiteral("overlong-after"),
         QStringLiteral("Fault: after answering this byte, send a line of 'A' with no carriage "
                        "return."),
         QStringLiteral("CHAR[:N]")},
        {QStringLiteral("overlong-length"),
         QStringLiteral("Length of the --overlong-after line (default 10000)."),
         QStringLiteral("N")},
        {QStringLiteral("number-line-length"),
         QStringLiteral("Fault: pad each number line with 0xFF to N bytes."), QStringLiteral("N")},
        {QStringLiteral("number-lines-sent"),
         QStringLiteral("Fault: send only N of the announced number lines."), QStringLiteral("N")},
        {QStringLiteral("hang-up-after"),
         QStringLiteral("Fault: close the line after receiving this byte; nothing more is "
                        "answered."),
         QStringLiteral("CHAR[:N]")},
        {QStringLiteral("corrupt-saved-slot"),
         QStringLiteral("Fault: a save stores slot N with its first byte changed."),
         QStringLiteral("N")},
        {QStringLiteral("keep-old-list"),
         QStringLiteral("Fault: a save is echoed as usual but stores nothing.")},
        {QStringLiteral("ignore-reset"),
         QStringLiteral("Fault: O is echoed as usual but the counter keeps its value.")},
        {QStringLiteral("flood-after"),
         QStringLiteral("Fault: after answering this byte, send \"FLOOD\" lines without pause "
                        "until the end."),
         QStringLiteral("CHAR[:N]")},
    };
    parser.addOptions(options);
    // Handles --help and unknown options itself by printing and exiting, so the code below sees
    // only known options.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument \"%1\" (see --help)")
                 .arg(parser.positionalArguments().constFirst()));

    cardsim::Options opts;
    cardsim::Faults &faults = opts.faults;
    if (parser.isSet(QStringLiteral("numbers"))) {
        const QStringList fields = parser.value(QStringLiteral("numbers")).split(QLatin1Char(','));
        // Checked before any slot is filled, so that i + 1 below stays within the card's slots.
        if (fields.size() > bloqueur::SlotCount)
            fail(QStringLiteral("--numbers: at most %1 slots").arg(bloqueur::SlotCount));
        // Position decides the slot: "0123,,0456" fills slots 1 and 3 and empties slot 2.
        for (int i = 0; i < fields.size(); ++i) {
            const QString field = fields.at(i).trimmed();
            // An empty field passes, as the loop has nothing to refuse. Comparing with '0' and '9'
            // rather than asking for any Unicode digit keeps the later Latin-1 conversion exact.
            bool digits = field.size() <= bloqueur::NumberLength;
            for (QChar c : field)
                digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            if (!digits)
                fail(QStringLiteral("--numbers: \"%1\" is not up to 14 digits").arg(field));
            opts.initial.setNumber(i + 1, field.toLatin1());
        }
    }
    // Gives nothing when the option is absent, so each default stays where Options, CardState or
    // Faults sets it and is not repeated here.
    auto intValue = [&](const char *name, long low, long high) -> std::optional<long> {
        const QString option = QString::fromLatin1(name);
        if (!parser.isSet(option))
            return std::nullopt;
        return parseInt(option, parser.value(option), low, high);
    };
    auto matchValue = [&](const char *name) -> std::optional<cardsim::ByteMatch> {
        const QString option = QString::fromLatin1(name);
        if (!parser.isSet(option))
            return std::nullopt;
        return parseMatch(option, parser.value(option));
    };
    if (auto v = intValue("mode-word", 0, 65535))
        opts.initial.modeWord = static_cast<quint16>(*v);
    if (auto v = intValue("counter", 0, 4294967295L))
        opts.initial.counter = static_cast<quint32>(*v);
    // In milliseconds, so at most one hour.
    if (auto v = intValue("delay", 0, 3600000))
        opts.delayMs = static_cast<int>(*v);
    if (auto v = intValue("reply-delay", 0, 3600000))
        opts.replyDelayMs = static_cast<int>(*v);
    // value() is empty for an option not given, and the simulator takes an empty path as no link
    // or no trace.
    opts.linkPath = parser.value(QStringLiteral("link"));
    opts.tracePath = parser.value(QStringLiteral("trace"));

    faults.noEcho = parser.value(QStringLiteral("no-echo")).toLatin1();
    faults.strayAfter = matchValue("stray-after");
    // May go beyond the card's 15 slots on purpose, to announce more numbers than it can hold.
    if (auto v = intValue("count", 0, 255))
        faults.count = static_cast<int>(*v);
    if (parser.isSet(QStringLiteral("no-marker"))) {
        // Upper-cased first, so "uy" is accepted as "UY"; any other letter ends the program.
        faults.noMarker = parser.value(QStringLiteral("no-marker")).toLatin1().toUpper();
        using bloqueur::CardCommand;
        for (char c : faults.noMarker)
            if (c != byteOf(CardCommand::ReadModeWord) && c != byteOf(CardCommand::ReadCounter))
                fail(QStringLiteral("--no-marker: expected U, Y or UY"));
    }
    // isSet decides, not the text: an empty TEXT is still a fault that replaces the mode word,
    // while an absent option leaves the real one.
    if (parser.isSet(QStringLiteral("mode-text")))
        faults.modeText = parser.value(QStringLiteral("mode-text")).toLatin1();
    if (parser.isSet(QStringLiteral("counter-text")))
        faults.counterText = parser.value(QStringLiteral("counter-text")).toLatin1();
    faults.overlongAfter = matchValue("overlong-after");
    if (auto v = intValue("overlong-length", 0, 100000000))
        faults.overlongLength = static_cast<int>(*v);
    if (auto v = intValue("number-line-length", 0, 100000000))
        faults.numberLineLength = static_cast<int>(*v);
    if (auto v = intValue("number-lines-sent", 0, 255))
        faults.numberLinesSent = static_cast<int>(*v);
    faults.hangUpAfter = matchValue("hang-up-after");
    if (auto v = intValue("corrupt-saved-slot", 1, bloqueur::SlotCount))
        faults.corruptSavedSlot = static_cast<int>(*v);
    faults.keepOldList = parser.isSet(QStringLiteral("keep-old-list"));
    faults.ignoreReset = parser.isSet(QStringLiteral("ignore-reset"));
    faults.floodAfter = matchValue("flood-after");

    cardsim::CardSimulator sim(opts);
    try {
        sim.start();
    } catch (const std::exception &e) {
        // start() has already closed the pty and the pipe when it throws, so exiting from here
        // leaves no link to remove.
        fail(QString::fromLocal8Bit(e.what()));
    }
    // The slave path is known only after start(), and the link exists by then too, so whoever
    // waits for this line can open either at once.
    if (opts.linkPath.isEmpty())
        std::printf("carte-sim: %s\n", qPrintable(sim.slavePath()));
    else
        std::printf("carte-sim: %s -> %s\n", qPrintable(sim.slavePath()),
                    qPrintable(opts.linkPath));
    // Output to a pipe is held in a buffer, and a script waiting for the ready line would not see
    // it while the program sleeps below.
    std::fflush(stdout);

    int signal = 0;
    // Tries again if sigwait reports an error. Which signal came does not matter, as both lead to
    // the same stop.
    while (sigwait(&quitSignals, &signal) != 0) {
    }
    // Joins the thread and removes the link; the destructor then finds nothing running and only
    // closes the trace file.
    sim.stop();
    return 0;
}
