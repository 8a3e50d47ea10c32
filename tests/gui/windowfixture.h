#pragma once

#include "cardlink.h"
#include "cardsim.h"
#include "mainwindow.h"
#include "quicktiming.h"
#include "scriptedquestions.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

// The program's texts, written out here rather than taken from the program.
inline const QString NoCommunication = QStringLiteral("Pas de communication avec la carte..");
inline const QString NotActive = QStringLiteral("La connexion n'est pas active !");
inline const QString PortBusy = QStringLiteral("Port occupé ou inexistant");
inline const QString LinkLost = QStringLiteral("La liaison avec la carte est coupée");
inline const QString LoadQuestion = QStringLiteral("Charger depuis la carte ?");
inline const QString Unsaved = QStringLiteral("Les modifications en cours vont être perdues...");

// Commands that may open a dialog run once the click or trigger has returned: this runs them.
inline void runQueuedCommands()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// A menu command as a user runs it: triggered, then run.
inline void triggerNow(QAction *item)
{
    item->trigger();
    runQueuedCommands();
}

template <typename T> T *child(const QWidget &w, const QString &name)
{
    T *found = w.findChild<T *>(name);
    if (!found)
        qFatal("no child %s", qPrintable(name));
    return found;
}

inline QPushButton *button(const QWidget &w, const QString &name)
{
    return child<QPushButton>(w, name);
}

inline QAction *action(const QWidget &w, const QString &name)
{
    return child<QAction>(w, name);
}

// A main window with scripted answers, talking to a simulated card reached as "COM1".
struct WindowFixture {
    explicit WindowFixture(cardsim::Options options = {},
                           const bloqueur::Timing &timing = bloqueur::Timing{})
    {
        options.linkPath = dir.filePath(QStringLiteral("carte"));
        sim = std::make_unique<cardsim::CardSimulator>(options);
        sim->start();
        qputenv("BLOQUEUR_COM1", sim->devicePath().toLocal8Bit());
        window = std::make_unique<bloqueur::MainWindow>(&questions, timing);
    }

    bloqueur::MainWindow &w() { return *window; }
    bloqueur::NumberTable &table() { return window->table(); }

    // "Reconnecter": opens COM1 without the load question.
    void connect()
    {
        action(*window, QStringLiteral("Reconnecter1"))->trigger();
        QTRY_VERIFY2(window->link().isConnected(), qPrintable(asked()));
    }

    // Runs what start does and, when it started an exchange, the event loop until the
    // exchange is over. False when it did not end within limitMs.
    bool run(const std::function<void()> &start, int limitMs = 30000)
    {
        QSignalSpy states(&window->link(), &bloqueur::CardLink::stateChanged);
        start();
        runQueuedCommands();
        if (states.isEmpty())
            return true; // refused before anything was sent
        return QTest::qWaitFor([&] { return !window->isBusy(); }, limitMs);
    }
    bool load(int limitMs = 30000)
    {
        return run([this] { button(*window, QStringLiteral("Button1"))->click(); }, limitMs);
    }
    bool save(int limitMs = 30000)
    {
        return run([this] { button(*window, QStringLiteral("enregistrer"))->click(); }, limitMs);
    }

    // What the user was shown and asked, in order, each text by its first line.
    QString asked() const
    {
        QStringList all;
        for (const auto &a : questions.asked())
            all << a.kind + QLatin1Char(':') + ScriptedQuestions::headline(a.text);
        return all.join(QLatin1Char('/'));
    }
    int count(const QString &kind, const QString &text = {}) const
    {
        int n = 0;
        for (const auto &a : questions.asked()) {
            if (a.kind == kind && (text.isEmpty() || ScriptedQuestions::headline(a.text) == text))
                ++n;
        }
        return n;
    }

    QTemporaryDir dir;
    std::unique_ptr<cardsim::CardSimulator> sim;
    ScriptedQuestions questions;
    std::unique_ptr<bloqueur::MainWindow> window; // last: goes first
};

// Puts a number in slot n as the editor would.
inline void occupy(bloqueur::NumberTable &table, int n, const QString &digits,
                   bloqueur::SlotMode mode = bloqueur::SlotMode::Authorised)
{
    table.setNumber(n, digits.leftJustified(bloqueur::NumberLength, QLatin1Char('-')));
    table.setOccupied(n, true);
    table.setMode(n, mode);
}
