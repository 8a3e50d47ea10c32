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
class UiServices;
class Questions;
struct AppState;

// The keypad dialog that adds, changes or deletes one number. Created once, hidden,
// shown modally by the main window.
class NumberEditor : public QDialog
{
    Q_OBJECT
public:
    NumberEditor(NumberTable &table, UiServices &ui, Questions &questions, AppState &state,
                 QWidget *parent = nullptr);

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
    UiServices &m_ui;
    Questions &m_questions;
    AppState &m_state;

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
