#pragma once

#include "listfile.h"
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
        QString kind; // "message", "warning", "yesno", "okcancel", "error", "beep", "savefile",
                      // "openfile"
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
    void warning(const QString &text) override
    {
        m_asked.append({QStringLiteral("warning"), {}, text});
    }
    void beep() override { m_asked.append({QStringLiteral("beep"), {}, {}}); }
    // The file dialogs: recorded with the folder they open in; answered with the next
    // scripted path ("" = cancelled).
    QString askSaveFile(const QString &title, const QString &path, const QString &filter) override
    {
        m_asked.append({QStringLiteral("savefile"), title, path});
        m_filters << filter;
        return m_paths.isEmpty() ? QString() : m_paths.takeFirst();
    }
    QString askOpenFile(const QString &title, const QString &path, const QString &filter) override
    {
        m_asked.append({QStringLiteral("openfile"), title, path});
        m_filters << filter;
        return m_paths.isEmpty() ? QString() : m_paths.takeFirst();
    }
    void scriptPaths(const QStringList &paths) { m_paths += paths; }
    // The file dialogs' filters, in the order they were asked.
    [[nodiscard]] const QStringList &filters() const { return m_filters; }

    // The previews of imports: recorded with what they showed, answered with the next
    // scripted choice; when the script runs out, as Enter answers: "Importer", the
    // corrections as proposed.
    struct Preview {
        QString fileName;
        bloqueur::ImportPlan plan;
        bloqueur::NumberList current;
    };
    bloqueur::ImportChoice previewImport(const QString &fileName, const bloqueur::ImportPlan &plan,
                                         const bloqueur::NumberList &current) override
    {
        m_previews.append({fileName, plan, current});
        if (whileAsking)
            std::exchange(whileAsking, nullptr)();
        return m_choices.isEmpty() ? bloqueur::ImportChoice::Corrected : m_choices.takeFirst();
    }
    void scriptPreviews(std::initializer_list<bloqueur::ImportChoice> choices)
    {
        m_choices += QVector<bloqueur::ImportChoice>(choices);
    }
    [[nodiscard]] const QVector<Preview> &previews() const { return m_previews; }
    // Notices ask nothing: they are kept apart from the questions.
    void notify(const QString &text) override { m_notices << text; }
    [[nodiscard]] const QStringList &notices() const { return m_notices; }

    // Answers for the questions to come, in order; true = "Oui"/"OK". When the script runs
    // out, the answer is false.
    void script(std::initializer_list<bool> answers) { m_answers += QVector<bool>(answers); }
    [[nodiscard]] const QVector<Asked> &asked() const { return m_asked; }
    // A card or port message's first line: the program's short text, before what to do.
    [[nodiscard]] static QString headline(const QString &text)
    {
        return text.section(QLatin1Char('\n'), 0, 0);
    }
    void clear()
    {
        m_asked.clear();
        m_answers.clear();
        m_previews.clear();
        m_choices.clear();
        m_notices.clear();
        m_filters.clear();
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
    QVector<Preview> m_previews;
    QVector<bloqueur::ImportChoice> m_choices;
    QStringList m_notices;
    QStringList m_filters;
};
