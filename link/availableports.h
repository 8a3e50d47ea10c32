#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace bloqueur {

// A serial port the machine has, as the port menu lists it.
struct AvailablePort {
    QString name;         // "ttyUSB0"
    QString location;     // "/dev/ttyUSB0", what opening it takes
    QString description;  // "FT232R USB UART", may be empty
    QString manufacturer; // "FTDI", may be empty

    // "ttyUSB0 — FT232R USB UART", the maker when there is no description, the name alone
    // when there is neither.
    [[nodiscard]] QString caption() const;
};

// The ports Qt SerialPort finds on this machine now.
[[nodiscard]] QList<AvailablePort> availablePorts();

using PortLister = std::function<QList<AvailablePort>()>;

} // namespace bloqueur
