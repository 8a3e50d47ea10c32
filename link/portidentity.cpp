/*
 * Records what identifies a serial port and later finds the same adapter again. identifyPort()
 * notes the name, a link from the by-id folder and the vendor, product and serial identifiers
 * where they exist. findPort() tries the link, then the identifiers, and the plain path only when
 * neither was recorded; an empty string means not found. COM names skip all this and stand for
 * themselves.
 */
#include "portidentity.h"

#include "ports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <sys/stat.h>

namespace bloqueur {

namespace {

bool isComName(const QString &name)
{
    for (int n = 1; n <= ComPortCount; ++n) {
        if (name == comPortName(n))
            return true;
    }
    return false;
}

QString canonical(const QString &path)
{
    // canonicalFilePath() is empty for a path that does not exist; the path itself is then kept
    // for comparison.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

} // namespace

bool isSerialDevice(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat info = {};
    const QByteArray encoded = QFile::encodeName(path);
    // stat() follows links, so a by-id link passes when its target is a character device.
    return ::stat(encoded.constData(), &info) == 0 && S_ISCHR(info.st_mode);
}

PortIdentity identifyPort(const QString &name, const QString &byIdFolder)
{
    PortIdentity identity;
    identity.name = name;
    if (name.isEmpty() || isComName(name))
        return identity;

    const QString device = canonical(name);
    const QDir folder(byIdFolder);
    // QDir::System is needed because the links lead to device files, which a listing of plain
    // files leaves out. Sorting by name settles which link is taken when several lead to the
    // device.
    const QFileInfoList links = folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &link : links) {
        if (link.isSymLink() && link.canonicalFilePath() == device) {
            identity.byId = link.absoluteFilePath();
            break;
        }
    }
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        if (canonical(info.systemLocation()) != device)
            continue;
        if (info.hasVendorIdentifier() && info.hasProductIdentifier()) {
            identity.vendorId = info.vendorIdentifier();
            identity.productId = info.productIdentifier();
            identity.serialNumber = info.serialNumber();
        }
        break;
    }
    return identity;
}

QString findPort(const PortIdentity &identity)
{
    if (identity.isEmpty())
        return {};
    if (isComName(identity.name))
        return identity.name;
    // The by-id link follows the adapter wherever the system numbers it this time.
    if (!identity.byId.isEmpty() && isSerialDevice(identity.byId))
        return canonical(identity.byId);
    // Reached when no by-id link was recorded or it leads to no device now. The serial number must
    // be equal as well as the vendor and product.
    if (identity.vendorId && identity.productId) {
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
            if (info.hasVendorIdentifier() && info.hasProductIdentifier() &&
                info.vendorIdentifier() == *identity.vendorId &&
                info.productIdentifier() == *identity.productId &&
                info.serialNumber() == identity.serialNumber)
                return info.systemLocation();
        }
    }
    // An adapter known by what it is and not found is away: its old name may be another's.
    if (!identity.byId.isEmpty() || identity.vendorId)
        return {};
    // A path that is now something else (a file, a folder, nothing) is not opened.
    return isSerialDevice(identity.name) ? identity.name : QString();
}

} // namespace bloqueur
