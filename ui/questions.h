#pragma once

#include <QString>

class QWidget;

namespace bloqueur {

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
    // The system's beep.
    virtual void beep() = 0;
};

// The real boxes, owned by parent.
class MessageBoxQuestions : public Questions
{
public:
    explicit MessageBoxQuestions(QWidget *parent) : m_parent(parent) {}
    void message(const QString &text) override;
    [[nodiscard]] bool askYesNo(const QString &title, const QString &text) override;
    [[nodiscard]] bool askOkCancel(const QString &title, const QString &text) override;
    void error(const QString &title, const QString &text) override;
    void beep() override;

private:
    QWidget *m_parent = nullptr;
};

} // namespace bloqueur
