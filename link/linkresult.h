#pragma once

#include "cardfacts.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <array>
#include <optional>

namespace bloqueur {
Q_NAMESPACE

// Where the link stands.
enum class LinkState {
    Closed,  // no port open
    Idle,    // the port open, no exchange running
    Loading, // a load runs
    Saving,  // a save runs, its check included
};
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
    Garbled,         // more came than the port's input holds, unasked: a flood or a wrong
                     // device; the exchange stopped there, the port stays open
};
Q_ENUM_NS(LinkError)

// Why a port would not open.
enum class PortFault {
    None,
    Missing,  // no such device on this machine
    NoRights, // the device is there; this user may not open it
    InUse,    // held by another program, or it failed on opening
};
Q_ENUM_NS(PortFault)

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
    std::array<QByteArray, SlotCount> entries{};
    std::optional<qint32> modeWord;
    QString counter; // as the display shows it; read at the Complete stage only
    // The card answered its unset value (65535), which the display shows as "0": no count
    // of the user's to keep.
    bool counterUnset = false;
};

// What the card shows, read back after a save, that differs from what was sent.
struct ReadBackMismatch {
    QList<int> slots;     // slots (1..15) whose number the card does not hold as sent
    bool modes = false;   // the mode word read back (slot modes and the others bit) differs
    bool counter = false; // "O" was sent and the counter does not read 0

    [[nodiscard]] bool isEmpty() const { return slots.isEmpty() && !modes && !counter; }
};

// What a save sends. Unless told not to, the save then reads the card back and compares.
struct SaveRequest {
    // Each slot's number as the table holds it: 14 characters, digits then "-".
    std::array<QString, SlotCount> numbers{};
    quint16 modeWord = 0;
    bool resetCounter = false; // "O" after the mode frame
    bool verify = true;
};

struct LinkResult {
    Exchange exchange = Exchange::Connect;
    LinkError error = LinkError::None;
    // A load: what it read. A save that was checked: what the card held afterwards.
    LoadedCard card;
    QByteArray rejectedText;   // NotANumber: the text that is no decimal integer, trimmed
    ReadBackMismatch mismatch; // NotStored: what differs
    QString systemText;        // PortUnavailable: the system's own words
    PortFault portFault = PortFault::None; // PortUnavailable: why
    QString device;                        // Connect: the device opened or tried

    [[nodiscard]] bool isOk() const { return error == LinkError::None; }
};

} // namespace bloqueur

Q_DECLARE_METATYPE(bloqueur::LinkResult)
