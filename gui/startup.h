#pragma once

#include <QStringList>

#include <memory>
#include <optional>

class QApplication;
class QTranslator;

// What comes before the windows: the command line and the display.
namespace bloqueur {

// Answers --help and --version on the terminal, without a display; gives the exit status
// then, nothing when the program is to start.
[[nodiscard]] std::optional<int> answerCommandLine(int &argc, char **argv);

// Whether a display that Qt would try (X11 through DISPLAY or -display, Wayland through
// its socket) takes a client. True for a platform this cannot judge (offscreen, VNC...):
// Qt then speaks for itself.
[[nodiscard]] bool displayReachable(const QStringList &arguments);

// The application, or nothing, with one French line on the terminal, when there is no
// display: Qt would abort.
[[nodiscard]] std::unique_ptr<QApplication> startApplication(int &argc, char **argv);

// The command line once QApplication has taken its own options out: false, with the error
// on the terminal, for an unknown option or any other argument.
[[nodiscard]] bool commandLineAccepted(const QStringList &arguments);

// Qt's own texts (its dialogs, the headings of --help) in French, where its translations
// are installed.
void installQtTranslations(QTranslator &translator);

} // namespace bloqueur
