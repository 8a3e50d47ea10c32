/*
 * Gathers the program's French sentences as small inline functions returning a QString, so several
 * source files can include them without duplicate definitions. The fixed ones are built at compile
 * time and need no allocation when called. The two that report what the card sent or stored are
 * only declared here.
 */
#pragma once

#include "cardfacts.h"

#include <QByteArray>
#include <QString>
#include <array>

namespace bloqueur {
// A declaration is enough, as notStored() takes it by reference; code that reads its members needs
// the full type.
struct ReadBackMismatch;
}

// The program's texts: its questions and their titles, what it says of the card link.
namespace bloqueur::texts {

inline QString programTitle()
{
    return QStringLiteral("Bloqueur d'appels");
}
// On the terminal, at start-up.
inline QString noDisplay()
{
    return QStringLiteral("Aucun affichage disponible : lancez le programme dans une session "
                          "graphique, ou sous Xvfb : xvfb-run -a bloqueur");
}
inline QString commandLineDescription()
{
    // The pieces join into one string and only \n breaks the line, so a piece that stops between
    // two words must keep its final space.
    return QStringLiteral("Gère une carte de blocage d'appels téléphoniques reliée à un port "
                          "série.\nLe port COM1 s'ouvre au démarrage ; BLOQUEUR_COM1 à "
                          "BLOQUEUR_COM4 désignent d'autres périphériques.");
}
inline QString helpOption()
{
    return QStringLiteral("Affiche cette aide et quitte.");
}
inline QString versionOption()
{
    return QStringLiteral("Affiche la version du programme et quitte.");
}
inline QString unexpectedArgument(const QString &argument)
{
    // The argument takes the place of %1: "--foo" gives "Argument inattendu : --foo (le
    // programme...". With a single arg() call, a %1 typed by the user is shown as it is.
    return QStringLiteral("Argument inattendu : %1 (le programme ne prend que --help et "
                          "--version).")
        .arg(argument);
}
// A number whose digits were all erased.
inline QString emptyNumber()
{
    return QStringLiteral("vide");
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
    // A carriage return, not \n, parts the two sentences here and in blockAllQuestion(); code that
    // splits or compares these texts must expect it.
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
    // This text and the next three keep separate cases apart: no open connection, no exchange with
    // the card, a link that was cut, and a port that cannot be had.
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
    // One sentence covers both a busy and a missing port, so it does not tell the user which it
    // was.
    return QStringLiteral("Port occupé ou inexistant");
}
// The mode answer that is no decimal integer.
[[nodiscard]] QString notANumber(const QByteArray &text);
// What the check after a save found, each slot with the number it was sent; empty when
// nothing differs.
[[nodiscard]] QString notStored(const ReadBackMismatch &mismatch,
                                const std::array<QString, SlotCount> &sent);

} // namespace bloqueur::texts
