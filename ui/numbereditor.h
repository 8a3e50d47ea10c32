#pragma once

#include <QDialog>
#include <QPoint>
#include <array>

class QFrame;
class QLabel;
class QPushButton;
class QRect;
class QSize;

namespace bloqueur {

class NumberTable;
class Questions;

// The keypad dialog that adds, changes or deletes one number. Created once, hidden,
// shown modally by the main window.
class NumberEditor : public QDialog
{
    Q_OBJECT
public:
    NumberEditor(NumberTable &table, Questions &questions, QWidget *parent = nullptr);

    // Run the dialog modally to add a number in the first free slot, or to change slot n.
    void openForAdd();
    void openForChange(int slot);

    // The display "aff": the main window puts the edited slot's number here before a change.
    void setDisplay(const QString &numberText);
    [[nodiscard]] QString display() const;

    void FormCreate();
    void FormShow();
    void touche1Click(QPushButton *key);
    void touche1KeyPress(QChar c);
    void KeyDigit(QChar c);
    void EraseDigit();
    void supprClick();
    void supprimerClick();
    void ValiderClick();
    void annulerClick();

    // Esc and closing the window both land here.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void focusLastKey();
    void reportDuplicate();
    void deleteEditedSlot();
    [[nodiscard]] int firstFreeSlot() const;

    NumberTable &m_table;
    Questions &m_questions;
    bool m_adding = false;
    int m_editedSlot = 0;
    QPushButton *m_lastKey = nullptr;

    QLabel *m_aff = nullptr;
    QFrame *m_panel1 = nullptr;
    std::array<QPushButton *, 10> m_keys{}; // touche0..touche9, indexed by digit
    QPushButton *m_suppr = nullptr;
    QFrame *m_shape1 = nullptr;
    QPushButton *m_supprimer = nullptr;
    QFrame *m_panel2 = nullptr;
    QPushButton *m_valider = nullptr;
    QPushButton *m_annuler = nullptr;
};

} // namespace bloqueur
