/*
 * Calls made through the interface leave their trace in public lists, counters and last values,
 * for a test to read afterwards. Both kinds of question draw replies from one queue, which has to
 * be filled before they are asked because nothing here waits for a user. Control states live in a
 * map and read back as last set.
 */
#pragma once

#include "uiservices.h"

#include <QCoreApplication>
#include <QMap>
#include <QStringList>
#include <QVector>

// Stands in for the main window: records what the link shows and answers its questions
// from a script.
class FakeUi : public bloqueur::UiServices
{
public:
    using Control = bloqueur::Control;

    FakeUi()
    {
        // The window's start state.
        for (Control c :
             {Control::GestionCarte, Control::Apropos, Control::Ajouter, Control::CheckBox,
              Control::Quitter, Control::Raz, Control::Dconnecter, Control::Reconnecter})
            m_enabled[c] = true;
        m_enabled[Control::Enregistrer] = false;
    }

    void messageBox(const QString &text) override { messages.append(text); }
    bool askYesNo(const QString &title, const QString &text) override
    {
        questions.append(title + QLatin1Char('|') + text);
        return next();
    }
    bool askOkCancel(const QString &title, const QString &text) override
    {
        questions.append(title + QLatin1Char('|') + text);
        return next();
    }
    void beep() override { ++beeps; }
    void pumpMessages() override
    {
        ++pumps;
        // Lets due timers and queued signals run before the caller goes on.
        QCoreApplication::processEvents();
    }
    void refresh() override {}
    void setBusyCursor(bool on) override
    {
        busy = on;
        busyCalls.append(on);
    }
    void setEnabled(Control control, bool enabled) override
    {
        m_enabled[control] = enabled;
        ++enableCalls;
    }
    // A control that was never set reads as disabled.
    bool isEnabled(Control control) const override { return m_enabled.value(control); }
    void checkPortItem(int n) override { checkedPort = n; }
    void parkFocus() override { ++focusParks; }

    void answer(std::initializer_list<bool> answers) { m_answers += QVector<bool>(answers); }
    // Unused answers, control states and the other counters survive: pumps at 5 stays 5, while
    // beeps returns to 0.
    void clearRecords()
    {
        messages.clear();
        questions.clear();
        busyCalls.clear();
        beeps = 0;
    }

    QStringList messages;
    QStringList questions;
    QVector<bool> busyCalls;
    int beeps = 0;
    int enableCalls = 0;
    int pumps = 0;
    int focusParks = 0;
    bool busy = false;
    int checkedPort = 1;

private:
    // An exhausted script means no: after answer({true}), two questions get true, then false.
    bool next() { return m_answers.isEmpty() ? false : m_answers.takeFirst(); }

    QMap<Control, bool> m_enabled;
    QVector<bool> m_answers;
};
