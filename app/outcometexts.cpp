/*
 * Builds the short French sentences that report what succeeded: a load, a save, an export, an
 * import or a counter reset. Each function depends on its arguments alone, and numbers() and
 * blockedCalls() settle singular and plural for the sentences that use them.
 */
#include "outcometexts.h"

namespace bloqueur::outcometexts {

namespace {

// The counter as the card sends it: digits, perhaps padded with blanks.
QString blockedCalls(const QString &count)
{
    const QString digits = count.trimmed();
    bool ok = false;
    const int n = digits.toInt(&ok);
    // French keeps the singular for 0 and 1. Text that is not an integer takes the plural and is
    // shown as it came, trimmed.
    if (ok && n <= 1)
        return QStringLiteral("%1 appel bloqué").arg(digits);
    return QStringLiteral("%1 appels bloqués").arg(digits);
}

} // namespace

QString numbers(int count)
{
    if (count <= 0)
        return QStringLiteral("aucun numéro");
    if (count == 1)
        return QStringLiteral("1 numéro");
    return QStringLiteral("%1 numéros").arg(count);
}

QString loaded(int count, const QString &blockedCount)
{
    return QStringLiteral("Carte chargée : %1, %2.")
        .arg(numbers(count), blockedCalls(blockedCount));
}

QString saved()
{
    return QStringLiteral("Liste enregistrée et vérifiée dans la carte.");
}

QString exported(int count, const QString &fileName)
{
    const QString what = count <= 0   ? QStringLiteral("Aucun numéro exporté")
                         : count == 1 ? QStringLiteral("1 numéro exporté")
                                      : QStringLiteral("%1 numéros exportés").arg(count);
    // One arg() call for both, so a file name containing "%1" is left intact.
    return QStringLiteral("%1 dans %2.").arg(what, fileName);
}

QString imported(int count)
{
    return QStringLiteral("Liste importée : %1 ; enregistrez-la dans la carte.")
        .arg(numbers(count));
}

QString counterReset()
{
    return QStringLiteral("Compteur remis à zéro ; la carte le sera à l'enregistrement.");
}

} // namespace bloqueur::outcometexts
