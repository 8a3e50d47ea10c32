/*
 * Takes a fresh snapshot of the serial ports Qt reports and words each one's caption.
 */
#include "availableports.h"

#include <QSerialPortInfo>

namespace bloqueur {

QString AvailablePort::caption() const
{
    const QString detail = description.isEmpty() ? manufacturer : description;
    return detail.isEmpty() ? name : name + QStringLiteral(" — ") + detail;
}

QList<AvailablePort> availablePorts()
{
    QList<AvailablePort> ports;
    // The braces fill AvailablePort by position, so reordering its four QString fields would still
    // compile but mix them up.
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append(
            {info.portName(), info.systemLocation(), info.description(), info.manufacturer()});
    return ports;
}

} // namespace bloqueur
