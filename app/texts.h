#pragma once

#include "cardfacts.h"

#include <QByteArray>
#include <QString>
#include <array>

namespace bloqueur {
struct ReadBackMismatch;
}

// The program's texts: its questions and their titles, what it says of the card link.
namespace bloqueur::texts {

inline QString programTitle()
{
    return QStringLiteral("Bloqueur d'appels");
}
inline QString notConnected()
{
    return QStringLiteral("non connecté");
}
inline QString closingAfterSave()
{
    return QStringLiteral("fermeture après l'enregistrement");
}
inline QString unsavedChanges()
{
    return QStringLiteral("Les modifications en cours vont être perdues...");
}
inline QString attention()
{
    return QStringLiteral("Attention...");
}
inline QString loadQuestion()
{
    return QStringLiteral("Charger depuis la carte ?");
}
inline QString connecting()
{
    return QStringLiteral("Connexion en cours...");
}
inline QString confirmation()
{
    return QStringLiteral("Confirmation");
}
inline QString allowAllQuestion()
{
    return QStringLiteral("Les choix actuels autorisent tous les numéros.\r"
                          "Voulez-vous conserver ces choix ?");
}
inline QString blockAllQuestion()
{
    return QStringLiteral("Les choix actuels bloquent tous les numéros.\r"
                          "Voulez-vous conserver ces choix ?");
}
inline QString error()
{
    return QStringLiteral("Erreur");
}
inline QString duplicateNumber()
{
    return QStringLiteral("Ce numéro existe déjà !!");
}

inline QString noConnection()
{
    return QStringLiteral("La connexion n'est pas active !");
}
inline QString noCommunication()
{
    return QStringLiteral("Pas de communication avec la carte..");
}
inline QString lineLost()
{
    return QStringLiteral("La liaison avec la carte est coupée");
}
inline QString portUnavailable()
{
    return QStringLiteral("Port occupé ou inexistant");
}
// The mode answer that is no decimal integer.
[[nodiscard]] QString notANumber(const QByteArray &text);
// What the check after a save found, each slot with the number it was sent; empty when
// nothing differs.
[[nodiscard]] QString notStored(const ReadBackMismatch &mismatch,
                                const std::array<QString, SlotCount> &sent);

} // namespace bloqueur::texts
