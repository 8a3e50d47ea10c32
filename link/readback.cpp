#include "readback.h"

#include "frames.h"
#include "numbertable.h"

#include <QStringList>

namespace bloqueur {

namespace {

const QByteArray EmptyEntry(NumberLength, '-');

// "le numéro 7", "les numéros 3 et 7", "les numéros 2, 3 et 7"
QString slotsPhrase(const QList<int> &slots)
{
    if (slots.size() == 1)
        return QStringLiteral("le numéro %1").arg(slots.first());
    QStringList numbers;
    for (int n : slots)
        numbers << QString::number(n);
    const QString last = numbers.takeLast();
    return QStringLiteral("les numéros %1 et %2").arg(numbers.join(QStringLiteral(", ")), last);
}

// The slots compared: up to the last one, or up to the first empty slot sent when an
// occupied one follows it.
int comparedSlots(const SaveRequest &sent)
{
    int firstEmpty = 0;
    for (int n = 1; n <= SlotCount; ++n) {
        const bool empty = numberTextFromEntry(sent.numbers[size_t(n - 1)]) == EmptyEntry;
        if (empty && firstEmpty == 0)
            firstEmpty = n;
        else if (!empty && firstEmpty != 0)
            return firstEmpty;
    }
    return SlotCount;
}

} // namespace

QString readBackDifference(const SaveRequest &sent, const LoadedCard &read)
{
    QList<int> numbers;
    const int listed = std::min(read.count, SlotCount);
    for (int n = 1; n <= comparedSlots(sent); ++n) {
        const QByteArray wanted = numberTextFromEntry(sent.numbers[size_t(n - 1)]);
        const QByteArray found = n <= listed ? read.entries[size_t(n - 1)] : EmptyEntry;
        if (wanted != found)
            numbers << n;
    }

    QStringList parts;
    if (!numbers.isEmpty())
        parts << slotsPhrase(numbers);
    if (!read.modeWord || quint16(*read.modeWord) != sent.modeWord)
        parts << QStringLiteral("les modes");
    if (sent.resetCounter && sent.counterBefore) {
        bool isNumber = false;
        const uint counter = read.counter.toUInt(&isNumber);
        if (!isNumber || counter > *sent.counterBefore)
            parts << QStringLiteral("la remise à zéro du compteur");
    }
    if (parts.isEmpty())
        return {};
    const QString last = parts.takeLast();
    const QString what =
        parts.isEmpty() ? last : parts.join(QStringLiteral(", ")) + QStringLiteral(" ni ") + last;
    return QStringLiteral("La carte n'a pas enregistré %1. Enregistrez à nouveau.").arg(what);
}

} // namespace bloqueur
