#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

// The user's data and settings folders, temporary for the whole run of a suite: set before
// main() starts, so that nothing the program reads or writes there (the names' file, the
// settings) is the user's, and each run starts from none.
struct TemporaryUserFolders {
    TemporaryUserFolders()
    {
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    }
    QTemporaryDir data;
    QTemporaryDir config;
};

inline TemporaryUserFolders temporaryUserFolders;
