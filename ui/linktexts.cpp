/*
 * Turns the outcome of an exchange with the card into the French sentence shown to the user.
 * textFor chooses by error code, and an empty string means there is nothing to say. For a failed
 * read-back, notStored names what differs, with slotsPhrase wording the slot numbers.
 */
#include "linktexts.h"

#include "texts.h"

#include <QStringList>

namespace bloqueur {

namespace {

// "le numéro 7", "les numéros 3 et 7", "les numéros 2, 3 et 7"
QString slotsPhrase(const QList<int> &slots)
{
    // One number has nothing to put before "et". The list must not be empty, which notStored
    // checks before calling.
    if (slots.size() == 1)
        return QStringLiteral("le numéro %1").arg(slots.first());
    QStringList numbers;
    for (int n : slots)
        numbers << QString::number(n);
    const QString last = numbers.takeLast();
    return QStringLiteral("les numéros %1 et %2").arg(numbers.join(QStringLiteral(", ")), last);
}

} // namespace

QString texts::notANumber(const QByteArray &text)
{
    return QStringLiteral("'%1' n'est pas une valeur entière valide")
        .arg(QString::fromLatin1(text));
}

QString texts::notStored(const ReadBackMismatch &mismatch)
{
    QStringList parts;
    if (!mismatch.slots.isEmpty())
        parts << slotsPhrase(mismatch.slots);
    if (mismatch.modes)
        parts << QStringLiteral("les modes");
    if (mismatch.counter)
        parts << QStringLiteral("la remise à zéro du compteur");
    if (parts.isEmpty())
        return {};
    const QString last = parts.takeLast();
    // Slots 3 and 7 plus the modes give "les numéros 3 et 7 ni les modes"; a single part stands
    // alone.
    const QString what =
        parts.isEmpty() ? last : parts.join(QStringLiteral(", ")) + QStringLiteral(" ni ") + last;
    return QStringLiteral("La carte n'a pas enregistré %1. Enregistrez à nouveau.").arg(what);
}

QString textFor(const LinkResult &result)
{
    switch (result.error) {
    case LinkError::None:
    case LinkError::Cancelled:
        return {};
    case LinkError::NotConnected:
        return texts::noConnection();
    // Silence and garbled replies share one message.
    case LinkError::NoCommunication:
    case LinkError::Garbled:
        return texts::noCommunication();
    case LinkError::LineLost:
        return texts::lineLost();
    case LinkError::NotANumber:
        return texts::notANumber(result.rejectedText);
    case LinkError::PortUnavailable:
        return texts::portUnavailable();
    case LinkError::NotStored:
        return texts::notStored(result.mismatch);
    }
    return {};
}

} // namespace bloqueur
