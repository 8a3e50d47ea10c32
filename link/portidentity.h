#pragma once

#include <QString>
#include <optional>

namespace bloqueur {

// Where the system lists USB serial adapters by what they are, not by the order they were
// plugged in.
inline constexpr char SerialByIdFolder[] = "/dev/serial/by-id";

// What finds a port again on a later run. "COM1".."COM4" stand for themselves; a device is
// known by its link in the by-id folder when it has one, else by the USB identity Qt
// SerialPort reads, else by its path.
struct PortIdentity {
    QString name;   // "COM2", or the device path as it was opened
    QString byId;   // "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
    QString serialNumber;

    [[nodiscard]] bool isEmpty() const { return name.isEmpty(); }
};

// The identity of a port as it stands now: the COMn name, or the device with its by-id link
// (looked for in byIdFolder) and its USB identity.
[[nodiscard]] PortIdentity identifyPort(const QString &name,
                                        const QString &byIdFolder = QLatin1String(SerialByIdFolder));

// The port to open for an identity today: the COMn name; the device its by-id link points
// to; the port with its USB identity; its path. Empty when it is not on this machine or is
// no serial device.
[[nodiscard]] QString findPort(const PortIdentity &identity);

// A character device: what a serial port is (a pseudo-terminal too). Links are followed.
[[nodiscard]] bool isSerialDevice(const QString &path);

} // namespace bloqueur
