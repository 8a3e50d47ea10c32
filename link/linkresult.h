#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <array>
#include <optional>

namespace bloqueur {
Q_NAMESPACE

// Where the link stands: the port closed, open and waiting, or an exchange running.
enum class LinkState { Closed, Idle, Loading, Saving };
Q_ENUM_NS(LinkState)

// How an exchange with the card ended.
enum class LinkError {
    None,
    NotConnected,    // the port is closed
    NoCommunication, // an echo or an answer did not come in time
    LineLost,        // the device failed or hung up; the port is closed
    NotANumber,      // the mode word is no decimal integer
    PortUnavailable, // the device is missing or held by another program
    NotStored,       // read back after a save, the card does not hold what was sent
    Cancelled,       // stopped on request (a load only)
};
Q_ENUM_NS(LinkError)

enum class Exchange { Connect, Load, Save };
Q_ENUM_NS(Exchange)

// How far a load went; what it read up to there is kept.
enum class LoadStage { CountEcho, Count, NumberLines, ModeWord, Counter, Complete };
Q_ENUM_NS(LoadStage)

// What a load read. Entries 1..15 at index 0..14, as the slots show them (14 characters,
// digits and "-"); only the first min(count, 15) were read.
struct LoadedCard {
    LoadStage stage = LoadStage::CountEcho;
    int count = 0;
    std::array<QByteArray, 15> entries{};
    std::optional<qint32> modeWord;
    QString counter; // as the display shows it; read at the Complete stage only
};

// What a save sends: each slot's fourteen wire bytes, the mode word, and whether the
// card's counter is reset. Unless told not to, the save then reads the card back and
// compares; a reset counter must read no higher than it was before (when known).
struct SaveRequest {
    std::array<QByteArray, 15> numbers{};
    quint16 modeWord = 0;
    bool resetCounter = false;
    bool verify = true;
    std::optional<quint32> counterBefore;
};

struct LinkResult {
    Exchange exchange = Exchange::Connect;
    LinkError error = LinkError::None;
    QString text; // the French text the user sees; empty on success
    LoadedCard card;

    [[nodiscard]] bool isOk() const { return error == LinkError::None; }
};

// The link's own texts.
namespace texts {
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
} // namespace texts

} // namespace bloqueur

Q_DECLARE_METATYPE(bloqueur::LinkResult)
