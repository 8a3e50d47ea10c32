#pragma once

#include "cardfacts.h"

#include <QObject>
#include <QString>
#include <array>

namespace bloqueur {

// 14 characters: the digits from the left, "-" in every position without one.
using NumberText = QString;
[[nodiscard]] NumberText emptyNumberText();

enum class SlotMode { Authorised, Blocked };

// "Autorisé" / "Bloqué"
[[nodiscard]] QString modeCaption(SlotMode mode);

// Bit n-1 set: slot n Authorised (n = 1..15); bit 15: other numbers allowed.
using ModeWord = quint16;

// The mode word a load shows for the card's answer to "U": bits past 15 are dropped, and a
// negative answer keeps its lowest bit alone ("-1" reads 1). Loads and the check after a
// save both read the answer through here.
[[nodiscard]] ModeWord shownModeWord(qint32 answer);

struct NumberSlot {
    NumberText number = emptyNumberText();
    SlotMode mode = SlotMode::Authorised;
    bool occupied = false;
};

// The table the user edits and the card stores. The window mirrors it through the
// signals: every change of a slot, of AllowOthers, of the counter text or of Modified
// is announced.
class NumberTable : public QObject
{
    Q_OBJECT
public:
    explicit NumberTable(QObject *parent = nullptr);

    // n is 1..15
    [[nodiscard]] const NumberSlot &slot(int n) const;
    void setNumber(int n, const NumberText &number);
    void setMode(int n, SlotMode mode);
    void setOccupied(int n, bool occupied);

    [[nodiscard]] bool allowOthers() const { return m_allowOthers; }
    // A change has the effect of the check box's change handling: the table is edited.
    void setAllowOthers(bool allow);

    [[nodiscard]] QString blockedCount() const { return m_blockedCount; }
    void setBlockedCount(const QString &text);

    [[nodiscard]] bool isModified() const { return m_modified; }
    void setModified(bool modified);
    // Sets Modified and announces edited(): every user edit goes through here.
    void markEdited();

    [[nodiscard]] int occupiedCount() const;
    void clear();
    void toggleMode(int n);
    // Removes slot k's number and closes the gap; k of 15 or more empties slot 15. Marks the
    // table edited.
    void deleteNumber(int k);
    [[nodiscard]] ModeWord buildModeWord() const;
    void applyModeWord(qint32 value);

Q_SIGNALS:
    void slotChanged(int n);
    void allowOthersChanged(bool allow);
    void blockedCountChanged(const QString &text);
    void modifiedChanged(bool modified);
    void edited();

private:
    std::array<NumberSlot, SlotCount> m_slots{};
    bool m_allowOthers = true;
    QString m_blockedCount = QStringLiteral("0");
    bool m_modified = false;
};

} // namespace bloqueur
