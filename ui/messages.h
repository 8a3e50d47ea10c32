#pragma once

#include "linkresult.h"

#include <QString>

// What the user reads when something goes wrong with the card or its port: the first line
// is the program's own short text, the next ones say what happened and what to do.
namespace bloqueur::texts {

enum class PortProblem {
    Missing,    // no such device on this machine
    NoRights,   // the device is there, the user may not open it
    Other,      // held by another program, or it failed
    NotTheCard, // it opened, but what answers is not the card
};

// "COM3 (/dev/ttyS2)" for COM1..COM4, the device alone for any other port.
[[nodiscard]] QString portLabel(const QString &portName, const QString &device);

[[nodiscard]] QString portUnavailableMessage(const QString &port, PortProblem problem);
[[nodiscard]] QString noConnectionMessage();
[[nodiscard]] QString noCommunicationMessage(Exchange exchange, const QString &port);
// The line went while an exchange ran, or while nothing ran (exchange Connect).
[[nodiscard]] QString lineLostMessage(Exchange exchange);

} // namespace bloqueur::texts
