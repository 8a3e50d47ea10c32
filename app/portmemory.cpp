/*
 * Keeps the identity of one serial port in an INI file and reads it back with strict checks.
 * Reading gives either an identity that passed every check or an empty one, never a partly filled
 * one. Writing first reads the file and compares, so an unchanged port costs no write, while a
 * refused file reads as empty, differs from a named port and is replaced.
 */
#include "portmemory.h"

#include "searchtexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace bloqueur {

namespace {

// The slash puts the five keys in one [port] section of the INI file. A key added here must also
// join the known list in remembered(), or the next read refuses the whole file.
const QString NameKey = QStringLiteral("port/name");
const QString ByIdKey = QStringLiteral("port/byId");
const QString VendorKey = QStringLiteral("port/vendor");
const QString ProductKey = QStringLiteral("port/product");
const QString SerialKey = QStringLiteral("port/serial");

// On the standard error, where a user who started the program from a terminal reads it.
void note(const QString &text)
{
    qWarning("bloqueur : %s", qUtf8Printable(text));
}

// "0403": four hexadecimal digits, as lsusb shows them.
std::optional<quint16> usbId(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{4}$"));
    // Checked before converting, because toUShort() gives 0 on bad text, which would pass for the
    // id 0000. Four digits reach ffff, 65535, at most, so the result fits.
    if (!hex.match(text).hasMatch())
        return std::nullopt;
    return quint16(text.toUShort(nullptr, 16));
}

QString usbIdText(quint16 id)
{
    // Padded with zeros to four digits: 0x403 is written "0403", since usbId() would refuse "403"
    // at the next read.
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

bool isPortName(const QString &name)
{
    static const QRegularExpression com(QStringLiteral("^COM[1-4]$"));
    return com.match(name).hasMatch() || (QDir::isAbsolutePath(name) && !name.contains(QLatin1Char('\n')));
}

} // namespace

QString PortMemory::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/bloqueur/bloqueur.conf");
}

PortMemory::PortMemory(QString path) : m_path(std::move(path)) {}

PortIdentity PortMemory::remembered() const
{
    const QFileInfo file(m_path);
    // No file yet is an ordinary first run, so it gets no note.
    if (!file.exists())
        return {};
    QFile probe(m_path);
    if (!file.isFile() || !probe.open(QIODevice::ReadOnly)) {
        note(texts::settingsIgnored(m_path));
        return {};
    }
    probe.close();

    QSettings settings(m_path, QSettings::IniFormat);
    const QStringList keys = settings.allKeys();
    const QStringList known{NameKey, ByIdKey, VendorKey, ProductKey, SerialKey};
    bool ok = settings.status() == QSettings::NoError;
    for (const QString &key : keys)
        ok = ok && known.contains(key);

    PortIdentity identity;
    identity.name = settings.value(NameKey).toString();
    identity.byId = settings.value(ByIdKey).toString();
    identity.serialNumber = settings.value(SerialKey).toString();
    const QString vendor = settings.value(VendorKey).toString();
    const QString product = settings.value(ProductKey).toString();
    // The two ids stand or fall together: both absent is accepted, but "0403" with no product
    // refuses the file.
    if (!vendor.isEmpty() || !product.isEmpty()) {
        identity.vendorId = usbId(vendor);
        identity.productId = usbId(product);
        ok = ok && identity.vendorId && identity.productId;
    }
    // The name is the one required entry: an empty one fails isPortName(), so an empty file is
    // refused too.
    ok = ok && isPortName(identity.name) &&
         (identity.byId.isEmpty() || QDir::isAbsolutePath(identity.byId));
    if (!ok) {
        note(texts::settingsIgnored(m_path));
        return {};
    }
    return identity;
}

void PortMemory::remember(const QString &portName)
{
    const PortIdentity identity = identifyPort(portName, m_byIdFolder);
    const PortIdentity kept = remembered();
    if (kept.name == identity.name && kept.byId == identity.byId &&
        kept.vendorId == identity.vendorId && kept.productId == identity.productId &&
        kept.serialNumber == identity.serialNumber)
        return;

    // Whatever the file held is replaced, not merged into.
    if (QFileInfo(m_path).isFile())
        QFile::remove(m_path);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSettings settings(m_path, QSettings::IniFormat);
    settings.clear();
    settings.setValue(NameKey, identity.name);
    if (!identity.byId.isEmpty())
        settings.setValue(ByIdKey, identity.byId);
    if (identity.vendorId && identity.productId) {
        settings.setValue(VendorKey, usbIdText(*identity.vendorId));
        settings.setValue(ProductKey, usbIdText(*identity.productId));
        settings.setValue(SerialKey, identity.serialNumber);
    }
    // Writes now rather than when settings is destroyed, so that the status read next tells
    // whether the write failed.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        note(texts::settingsNotWritten(m_path));
}

} // namespace bloqueur
