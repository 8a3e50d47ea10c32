// Runs full saves and loads of 15 numbers against carte-sim in a process of its own, and
// prints wall time, the floor set by the protocol's pauses, their ratio, and this
// process's CPU time as a share of the wall time.
#include "cardlink.h"
#include "numbertable.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

using namespace bloqueur;

namespace {

class BenchUi : public UiServices
{
public:
    void messageBox(const QString &text) override { m_messages.append(text); }
    bool askYesNo(const QString &, const QString &) override { return true; }
    bool askOkCancel(const QString &, const QString &) override { return true; }
    void beep() override {}
    void pumpMessages() override { QCoreApplication::processEvents(); }
    void refresh() override {}
    void setBusyCursor(bool) override {}
    void setEnabled(Control, bool) override {}
    bool isEnabled(Control) const override { return true; }
    void checkPortItem(int) override {}
    void parkFocus() override {}
    [[nodiscard]] const QStringList &messages() const { return m_messages; }

private:
    QStringList m_messages;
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
};

template <typename Run> Figures measure(Run run)
{
    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    run();
    const auto t1 = std::chrono::steady_clock::now();
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(),
            (cpuSeconds() - cpu0) * 1000.0};
}

void report(const char *what, const Figures &f, double floorMs)
{
    std::printf("%-6s wall %8.1f ms  floor %7.1f ms  ratio %.4f  CPU %5.2f %% of one core\n", what,
                f.wallMs, floorMs, f.wallMs / floorMs, 100.0 * f.cpuMs / f.wallMs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    QTemporaryDir dir;
    const QString linkPath = dir.filePath(QStringLiteral("carte"));
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral(CARTE_SIM_PATH),
              {QStringLiteral("--link"), linkPath, QStringLiteral("--numbers"),
               QStringLiteral("01,02,03,04,05,06,07,08,09,10,11,12,13,14,15")});
    if (!sim.waitForStarted() || !sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "carte-sim did not start\n");
        return 1;
    }
    qputenv("BLOQUEUR_COM1", linkPath.toLocal8Bit());

    NumberTable table;
    BenchUi ui;
    CardLink link(table, ui);
    link.ConnectCard(false);
    if (!link.rs232().Active()) {
        std::fprintf(stderr, "could not open %s\n", qPrintable(linkPath));
        return 1;
    }

    // Floors: the pauses of the exchange, nothing else.
    //   save: 15 x (100 + 14 x 13 + 50) + "Z" 50+50 + "F" 50+50 + 5 digits x 13
    //         + "G" 50+50 + "O" 50
    //   load: 10 after the "?" echo, 100 after "U" and after "Y"
    const double saveFloor = 15 * (100 + 14 * 13 + 50) + 100 + 100 + 5 * 13 + 100 + 50;
    const double loadFloor = 10 + 100 + 100;

    for (int round = 1; round <= rounds; ++round) {
        table.setModified(false);
        report("load", measure([&] { link.LoadFromCard(); }), loadFloor);
        if (table.occupiedCount() != 15) {
            std::fprintf(stderr, "load gave %d numbers\n", table.occupiedCount());
            return 1;
        }
        // All slots authorised with others allowed gives the five-digit mode word 65535.
        for (int n = 1; n <= 15; ++n)
            table.setMode(n, SlotMode::Authorised);
        table.setAllowOthers(true);
        table.setBlockedCount(QStringLiteral("0"));
        report("save", measure([&] { link.SaveToCard(); }), saveFloor);
        if (table.isModified() || !ui.messages().isEmpty()) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(ui.messages().join(u'/')));
            return 1;
        }
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory (this process): %ld KiB\n", usage.ru_maxrss);

    link.rs232().setActive(false);
    sim.terminate();
    sim.waitForFinished(5000);
    return 0;
}
