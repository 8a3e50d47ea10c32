/*
 * Builds the French phrases that describe a slot, its mode and the counter. The button names start
 * from the word for a free slot and use the slot's digits or mode only when it is occupied; no
 * state is kept between calls.
 */
#include "accessiblenames.h"

#include "numbertext.h"
#include "texts.h"

#include <QStringList>

namespace bloqueur::accessiblenames {

namespace {

QString freeSlot()
{
    return QStringLiteral("libre");
}

} // namespace

QString spokenNumber(const NumberText &number)
{
    const QString digits = digitsOf(number);
    if (digits.isEmpty())
        return QStringLiteral("aucun chiffre");
    QStringList pairs;
    // mid() stops at the end of the string, so an odd count leaves one digit on its own: 0612345
    // gives 06, 12, 34 and 5.
    for (qsizetype i = 0; i < digits.size(); i += 2)
        pairs << digits.mid(i, 2);
    return pairs.join(QLatin1Char(' '));
}

QString numberButtonName(int slot, const NumberSlot &s)
{
    QString number = freeSlot();
    if (s.occupied) {
        number = digitsOf(s.number);
        // An occupied slot whose digits were all erased, before the editor removes it.
        if (number.isEmpty())
            number = texts::emptyNumber();
    }
    return QStringLiteral("Numéro %1 : %2").arg(slot).arg(number);
}

QString withName(const QString &spoken, const QString &name)
{
    return name.isEmpty() ? spoken : spoken + QStringLiteral(", ") + name;
}

QString modeButtonName(int slot, const NumberSlot &s)
{
    // A free slot's mode field is never read.
    return QStringLiteral("Mode du numéro %1 : %2")
        .arg(slot)
        .arg(s.occupied ? modeCaption(s.mode) : freeSlot());
}

QString counterName(const QString &count)
{
    return QStringLiteral("Appels bloqués : %1").arg(count.trimmed());
}

QString allowOthersName()
{
    return QStringLiteral("Autoriser les autres numéros");
}

} // namespace bloqueur::accessiblenames
