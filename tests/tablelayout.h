#pragma once

#include "numbertable.h"

#include <QStringList>

// A table written one token a slot, "<digits><a|b>": a = Authorised, b = Blocked; a slot
// is occupied when it has digits ("b" alone is an empty, unoccupied, Blocked slot).
namespace tablelayout {

using Layout = QStringList;

inline QString padded(const QString &digits)
{
    return digits + QString(bloqueur::NumberLength - digits.size(), QLatin1Char('-'));
}

// Missing slots at the end are empty and Authorised.
inline void fill(bloqueur::NumberTable &table, Layout layout)
{
    while (layout.size() < bloqueur::SlotCount)
        layout << QStringLiteral("a");
    for (int n = 1; n <= bloqueur::SlotCount; ++n) {
        const QString token = layout.at(n - 1);
        const QString digits = token.chopped(1);
        table.setNumber(n, padded(digits));
        table.setOccupied(n, !digits.isEmpty());
        table.setMode(n, token.endsWith(QLatin1Char('a')) ? bloqueur::SlotMode::Authorised
                                                          : bloqueur::SlotMode::Blocked);
    }
}

// The table read back in the same notation; "!" marks a slot whose number is malformed or
// whose occupied flag disagrees with its number. With dropEmptyTail, the empty Authorised
// slots at the end are left out.
inline Layout layoutOf(const bloqueur::NumberTable &table, bool dropEmptyTail = false)
{
    Layout layout;
    for (int n = 1; n <= bloqueur::SlotCount; ++n) {
        const bloqueur::NumberSlot &s = table.slot(n);
        QString digits = s.number;
        digits.remove(QLatin1Char('-'));
        QString token = digits + (s.mode == bloqueur::SlotMode::Authorised ? u'a' : u'b');
        if (padded(digits) != s.number || s.occupied == digits.isEmpty())
            token += QLatin1Char('!');
        layout << token;
    }
    while (dropEmptyTail && !layout.isEmpty() && layout.last() == QStringLiteral("a"))
        layout.removeLast();
    return layout;
}

} // namespace tablelayout
