// Resident memory of the main window while the table is reloaded again and again: each cycle
// recolours and repaints the fifteen rows as a load from the card does, without a card.

#include "mainwindow.h"
#include "numbertable.h"
#include "questions.h"

#include <QApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>

namespace {

// Nothing is asked during the cycles; the first activation's report goes nowhere.
class SilentQuestions : public bloqueur::Questions
{
public:
    void message(const QString &) override {}
    bool askYesNo(const QString &, const QString &) override { return false; }
    bool askOkCancel(const QString &, const QString &) override { return false; }
    void error(const QString &, const QString &) override {}
    void warning(const QString &) override {}
    void beep() override {}
    QString askSaveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString askOpenFile(const QString &, const QString &, const QString &) override { return {}; }
    bloqueur::ImportChoice previewImport(const QString &, const bloqueur::ImportPlan &,
                                         const bloqueur::NumberList &) override
    {
        return bloqueur::ImportChoice::Cancel;
    }
    void notify(const QString &) override {}
};

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    QTextStream in(&status);
    for (QString line = in.readLine(); !line.isNull(); line = in.readLine()) {
        if (line.startsWith(QLatin1String("VmRSS:")))
            return line.mid(6).trimmed().section(QLatin1Char(' '), 0, 0).toLong();
    }
    return -1;
}

// What a load leaves in the table: cleared, the modes from the card's word, then the numbers.
void reload(bloqueur::NumberTable &table, int cycle)
{
    table.clear();
    table.applyModeWord(cycle % 2 ? 0xD555 : 0xAAAA);
    for (int n = 1; n <= bloqueur::SlotCount; ++n) {
        table.setNumber(n, QStringLiteral("06%1------").arg(10000 + n));
        table.setOccupied(n, true);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("BLOQUEUR_COM1", "/nonexistent/bloqueur-bench");
    QApplication app(argc, argv);
    const int warmUp = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100;
    const int measured = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 400;

    SilentQuestions questions;
    bloqueur::MainWindow window(&questions);
    window.show();
    QCoreApplication::processEvents();

    long afterWarmUp = 0;
    for (int cycle = 1; cycle <= warmUp + measured; ++cycle) {
        reload(window.table(), cycle);
        QCoreApplication::processEvents();
        window.repaint();
        if (cycle == warmUp)
            afterWarmUp = residentKiB();
    }
    const long atEnd = residentKiB();
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("resident after %d cycles: %ld KiB\n", warmUp, afterWarmUp);
    std::printf("resident after %d cycles: %ld KiB\n", warmUp + measured, atEnd);
    std::printf("growth over the last %d cycles: %ld KiB\n", measured, atEnd - afterWarmUp);
    return 0;
}
