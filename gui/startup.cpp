#include "startup.h"

#include "texts.h"
#include "version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibrary>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace bloqueur {

namespace {

QStringList argumentList(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

void describeOptions(QCommandLineParser &parser)
{
    // Single-dash words are Qt's own options (-platform, -reverse...), not bundles of
    // letters: "-reverse" must not read as -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(texts::commandLineDescription());
    parser.addOption({{QStringLiteral("h"), QStringLiteral("?"), QStringLiteral("help")},
                      texts::helpOption()});
    parser.addOption({{QStringLiteral("v"), QStringLiteral("version")}, texts::versionOption()});
}

void printLine(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

// The value of a Qt option given on the command line as "-name value" or "--name value".
QString qtOption(const QStringList &arguments, const QString &name)
{
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1Char('-') + name || arguments.at(i) == QStringLiteral("--") + name)
            return arguments.at(i + 1);
    }
    return {};
}

// The platforms Qt tries, in its order: -platform, else QT_QPA_PLATFORM, else the
// session's kind, then X11.
QStringList platformNames(const QStringList &arguments)
{
    QString names = qtOption(arguments, QStringLiteral("platform"));
    if (names.isEmpty())
        names = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (names.isEmpty()) {
        const QString session = qEnvironmentVariable("XDG_SESSION_TYPE");
        const QString desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP") +
                                 qEnvironmentVariable("XDG_SESSION_DESKTOP");
        // Qt leaves Wayland aside on GNOME unless asked.
        if (session == QLatin1String("wayland") &&
            !desktops.contains(QLatin1String("gnome"), Qt::CaseInsensitive))
            names = QStringLiteral("wayland;");
        names += QStringLiteral("xcb");
    }
    QStringList platforms;
    for (const QString &name : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        platforms << name.section(QLatin1Char(':'), 0, 0); // "xcb:option=value"
    return platforms;
}

bool x11Reachable(const QStringList &arguments)
{
    QString display = qtOption(arguments, QStringLiteral("display"));
    if (display.isEmpty())
        display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        return false;
    // The X client library that Qt's X11 plug-in uses, loaded only to ask: whatever it
    // answers here, the plug-in would meet.
    QLibrary xcb(QStringLiteral("xcb"), 1);
    using Connect = void *(*)(const char *, int *);
    using HasError = int (*)(void *);
    using Disconnect = void (*)(void *);
    const auto connect = reinterpret_cast<Connect>(xcb.resolve("xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(xcb.resolve("xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(xcb.resolve("xcb_disconnect"));
    if (!connect || !hasError || !disconnect)
        return true; // no plug-in either: Qt says so
    void *connection = connect(display.toLocal8Bit().constData(), nullptr);
    const bool reached = hasError(connection) == 0;
    disconnect(connection);
    return reached;
}

bool waylandReachable()
{
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        return true; // handed over already connected
    QString path = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    if (!path.startsWith(QLatin1Char('/'))) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + QLatin1Char('/') + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    if (name.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    std::copy(name.cbegin(), name.cend(), address.sun_path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true; // nothing known of the server
    const bool reached =
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return reached;
}

QtMessageHandler qtMessages = nullptr;

// Qt abort()s when no platform starts: what the check could not foresee ends with the same
// line and a status, after Qt's own reason.
void endOnFatalMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        qtMessages(type, context, message);
        return;
    }
    qtMessages(QtCriticalMsg, context, message);
    printLine(stderr, texts::noDisplay());
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace

void installQtTranslations(QTranslator &translator)
{
    if (translator.load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
}

std::optional<int> answerCommandLine(int &argc, char **argv)
{
    QCoreApplication::setApplicationName(texts::programTitle());
    QCoreApplication::setApplicationVersion(QString::fromLatin1(programVersion));
    QCommandLineParser parser;
    describeOptions(parser);
    // Qt's own options are unknown here, and left for QApplication.
    (void)parser.parse(argumentList(argc, argv));
    const bool help = parser.isSet(QStringLiteral("help"));
    if (!help && !parser.isSet(QStringLiteral("version")))
        return std::nullopt;
    if (!help) {
        printLine(stdout, QCoreApplication::applicationName() + QLatin1Char(' ') +
                              QCoreApplication::applicationVersion());
        return 0;
    }
    // The help's headings are Qt's, and its usage line names the program as it was called.
    QCoreApplication app(argc, argv);
    QTranslator qtTexts;
    installQtTranslations(qtTexts);
    std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
    return 0;
}

bool displayReachable(const QStringList &arguments)
{
    for (const QString &platform : platformNames(arguments)) {
        if (platform == QLatin1String("xcb")) {
            if (x11Reachable(arguments))
                return true;
        } else if (platform.startsWith(QLatin1String("wayland"))) {
            if (waylandReachable())
                return true;
        } else {
            return true;
        }
    }
    return false;
}

std::unique_ptr<QApplication> startApplication(int &argc, char **argv)
{
    if (!displayReachable(argumentList(argc, argv))) {
        printLine(stderr, texts::noDisplay());
        return nullptr;
    }
    // Qt gives its own handler back (never a null one) when none was installed.
    qtMessages = qInstallMessageHandler(endOnFatalMessage);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(qtMessages);
    return app;
}

bool commandLineAccepted(const QStringList &arguments)
{
    QCommandLineParser parser;
    describeOptions(parser);
    if (!parser.parse(arguments)) {
        printLine(stderr, parser.errorText());
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        printLine(stderr, texts::unexpectedArgument(parser.positionalArguments().constFirst()));
        return false;
    }
    return true;
}

} // namespace bloqueur
