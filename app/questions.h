#pragma once

#include <QString>

namespace bloqueur {

struct ImportPlan;
struct NumberList;

// What the user answers to the preview of an import: Cancel, or an import with the
// doubtful numbers as written or corrected; KeepWritten added to either (with |) keeps
// the +33 forms' digits as written rather than in national form.
enum class ImportChoice { Cancel = 0, AsWritten = 1, Corrected = 2, KeepWritten = 4 };

[[nodiscard]] constexpr ImportChoice operator|(ImportChoice a, ImportChoice b)
{
    return ImportChoice(int(a) | int(b));
}

// True when choice holds part: includes(AsWritten | KeepWritten, KeepWritten).
[[nodiscard]] constexpr bool includes(ImportChoice choice, ImportChoice part)
{
    return (int(choice) & int(part)) == int(part) && part != ImportChoice::Cancel;
}

// The modal boxes of the program. The window's services and the number editor ask
// through this, so that tests can answer in place of the user.
class Questions
{
public:
    virtual ~Questions() = default;
    // A text with one OK button, titled with the program's title.
    virtual void message(const QString &text) = 0;
    // Buttons "Oui" / "Non", "Oui" the default, no icon; true for "Oui".
    [[nodiscard]] virtual bool askYesNo(const QString &title, const QString &text) = 0;
    // Buttons "OK" / "Annuler", Escape gives "Annuler"; true for "OK".
    [[nodiscard]] virtual bool askOkCancel(const QString &title, const QString &text) = 0;
    // The error icon, one "OK" button.
    virtual void error(const QString &title, const QString &text) = 0;
    // What happened with the card or the port and what to do: the warning icon, one "OK"
    // button, titled with the program's title.
    virtual void warning(const QString &text) = 0;
    // The system's default sound.
    virtual void beep() = 0;
    // The standard file dialogs, starting at path; empty when the user cancels.
    [[nodiscard]] virtual QString askSaveFile(const QString &title, const QString &path,
                                              const QString &filter) = 0;
    [[nodiscard]] virtual QString askOpenFile(const QString &title, const QString &path,
                                              const QString &filter) = 0;
    // The list that a file would give, shown before anything changes (plan.ok()); current
    // is the table's list now. "Importer" the default button, Escape cancels.
    [[nodiscard]] virtual ImportChoice
    previewImport(const QString &fileName, const ImportPlan &plan, const NumberList &current) = 0;
    // A passing notice: no button to press, it goes by itself and takes no focus.
    virtual void notify(const QString &text) = 0;
};

} // namespace bloqueur
