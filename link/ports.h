#pragma once

#include "availableports.h"

#include <QList>
#include <QString>

namespace bloqueur {

// The port menu's fixed choices: COM1..COM4.
inline constexpr int ComPortCount = 4;

// "COM1" for 1.
[[nodiscard]] QString comPortName(int n);

// "COM1".."COM4" name the device in BLOQUEUR_COM1..4 when set, else /dev/ttyS0..3.
// Any other name is used as it is.
[[nodiscard]] QString resolveDevice(const QString &name);

// The machine's ports without those that COM1..COM4 stand for already.
[[nodiscard]] QList<AvailablePort> portsBeyondCom(const QList<AvailablePort> &ports);

} // namespace bloqueur
