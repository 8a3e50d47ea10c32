#pragma once

#include <QDialog>
#include <array>

class QLabel;
class QPushButton;

namespace bloqueur {

class NumberTable;
class Questions;

// The keypad dialog that adds, changes or deletes one number. Created once, hidden; each
// opening runs it modally and writes the result straight into the table.
class NumberEditor : public QDialog
{
    Q_OBJECT
public:
    NumberEditor(NumberTable &table, Questions &questions, QWidget *parent = nullptr);

    // Each returns when the dialog closes. A reader hears the dialog as "Nouveau numéro" or
    // "Numéro 3", its title as the description.
    void openForAdd();
    void openForChange(int slot);

    // The display "aff".
    [[nodiscard]] QString display() const;

    // A keypad button clicked: it becomes the last key, then its digit is typed.
    void pressKey(QPushButton *key);
    // One typed character: a digit is added, a backspace erases, anything else is ignored.
    void typeDigit(QChar c);
    // Erases the last digit and gives the focus back to the last key.
    void eraseDigit();
    // "Supprimer ce N°": deletes the slot being changed.
    void deleteNumber();
    // "Valider": checks for a duplicate, then writes the display into the table.
    void validate();
    // "Annuler" and Esc.
    void reject() override;

Q_SIGNALS:
    // After each key that changed the display: its digits in pairs, "06 12 34 5", for the
    // main window to say. Said from there, a reader hears the number alone, without the
    // dialog's name each time.
    void numberSpoken(const QString &spoken);

protected:
    void showEvent(QShowEvent *event) override;
    // Return and Enter validate, Esc cancels, digits and Backspace edit the number,
    // whichever control has the focus.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    // Run before each showing: the display and "Supprimer ce N°" for the mode, the focus
    // on "0".
    void prepare();
    void setDisplay(const QString &numberText);
    void focusLastKey();
    // Gives the focus to button with the focus frame drawn.
    void showFocusOn(QPushButton *button);
    void reportDuplicate();
    [[nodiscard]] bool isKeypadKey(const QWidget *widget) const;
    [[nodiscard]] int firstFreeSlot() const;

    NumberTable &m_table;
    Questions &m_questions;

    bool m_adding = false;
    int m_editedSlot = 0;                   // the slot a change was opened on, 1..15
    QPushButton *m_lastKey = nullptr;       // the keypad button that last had the focus
    std::array<QPushButton *, 10> m_keys{}; // touche0..touche9, indexed by digit

    QLabel *m_display = nullptr;
    QPushButton *m_erase = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_validate = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace bloqueur
