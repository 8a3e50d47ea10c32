#pragma once

#include <QString>

namespace bloqueur {

// The command controls whose state the link switches.
enum class Control {
    GestionCarte, // the menu "Gestion carte" and every command in it
    Apropos,
    Ajouter,
    CheckBox,
    Quitter,
    Raz,
    Enregistrer,
    Dconnecter,
    Reconnecter,
};

// What the link needs from the user interface. The main window implements it; tests
// implement it with scripted answers.
class UiServices
{
public:
    virtual ~UiServices() = default;

    // A text with a single OK button, titled with the program's title.
    virtual void messageBox(const QString &text) = 0;
    // Yes is the default; true for Yes.
    [[nodiscard]] virtual bool askYesNo(const QString &title, const QString &text) = 0;
    // Escape gives Cancel; true for OK.
    [[nodiscard]] virtual bool askOkCancel(const QString &title, const QString &text) = 0;
    virtual void beep() = 0;
    // Handles every waiting event and returns.
    virtual void pumpMessages() = 0;
    // Repaints the main window at once.
    virtual void refresh() = 0;
    virtual void setBusyCursor(bool on) = 0;
    virtual void setEnabled(Control control, bool enabled) = 0;
    [[nodiscard]] virtual bool isEnabled(Control control) const = 0;
    // Checks port item n (1..4) of the "Port com" menu, unchecking the others.
    virtual void checkPortItem(int n) = 0;
    // Moves the keyboard focus to the "NUMERO" header.
    virtual void parkFocus() = 0;
};

} // namespace bloqueur
