/*
 * Keeps the numbered slots, each with a number text, a mode and an occupied flag, and reports
 * changes through Qt signals. Setters compare first, then store, then emit, so an unchanged value
 * stays silent and a handler that reads back sees the new one. The slot setters leave the modified
 * flag alone, whereas setAllowOthers and deleteNumber go through markEdited. buildModeWord packs
 * the modes and the others flag into 16 bits, and applyModeWord unpacks such a word after
 * shownModeWord has reduced it.
 */
#include "numbertable.h"


namespace bloqueur {

namespace {

// Has to hold before n - 1 is cast to size_t: n = 0 would wrap to a huge index.
[[nodiscard]] bool validSlot(int n)
{
    return n >= 1 && n <= SlotCount;
}

} // namespace

NumberText emptyNumberText()
{
    return NumberText(NumberLength, QLatin1Char(EmptyPosition));
}

QString modeCaption(SlotMode mode)
{
    return mode == SlotMode::Authorised ? QStringLiteral("Autorisé") : QStringLiteral("Bloqué");
}

NumberTable::NumberTable(QObject *parent) : QObject(parent) {}

// The reference follows the live slot, so a caller that needs the old value across a setter must
// copy it.
const NumberSlot &NumberTable::slot(int n) const
{
    // Callers outside 1..15 get a blank slot rather than reading past the array.
    static const NumberSlot blank;
    return validSlot(n) ? m_slots[static_cast<size_t>(n - 1)] : blank;
}

void NumberTable::setNumber(int n, const NumberText &number)
{
    if (!validSlot(n))
        return;
    NumberText &current = m_slots[static_cast<size_t>(n - 1)].number;
    if (current == number)
        return;
    current = number;
    Q_EMIT slotChanged(n);
}

void NumberTable::setMode(int n, SlotMode mode)
{
    if (!validSlot(n))
        return;
    SlotMode &current = m_slots[static_cast<size_t>(n - 1)].mode;
    if (current == mode)
        return;
    current = mode;
    Q_EMIT slotChanged(n);
}

void NumberTable::setOccupied(int n, bool occupied)
{
    if (!validSlot(n))
        return;
    bool &current = m_slots[static_cast<size_t>(n - 1)].occupied;
    if (current == occupied)
        return;
    current = occupied;
    Q_EMIT slotChanged(n);
}

void NumberTable::setAllowOthers(bool allow)
{
    if (m_allowOthers == allow)
        return;
    m_allowOthers = allow;
    Q_EMIT allowOthersChanged(allow);
    markEdited();
}

void NumberTable::setBlockedCount(const QString &text)
{
    if (m_blockedCount == text)
        return;
    m_blockedCount = text;
    Q_EMIT blockedCountChanged(text);
}

void NumberTable::setModified(bool modified)
{
    if (m_modified == modified)
        return;
    m_modified = modified;
    Q_EMIT modifiedChanged(modified);
}

// edited() goes out on each call, even when the table was already modified; modifiedChanged comes
// only when the flag flips.
void NumberTable::markEdited()
{
    setModified(true);
    Q_EMIT edited();
}

int NumberTable::occupiedCount() const
{
    int count = 0;
    for (const NumberSlot &s : m_slots) {
        if (s.occupied)
            ++count;
    }
    return count;
}

// AllowOthers, the counter text and the modified flag keep their values.
void NumberTable::clear()
{
    const NumberText empty = emptyNumberText();
    for (int n = 1; n <= SlotCount; ++n) {
        setNumber(n, empty);
        setOccupied(n, false);
        setMode(n, SlotMode::Authorised);
    }
}

void NumberTable::toggleMode(int n)
{
    setMode(n, slot(n).mode == SlotMode::Authorised ? SlotMode::Blocked : SlotMode::Authorised);
}

void NumberTable::deleteNumber(int k)
{
    // Any k from 15 up empties slot 15; below 1 there is no slot to delete.
    if (k < 1)
        return;

    const NumberText empty = emptyNumberText();
    if (k >= SlotCount) {
        setNumber(SlotCount, empty);
        setOccupied(SlotCount, false);
        setMode(SlotCount, SlotMode::Authorised);
    } else {
        // A load can leave gaps, so shift up to the last occupied slot rather than
        // occupiedCount(), and carry the occupied flag along; without gaps both agree.
        int last = 0;
        for (int n = 1; n <= SlotCount; ++n) {
            if (slot(n).occupied)
                last = n;
        }
        // With slot 15 occupied, stopping at 14 keeps j + 1 in range; the step j = 14 already
        // blanks slot 15's number.
        if (last == SlotCount)
            last = SlotCount - 1;

        for (int j = k; j <= last; ++j) {
            // A copy, because setNumber(j + 1, empty) below rewrites the slot that slot() refers
            // to.
            const NumberSlot next = slot(j + 1);
            setNumber(j, next.number);
            setNumber(j + 1, empty);
            setMode(j, next.mode);
            setOccupied(j, next.occupied);
        }

        // The shift blanks only the number of the slot it moved from. After a full table shifts,
        // slot 15 still has its old flag and mode until this pass resets them.
        for (int n = 1; n <= SlotCount; ++n) {
            if (slot(n).number == empty) {
                setOccupied(n, false);
                setMode(n, SlotMode::Authorised);
            }
        }
    }
    markEdited();
}

// With only slots 1 and 3 authorised and other numbers refused, the word is 1 + 4 = 5.
ModeWord NumberTable::buildModeWord() const
{
    quint32 word = 0;
    for (int n = 1; n <= SlotCount; ++n) {
        if (slot(n).mode == SlotMode::Authorised)
            word |= 1u << (n - 1);
    }
    if (m_allowOthers)
        word |= OthersFlag;
    return static_cast<ModeWord>(word);
}

ModeWord shownModeWord(qint32 answer)
{
    // The card's reading of its answer: a negative value counts by its lowest bit alone,
    // and bits past the others bit are no slot's.
    const quint32 bits = static_cast<quint32>(answer);
    // 65541 (0x10005) gives 5, and -2 gives 0 because its lowest bit is clear.
    const quint32 word = answer >= 0 ? bits & 0xFFFFu : bits & 1u;
    return static_cast<ModeWord>(word);
}

void NumberTable::applyModeWord(qint32 value)
{
    const ModeWord word = shownModeWord(value);
    for (int n = 1; n <= SlotCount; ++n)
        setMode(n, (word & (1u << (n - 1))) != 0 ? SlotMode::Authorised : SlotMode::Blocked);
    // When the flag differs from the current one, this also marks the table edited, unlike the
    // setMode calls above.
    setAllowOthers((word & OthersFlag) != 0);
}

} // namespace bloqueur
