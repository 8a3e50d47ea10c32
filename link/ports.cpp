/*
 * Maps the fixed COM names to device paths, and uses the same mapping to drop from a port list the
 * devices those names already reach.
 */
#include "ports.h"

#include <QStringList>

namespace bloqueur {

QString comPortName(int n)
{
    return QStringLiteral("COM%1").arg(n);
}

QString resolveDevice(const QString &name)
{
#ifdef Q_OS_WIN
    return name;
#else
    for (int n = 1; n <= ComPortCount; ++n) {
        if (name != comPortName(n))
            continue;
        const QByteArray variable = "BLOQUEUR_COM" + QByteArray::number(n);
        const QString fromEnvironment = qEnvironmentVariable(variable.constData());
        // A variable set to an empty text counts as unset.
        if (!fromEnvironment.isEmpty())
            return fromEnvironment;
        return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    }
    return name;
#endif
}

QList<AvailablePort> portsBeyondCom(const QList<AvailablePort> &ports)
{
    QStringList comDevices;
    for (int n = 1; n <= ComPortCount; ++n)
        comDevices << resolveDevice(comPortName(n));
    QList<AvailablePort> beyond;
    for (const AvailablePort &port : ports) {
        // Compared as exact text, so another path to the same device stays in the list.
        if (!comDevices.contains(port.location))
            beyond.append(port);
    }
    return beyond;
}

} // namespace bloqueur
