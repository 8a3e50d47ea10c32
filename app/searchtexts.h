#pragma once

#include "cardprobe.h"

#include <QString>

// What the program says about finding the card's port and keeping it.
namespace bloqueur::texts {

inline QString searchTitle()
{
    return QStringLiteral("Rechercher la carte");
}

// Asked once before any port is tried: a device that is not the card receives a byte.
inline QString searchQuestion()
{
    return QStringLiteral("Chercher la carte sur les ports série de cet ordinateur ?\n"
                          "Chaque port reçoit un octet de demande.");
}

// The port the card was on last time is not on this machine now.
inline QString rememberedPortGoneQuestion(const QString &port)
{
    return QStringLiteral("La carte était sur %1, qui n'est pas branché.\n").arg(port) +
           searchQuestion();
}

// "ttyUSB0 (FT232R USB UART)", or the name alone.
inline QString portAppearedQuestion(const QString &name, const QString &description)
{
    const QString port =
        description.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, description);
    return QStringLiteral("Un port série vient d'apparaître : %1. Y chercher la carte ?").arg(port);
}

inline QString noPortToSearch()
{
    return QStringLiteral("Aucun port série n'a été trouvé sur cet ordinateur.\n"
                          "Branchez la carte ou son adaptateur USB, puis recommencez.");
}

// The window's title while a port is tried: "recherche : ttyUSB0 (2/5)".
inline QString searchStep(const QString &port, int index, int total)
{
    return QStringLiteral("recherche : %1 (%2/%3)").arg(port).arg(index).arg(total);
}

inline QString probeOutcome(ProbeOutcome outcome)
{
    switch (outcome) {
    case ProbeOutcome::Card:
        return QStringLiteral("la carte");
    case ProbeOutcome::NoAnswer:
        return QStringLiteral("pas de réponse");
    case ProbeOutcome::NotTheCard:
        return QStringLiteral("un autre appareil répond");
    case ProbeOutcome::Missing:
        return QStringLiteral("absent");
    case ProbeOutcome::InUse:
        return QStringLiteral("occupé par un autre programme, laissé tel quel");
    case ProbeOutcome::NoRights:
        return QStringLiteral("accès refusé");
    case ProbeOutcome::NotSerial:
        return QStringLiteral("pas un port série");
    case ProbeOutcome::Lost:
        return QStringLiteral("liaison coupée");
    case ProbeOutcome::Cancelled:
        return QStringLiteral("recherche arrêtée");
    }
    return {};
}

// The search ended without the card; ports is one "name : outcome" line per port tried.
inline QString cardNotFound(const QString &ports)
{
    return QStringLiteral("La carte n'a été trouvée sur aucun port série.\n%1\n"
                          "Vérifiez qu'elle est branchée et sous tension, puis choisissez "
                          "« Rechercher la carte » dans le menu « Gestion carte ».")
        .arg(ports);
}

inline QString settingsIgnored(const QString &path)
{
    return QStringLiteral("réglages illisibles dans %1, ignorés ; ils seront remplacés au "
                          "prochain échange réussi avec la carte")
        .arg(path);
}

inline QString settingsNotWritten(const QString &path)
{
    return QStringLiteral("le port de la carte n'a pas pu être gardé dans %1").arg(path);
}

} // namespace bloqueur::texts
