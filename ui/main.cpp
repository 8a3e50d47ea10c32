/*
 * Shows the main window and returns the event loop's exit code.
 */
#include "mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    bloqueur::Form1 w;
    w.show();
    return app.exec();
}
