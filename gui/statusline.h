#pragma once

#include <QStatusBar>

class QLabel;

namespace bloqueur {

// A line that shows the last thing the program did and has a screen reader say it at once,
// wherever the focus is. Its message is a notification inside a status bar: Orca speaks a
// notification as soon as it shows, and, inside a status bar, without the word
// "notification".
class StatusLine : public QStatusBar
{
    Q_OBJECT
public:
    explicit StatusLine(QWidget *parent = nullptr);

    // Shows text and has it said, even when it is the text already shown.
    void announce(const QString &text);
    [[nodiscard]] QString text() const;
    // Empties the line without a word: what it said no longer holds.
    void clear();

private:
    QLabel *m_message = nullptr;
};

} // namespace bloqueur
