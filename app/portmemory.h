#pragma once

#include "portidentity.h"

#include <QString>

namespace bloqueur {

// The card's port, kept in the user's settings between runs: the one thing the program
// keeps on disk. A file that cannot be read or makes no sense is passed over with a note on
// the standard error, and replaced by the next remember().
class PortMemory
{
public:
    // The settings file: bloqueur/bloqueur.conf in the user's configuration folder
    // (XDG_CONFIG_HOME, else ~/.config).
    [[nodiscard]] static QString defaultPath();

    explicit PortMemory(QString path = defaultPath());

    [[nodiscard]] QString path() const { return m_path; }
    // Where the system lists adapters by what they are; tests give a folder of their own.
    void setByIdFolder(const QString &folder) { m_byIdFolder = folder; }

    // The port kept last; empty when none is, or the file is unreadable or malformed.
    [[nodiscard]] PortIdentity remembered() const;
    // Keeps the port a load or a save just reached, by what will find it again.
    void remember(const QString &portName);

private:
    QString m_path;
    QString m_byIdFolder = QLatin1String(SerialByIdFolder);
};

} // namespace bloqueur
