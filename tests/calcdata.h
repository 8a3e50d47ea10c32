#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

// A file made by LibreOffice Calc (tests/table/data), read where it is. CALC_DATA is that
// folder relative to the test's own, so that a test compiles the same in every clone.
inline QString calcData(const QString &name)
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath()
                           + QStringLiteral("/" CALC_DATA "/") + name);
}
