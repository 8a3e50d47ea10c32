#include "identity.h"

#include "texts.h"

#include <QApplication>

namespace bloqueur {

QIcon programIcon()
{
    return QIcon(QStringLiteral(":/icons/bloqueur.svg"));
}

void identifyProgram()
{
    // The name only: a display name set on its own would be appended to every window title,
    // the questions' included. The display name then defaults to it.
    QApplication::setApplicationName(texts::programTitle());
    // The installed menu entry, bloqueur.desktop: Wayland shows its icon for the windows.
    QApplication::setDesktopFileName(QStringLiteral("bloqueur"));
    QApplication::setWindowIcon(programIcon());
}

} // namespace bloqueur
