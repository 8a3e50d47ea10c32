#pragma once

#include "questions.h"

#include <QStringList>
#include <QVector>

// Answers the program's boxes from a script and records what was asked.
class ScriptedQuestions : public bloqueur::Questions
{
public:
    struct Asked {
        QString kind; // "message", "yesno", "okcancel", "error", "beep"
        QString title;
        QString text;
    };

    void message(const QString &text) override
    {
        m_asked.append({QStringLiteral("message"), {}, text});
    }
    bool askYesNo(const QString &title, const QString &text) override
    {
        m_asked.append({QStringLiteral("yesno"), title, text});
        return nextAnswer();
    }
    bool askOkCancel(const QString &title, const QString &text) override
    {
        m_asked.append({QStringLiteral("okcancel"), title, text});
        return nextAnswer();
    }
    void error(const QString &title, const QString &text) override
    {
        m_asked.append({QStringLiteral("error"), title, text});
    }
    void beep() override { m_asked.append({QStringLiteral("beep"), {}, {}}); }

    // Answers for the questions to come, in order; true = "Oui"/"OK". When the script runs
    // out, the answer is false.
    void script(std::initializer_list<bool> answers) { m_answers += QVector<bool>(answers); }
    [[nodiscard]] const QVector<Asked> &asked() const { return m_asked; }
    void clear()
    {
        m_asked.clear();
        m_answers.clear();
    }

private:
    bool nextAnswer() { return m_answers.isEmpty() ? false : m_answers.takeFirst(); }

    QVector<Asked> m_asked;
    QVector<bool> m_answers;
};
