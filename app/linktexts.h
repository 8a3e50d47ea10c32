#pragma once

#include "linkresult.h"
#include "numbertable.h"

#include <QString>
#include <array>

// What the user reads of the card link: the program's own short text as the first line,
// then what happened and what to do.
namespace bloqueur {

// The numbers each slot was sent, as the table shows them; empty entries when unknown.
using SentNumbers = std::array<QString, SlotCount>;

// The first line alone; empty on success and for a cancelled load.
[[nodiscard]] QString textFor(const LinkResult &result, const SentNumbers &sent = {});

namespace texts {

// "COM3 (/dev/ttyS2)" for COM1..COM4, the device alone for any other port.
[[nodiscard]] QString portLabel(const QString &portName, const QString &device);

// The whole message for a result that failed, port named as portLabel() gives it.
[[nodiscard]] QString messageFor(const LinkResult &result, const QString &port,
                                 const SentNumbers &sent = {});
[[nodiscard]] QString portUnavailableMessage(const QString &port, PortFault fault);
// A port that opened but where what answers is not the card.
[[nodiscard]] QString notTheCardMessage(const QString &port);
[[nodiscard]] QString noConnectionMessage();
// The line went during an exchange, or while none ran (Exchange::Connect).
[[nodiscard]] QString lineLostMessage(Exchange exchange);

} // namespace texts

} // namespace bloqueur
