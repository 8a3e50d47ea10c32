#pragma once

#include "questions.h"

#include <QStringList>
#include <QVector>
#include <functional>
#include <utility>

// Answers the program's boxes from a script and records what was asked.
class ScriptedQuestions : public bloqueur::Questions
{
public:
    struct Asked {
        QString kind; // "message", "yesno", "okcancel", "error", "beep", "savefile", "openfile"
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
    // Runs while a question is open, before its answer: what the world does meanwhile.
    std::function<void()> whileAsking;
    void error(const QString &title, const QString &text) override
    {
        m_asked.append({QStringLiteral("error"), title, text});
    }
    void beep() override { m_asked.append({QStringLiteral("beep"), {}, {}}); }
    // The file dialogs: recorded with the folder they open in; answered with the next
    // scripted path ("" = cancelled).
    QString askSaveFile(const QString &title, const QString &path, const QString &) override
    {
        m_asked.append({QStringLiteral("savefile"), title, path});
        return m_paths.isEmpty() ? QString() : m_paths.takeFirst();
    }
    QString askOpenFile(const QString &title, const QString &path, const QString &) override
    {
        m_asked.append({QStringLiteral("openfile"), title, path});
        return m_paths.isEmpty() ? QString() : m_paths.takeFirst();
    }
    void scriptPaths(const QStringList &paths) { m_paths += paths; }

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
    bool nextAnswer()
    {
        if (whileAsking)
            std::exchange(whileAsking, nullptr)();
        return m_answers.isEmpty() ? false : m_answers.takeFirst();
    }

    QVector<Asked> m_asked;
    QVector<bool> m_answers;
    QStringList m_paths;
};
