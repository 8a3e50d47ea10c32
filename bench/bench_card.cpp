// Runs full loads and saves of 15 numbers through the main window against carte-sim in a
// process of its own, and prints for each: wall time, the floor set by the protocol's
// pauses, their ratio, this process's CPU time as a share of the wall time, and the
// longest stall of the window's thread (the largest gap between the ticks of a 1 ms timer
// on that thread) while the exchange ran. A last load runs against a card that answers
// 6 s late.
#include "cardlink.h"
#include "mainwindow.h"
#include "questions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

using namespace bloqueur;

namespace {

// Says yes to everything and records the messages.
class YesQuestions : public Questions
{
public:
    void message(const QString &text) override { messages.append(text); }
    bool askYesNo(const QString &, const QString &) override { return true; }
    bool askOkCancel(const QString &, const QString &) override { return true; }
    void error(const QString &, const QString &text) override { messages.append(text); }
    void warning(const QString &text) override { messages.append(text); }
    void beep() override {}
    QString askSaveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString askOpenFile(const QString &, const QString &, const QString &) override { return {}; }
    ImportChoice previewImport(const QString &, const ImportPlan &, const NumberList &) override
    {
        return ImportChoice::Cancel;
    }
    void notify(const QString &) override {}
    QStringList messages;
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Figures {
    double wallMs = 0;
    double cpuMs = 0;
    double stallMs = 0;
    double lastThreeMs = 0; // from the third-last byte sent to the end: a save's read-back
};

// Starts the exchange with a click and runs the window's event loop until it is over.
Figures measure(MainWindow &window, const char *button)
{
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    QEventLoop loop;
    QObject::connect(&window.link(), &CardLink::stateChanged, &loop, [&](LinkState state) {
        if (state != LinkState::Loading && state != LinkState::Saving)
            loop.quit();
    });

    std::chrono::steady_clock::time_point thirdLast{};
    QObject::connect(&window.link(), &CardLink::progress, &loop, [&](int sent, int total) {
        if (sent == total - 2)
            thirdLast = std::chrono::steady_clock::now();
    });

    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    sinceTick.start();
    probe.start();
    window.findChild<QPushButton *>(QString::fromLatin1(button))->click();
    loop.exec();
    probe.stop();
    const auto t1 = std::chrono::steady_clock::now();
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(),
            (cpuSeconds() - cpu0) * 1000.0, longest,
            std::chrono::duration<double, std::milli>(t1 - thirdLast).count()};
}

void report(const char *what, const Figures &f, double floorMs)
{
    std::printf("%-9s wall %8.1f ms  floor %7.1f ms  ratio %.4f  CPU %5.2f %% of one core  "
                "longest stall %5.1f ms\n",
                what, f.wallMs, floorMs, f.wallMs / floorMs, 100.0 * f.cpuMs / f.wallMs, f.stallMs);
}

bool startSimulator(QProcess &sim, const QString &linkPath, const QStringList &extra)
{
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral(CARTE_SIM_PATH),
              QStringList{QStringLiteral("--link"), linkPath, QStringLiteral("--numbers"),
                          QStringLiteral("01,02,03,04,05,06,07,08,09,10,11,12,13,14,15")} +
                  extra);
    return sim.waitForStarted() && sim.waitForReadyRead(10000);
}

bool waitConnected(MainWindow &window)
{
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    QObject::connect(&window.link(), &CardLink::finished, &loop, [&](const LinkResult &result) {
        if (result.exchange == Exchange::Connect)
            loop.quit();
    });
    window.link().openDevice(QStringLiteral("COM1"));
    loop.exec();
    return window.link().isConnected();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    QTemporaryDir dir;
    const QString linkPath = dir.filePath(QStringLiteral("carte"));
    qputenv("BLOQUEUR_COM1", linkPath.toLocal8Bit());
    QProcess sim;
    if (!startSimulator(sim, linkPath, {})) {
        std::fprintf(stderr, "carte-sim did not start\n");
        return 1;
    }

    YesQuestions questions;
    MainWindow window(&questions);
    window.show();
    if (!waitConnected(window)) {
        std::fprintf(stderr, "could not open %s\n", qPrintable(linkPath));
        return 1;
    }

    // Floors: the pauses of the exchange, nothing else.
    //   save: 15 x (100 + 14 x 13 + 50) + "Z" 50+50 + "F" 50+50 + 5 digits x 13
    //         + "G" 50+50 + "O" 50, then its read-back, a load
    //   load: 10 after the "?" echo, 100 after "U" and after "Y"
    const double saveFloor = 15 * (100 + 14 * 13 + 50) + 100 + 100 + 5 * 13 + 100 + 50;
    const double loadFloor = 10 + 100 + 100;
    NumberTable &table = window.table();

    for (int round = 1; round <= rounds; ++round) {
        table.setModified(false);
        report("load", measure(window, "Button1"), loadFloor);
        if (table.occupiedCount() != 15 || !questions.messages.isEmpty()) {
            std::fprintf(stderr, "load gave %d numbers\n", table.occupiedCount());
            return 1;
        }
        // All slots authorised with others allowed gives the five-digit mode word 65535.
        for (int n = 1; n <= 15; ++n)
            table.setMode(n, SlotMode::Authorised);
        table.setAllowOthers(true);
        table.setBlockedCount(QStringLiteral("0"));
        table.markEdited();
        const Figures save = measure(window, "enregistrer");
        report("save", save, saveFloor + loadFloor);
        // The read-back: "?", "U" and "Y" after the save's last echo.
        std::printf("%-9s wall %8.1f ms  floor %7.1f ms  ratio %.4f  (of the save above)\n",
                    "read-back", save.lastThreeMs, loadFloor, save.lastThreeMs / loadFloor);
        if (table.isModified() || !questions.messages.isEmpty()) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(questions.messages.join(u'/')));
            return 1;
        }
    }

    // A card that answers every "?", "U" and "Y" 6 s after its echo.
    window.link().closeDevice();
    sim.terminate();
    sim.waitForFinished(5000);
    QProcess lateSim;
    if (!startSimulator(lateSim, linkPath,
                        {QStringLiteral("--reply-delay"), QStringLiteral("6000")}) ||
        !waitConnected(window)) {
        std::fprintf(stderr, "late card did not start\n");
        return 1;
    }
    // Its floor: the three answers, each 6 s after its echo; the pauses run inside them.
    report("late load", measure(window, "Button1"), 3 * 6000);
    if (table.occupiedCount() != 15 || !questions.messages.isEmpty()) {
        std::fprintf(stderr, "late load failed: %s\n", qPrintable(questions.messages.join(u'/')));
        return 1;
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory (this process): %ld KiB\n", usage.ru_maxrss);

    window.link().closeDevice();
    lateSim.terminate();
    lateSim.waitForFinished(5000);
    return 0;
}
