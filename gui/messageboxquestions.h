#pragma once

#include "questions.h"

#include <QPointer>

class QLabel;
class QWidget;

namespace bloqueur {

// The real boxes, owned by parent. A passing notice stands beside its window, never over
// it, and goes as soon as another window takes the focus.
class MessageBoxQuestions : public Questions
{
public:
    explicit MessageBoxQuestions(QWidget *parent) : m_parent(parent) {}
    void message(const QString &text) override;
    [[nodiscard]] bool askYesNo(const QString &title, const QString &text) override;
    [[nodiscard]] bool askOkCancel(const QString &title, const QString &text) override;
    void error(const QString &title, const QString &text) override;
    void warning(const QString &text) override;
    void beep() override;
    [[nodiscard]] QString askSaveFile(const QString &title, const QString &path,
                                      const QString &filter) override;
    [[nodiscard]] QString askOpenFile(const QString &title, const QString &path,
                                      const QString &filter) override;
    [[nodiscard]] ImportChoice previewImport(const QString &fileName, const ImportPlan &plan,
                                             const NumberList &current) override;
    void notify(const QString &text) override;

private:
    // The notice goes before any box or dialog opens: it never covers one.
    void dismissNotice();

    QWidget *m_parent = nullptr;
    QPointer<QLabel> m_notice;
};

} // namespace bloqueur
