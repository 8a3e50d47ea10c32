#include "identity.h"
#include "mainwindow.h"
#include "startup.h"

#include <QApplication>
#include <QTranslator>

#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX

// Written by the signal handler, read by the event loop: only write() is safe in a handler.
int quitPipe[2] = {-1, -1};

extern "C" void onQuitSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a request; one is enough.
    const ssize_t written = write(quitPipe[1], &byte, 1);
    (void)written;
    errno = savedErrno;
}

bool closeRequested = false;

void closeMainWindow(bloqueur::MainWindow &window)
{
    // A close request like the window's close button: unsaved changes are asked about, and
    // a running save ends first.
    window.close();
    closeRequested = false;
}

// SIGTERM and SIGINT close the main window instead of killing the program, so the port is
// closed by the window's destruction.
void closeOnQuitSignals(bloqueur::MainWindow &window)
{
    if (pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("bloqueur: pipe2");
        return;
    }
    auto *notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char bytes[16];
        while (read(quitPipe[0], bytes, sizeof bytes) > 0) {
        }
        // A second signal while the unsaved-changes question is open must not ask it again.
        if (closeRequested)
            return;
        closeRequested = true;
        closeMainWindow(window);
    });

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

#endif

} // namespace

int main(int argc, char *argv[])
{
    // On the terminal, display or not.
    if (const std::optional<int> status = bloqueur::answerCommandLine(argc, argv))
        return *status;
    const std::unique_ptr<QApplication> app = bloqueur::startApplication(argc, argv);
    if (!app)
        return 1;
    // The program speaks French whatever the desktop's language: Qt's own dialogs (the file
    // dialogs of the list commands) too, where its translations are installed.
    QTranslator qtTexts;
    bloqueur::installQtTranslations(qtTexts);
    if (!bloqueur::commandLineAccepted(QApplication::arguments()))
        return 1;
    bloqueur::identifyProgram();

    // The main window creates the about box and the number editor itself, in that order.
    bloqueur::MainWindow window;
#ifdef Q_OS_UNIX
    closeOnQuitSignals(window);
#endif
    window.show();
    return QApplication::exec();
}
