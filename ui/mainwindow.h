#pragma once

#include "numbertable.h"
#include "uiservices.h"

#include <QMainWindow>
#include <QPoint>
#include <QSize>
#include <array>
#include <memory>

class QAction;
class QActionGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;

namespace bloqueur {

class AboutBox;
class CardLink;
class NumberEditor;
class Questions;

// The main window: the fifteen slot rows mirror the NumberTable, the other controls
// start the link's commands. It provides the services the link calls.
class MainWindow : public QMainWindow, public UiServices
{
    Q_OBJECT
public:
    static constexpr int ClientWidth = 392;
    static constexpr int ClientHeight = 376;

    // questions null: real message boxes owned by this window.
    explicit MainWindow(Questions *questions = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    using QWidget::isEnabled;
    using QWidget::setEnabled;

    // Top-left corner that centres a window of the given outer size, each half

    [[nodiscard]] NumberTable &table() { return m_table; }
    [[nodiscard]] CardLink &link() { return *m_link; }
    [[nodiscard]] NumberEditor *editor() const { return m_editor.get(); }
    [[nodiscard]] AboutBox *about() const { return m_about.get(); }

    // "Nfil3", "MOD12"...: a slot button by name, letter case ignored; null when none.
    [[nodiscard]] QPushButton *slotButton(const QString &name) const;

    // Handlers
    void FormCreate();
    void FormActivate();
    [[nodiscard]] bool FormCloseQuery();
    void Mod1Click(int n);
    void Nfil1Click(int n);
    void AjouterClick() { OpenEditorForAdd(); }
    void Ajoutermodifiersupprimer1Click() { OpenEditorForAdd(); }
    void OpenEditorForAdd();
    void CheckBox1Click();
    void razClick();
    void Button1Click();
    void Rafraichir1Click() { Button1Click(); }
    void enregistrerClick();
    void Enregistrerdanslacarte1Click() { enregistrerClick(); }
    void Gestioncarte1Click();
    void Com11Click();
    void Com21Click();
    void Com31Click();
    void Com41Click();
    void Dconnecter1Click();
    void Reconnecter1Click();
    void quitterClick();
    void Quitter1Click();
    void Apropos1Click();

    // UiServices
    void messageBox(const QString &text) override;
    [[nodiscard]] bool askYesNo(const QString &title, const QString &text) override;
    [[nodiscard]] bool askOkCancel(const QString &title, const QString &text) override;
    void beep() override;
    void pumpMessages() override;
    void refresh() override;
    void setBusyCursor(bool on) override;
    void setEnabled(Control control, bool enabled) override;
    [[nodiscard]] bool isEnabled(Control control) const override;
    void checkPortItem(int n) override;
    void parkFocus() override;

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void buildControls();
    void buildMenu();
    void showSlot(int n);
    void showAllowOthers(bool allow);
    void showBlockedCount(const QString &text);
    [[nodiscard]] bool askUnsavedChanges();
    // Ends the event loop without closing the window, so no close question follows.
    static void endApplication();
    // Runs a handler's body; an exception that leaves it is shown and dropped.
    template <typename Body> void guarded(Body body);

    std::unique_ptr<Questions> m_ownQuestions;
    Questions *m_questions = nullptr;
    NumberTable m_table;

    QLabel *m_header = nullptr; // StaticText6, the focus parking place
    std::array<QPushButton *, SlotCount> m_nfil{};
    std::array<QPushButton *, SlotCount> m_mod{};
    QCheckBox *m_allowOthers = nullptr;
    QLabel *m_counter = nullptr;
    QPushButton *m_ajouter = nullptr;
    QPushButton *m_raz = nullptr;
    QPushButton *m_enregistrer = nullptr;
    QPushButton *m_charger = nullptr;
    QPushButton *m_quitter = nullptr;

    QMenu *m_gestion = nullptr;
    QAction *m_enregistrerItem = nullptr;
    std::array<QAction *, 4> m_comItems{};
    QActionGroup *m_comGroup = nullptr;
    QAction *m_dconnecter = nullptr;
    QAction *m_reconnecter = nullptr;
    QAction *m_apropos = nullptr;

    bool m_activated = false;
    bool m_cursorOverridden = false;

    // Created in this order once the controls exist; destroyed before the table.
    std::unique_ptr<CardLink> m_link;
    std::unique_ptr<AboutBox> m_about;
    std::unique_ptr<NumberEditor> m_editor;
};

} // namespace bloqueur
