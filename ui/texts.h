/*
 * Supplies the fixed French strings for the window's title, states and questions through inline
 * functions without parameters or state, so several source files can include them and share one
 * wording.
 */
#pragma once

#include <QString>

// The window's own texts: its questions and their titles.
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
    // The "\r" separates the two sentences. A label does not break on it, so the text relies on
    // the conversion MessageBoxQuestions makes before showing it.
    return QStringLiteral("Les choix actuels autorisent tous les numéros.\r"
                          "Voulez-vous conserver ces choix ?");
}
inline QString blockAllQuestion()
{
    return QStringLiteral("Les choix actuels bloquent tous les numéros.\r"
                          "Voulez-vous conserver ces choix ?");
}

} // namespace bloqueur::texts
