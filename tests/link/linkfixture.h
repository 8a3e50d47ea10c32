#pragma once

#include "cardlink.h"
#include "cardsim.h"
#include "fakeui.h"
#include "numbertable.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The program's texts, written out here rather than taken from the program.
inline const QString NoCommunication = QStringLiteral("Pas de communication avec la carte..");
inline const QString NotActive = QStringLiteral("La connexion n'est pas active !");
inline const QString PortBusy = QStringLiteral("Port occupé ou inexistant");
inline const QString LinkLost = QStringLiteral("La liaison avec la carte est coupée");

// A table, a stand-in window and a link, talking to a simulated card reached as "COM1".
struct LinkFixture {
    explicit LinkFixture(cardsim::Options options = {})
    {
        options.linkPath = dir.filePath(QStringLiteral("carte"));
        sim = std::make_unique<cardsim::CardSimulator>(options);
        sim->start();
        qputenv("BLOQUEUR_COM1", sim->devicePath().toLocal8Bit());
    }

    // Opens COM1 without the load question.
    void connect()
    {
        link.ConnectCard(false);
        QVERIFY2(link.rs232().Active(), qPrintable(ui.messages.join(QLatin1Char('/'))));
    }

    QTemporaryDir dir;
    std::unique_ptr<cardsim::CardSimulator> sim;
    bloqueur::NumberTable table;
    FakeUi ui;
    bloqueur::CardLink link{table, ui};
};

// Fourteen wire bytes of a number: its digits, then 0xFF.
inline QByteArray wireDigits(const QByteArray &digits)
{
    return digits + QByteArray(14 - digits.size(), char(0xFF));
}
