#pragma once

#include <QDialog>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

namespace bloqueur {

class CardController;
class Questions;

// The keypad dialog that adds, changes or deletes one number. Created once, hidden; each
// opening runs it modally. The number typed goes to the controller, which edits the table
// or says why not; the dialog closes on an edit done and stays open otherwise.
class NumberEditor : public QDialog
{
    Q_OBJECT
public:
    NumberEditor(CardController &controller, Questions &questions, QWidget *parent = nullptr);

    // Each returns when the dialog closes. A reader hears the dialog as "Nouveau numéro" or
    // "Numéro 3", its title as the description.
    void openForAdd();
    void openForChange(int slot);

    // The display "aff".
    [[nodiscard]] QString display() const;
    // The field "nom": the name of the number, typed freely.
    [[nodiscard]] QString name() const;

    // A keypad button clicked: it becomes the last key, then its digit is typed.
    void pressKey(QPushButton *key);
    // One typed character: a digit is added, a backspace erases, anything else is ignored.
    void typeDigit(QChar c);
    // Erases the last digit and gives the focus back to the last key.
    void eraseDigit();
    // "Supprimer ce N°": asks the controller to delete the slot being changed.
    void deleteNumber();
    // "Valider": asks the controller to add or change the number shown.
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
    [[nodiscard]] bool isKeypadKey(const QWidget *widget) const;
    void buildNameRow(QWidget *client);
    // Until the user types in it, the name field shows the name of the number on display,
    // or, for a number without one, the name the dialog opened with.
    void followNumberWithName();

    CardController &m_controller;
    Questions &m_questions; // the beep of a full display

    bool m_adding = false;
    int m_editedSlot = 0;                   // the slot a change was opened on, 1..15
    QPushButton *m_lastKey = nullptr;       // the keypad button that last had the focus
    std::array<QPushButton *, 10> m_keys{}; // touche0..touche9, indexed by digit

    QLabel *m_display = nullptr;
    QPushButton *m_erase = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_validate = nullptr;
    QPushButton *m_cancel = nullptr;

    QLineEdit *m_name = nullptr;
    QString m_openingName;
    bool m_nameTyped = false; // the user typed in the name field since the opening
};

} // namespace bloqueur
