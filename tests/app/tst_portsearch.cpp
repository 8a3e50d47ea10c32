// The card's port found every run: kept from the last run, looked for on the machine's
// serial ports, offered when one appears. The controller alone, against simulated cards.
#include "cardcontroller.h"
#include "cardlink.h"
#include "cardsim.h"
#include "portmemory.h"
#include "portwatcher.h"
#include "quicktiming.h"
#include "scriptedquestions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace bloqueur;

namespace {

// The program's words, written out here.
const QString LoadQuestion = QStringLiteral("Charger depuis la carte ?");
const QString SearchQuestion = QStringLiteral("Chercher la carte sur les ports série de cet "
                                              "ordinateur ?");
const QString PortBusy = QStringLiteral("Port occupé ou inexistant");

struct SearchFixture {
    SearchFixture()
    {
        // COM1 names nothing unless a row puts a card there; COM2..4 name nothing.
        qputenv("BLOQUEUR_COM1", QFile::encodeName(dir.filePath(QStringLiteral("nothing"))));
        for (const char *name : {"BLOQUEUR_COM2", "BLOQUEUR_COM3", "BLOQUEUR_COM4"})
            qunsetenv(name);
        // Each row starts with nothing kept.
        const QString kept = PortMemory::defaultPath();
        if (QFileInfo(kept).isDir())
            QDir(kept).removeRecursively();
        QFile::remove(kept);
    }

    std::unique_ptr<cardsim::CardSimulator> card(const QString &name, cardsim::Options options = {})
    {
        options.linkPath = dir.filePath(name);
        if (options.initial.count() == 0)
            options.initial.setNumber(1, "0123456789");
        auto sim = std::make_unique<cardsim::CardSimulator>(options);
        sim->start();
        return sim;
    }

    // A new run of the program.
    CardController &start(const Timing &timing = quickTiming())
    {
        controller.reset();
        questions.clear();
        controller = std::make_unique<CardController>(questions, timing);
        controller->setPortLister([this] { return ports; });
        return *controller;
    }

    bool loaded() const
    {
        return !controller->isBusy() && controller->table().slot(1).occupied;
    }

    QStringList asked() const
    {
        QStringList all;
        for (const auto &a : questions.asked())
            all << a.kind + QLatin1Char(':') + ScriptedQuestions::headline(a.text);
        return all;
    }

    QTemporaryDir dir;
    ScriptedQuestions questions;
    QList<AvailablePort> ports; // what the machine lists
    std::unique_ptr<CardController> controller;
};

QString keptName()
{
    return QSettings(PortMemory::defaultPath(), QSettings::IniFormat)
        .value(QStringLiteral("port/name"))
        .toString();
}

} // namespace

class TestPortSearch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void rememberedPortFirst();
    void withoutMemory();
    void adapterFoundUnderANewName();
    void rememberedPortGone_data();
    void rememberedPortGone();
    void badSettings_data();
    void badSettings();
    void searchCommand_data();
    void searchCommand();
    void startFailsThenSearch();
    void portAppears_data();
    void portAppears();
};

void TestPortSearch::initTestCase()
{
    // The settings are the test's own (see isolatedsettings.cpp).
    QVERIFY(PortMemory::defaultPath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    QVERIFY(PortMemory::defaultPath().endsWith(QLatin1String("/bloqueur/bloqueur.conf")));
}

void TestPortSearch::rememberedPortFirst()
{
    // The card on a device that is not COM1, and the card's own timing: how long from the
    // start to the loaded table, and what the user has to do.
    SearchFixture f;
    const auto usb = f.card(QStringLiteral("ttyUSB1"));
    const QString path = usb->devicePath();

    // The first run: chosen by hand, loaded, kept.
    CardController &first = f.start(Timing{});
    f.questions.script({true});
    first.choosePort(path);
    QVERIFY(QTest::qWaitFor([&] { return f.loaded(); }, 10000));
    QCOMPARE(keptName(), path);

    // The next run opens it first and offers the load: one question.
    CardController &c = f.start(Timing{});
    QElapsedTimer clock;
    qint64 loadStarted = -1;
    QObject::connect(&c.link(), &CardLink::stateChanged, &c, [&](LinkState state) {
        if (state == LinkState::Loading)
            loadStarted = clock.elapsed();
    });
    f.questions.script({true});
    clock.start();
    c.connectOnStart();
    QVERIFY(QTest::qWaitFor([&] { return f.loaded(); }, 10000));
    const qint64 total = clock.elapsed();
    QCOMPARE(f.asked(), QStringList{QStringLiteral("yesno:") + LoadQuestion});
    QCOMPARE(c.portName(), path);
    QVERIFY(loadStarted >= 0);
    const qint64 loadOwn = total - loadStarted;
    qInfo("remembered port: 1 question, %lld ms to the loaded table, of which the load's own "
          "%lld ms (%lld ms before it)",
          total, loadOwn, loadStarted);
    // Below the 2 s a silent port tried first would take, with room for a held-up machine.
    QVERIFY2(loadStarted < 1500, qPrintable(QString::number(loadStarted)));
}

void TestPortSearch::withoutMemory()
{
    // The same card, nothing kept, and a COM1 where something else holds the line silent
    // (a built-in serial port): the way by the port menu, and the way by the search.
    SearchFixture f;
    const auto usb = f.card(QStringLiteral("ttyUSB1"));
    cardsim::Options mute;
    mute.faults.noEcho = "?UY";
    const auto com1 = f.card(QStringLiteral("ttyS0"), mute);
    qputenv("BLOQUEUR_COM1", QFile::encodeName(com1->devicePath()));
    f.ports = {{QStringLiteral("ttyUSB1"), usb->devicePath(), {}, {}}};

    // By the menu: "Oui", the failure's "OK", the search declined, then Gestion carte ›
    // Port com › the port, and "Oui" again.
    CardController &byMenu = f.start(Timing{});
    QElapsedTimer clock;
    clock.start();
    f.questions.script({true, false});
    byMenu.connectOnStart();
    QVERIFY(QTest::qWaitFor([&] { return f.questions.asked().size() >= 4; }, 10000));
    f.questions.script({true});
    byMenu.choosePort(usb->devicePath());
    QVERIFY(QTest::qWaitFor([&] { return f.loaded(); }, 10000));
    const qint64 menuMs = clock.elapsed();
    QCOMPARE(f.asked(), (QStringList{QStringLiteral("yesno:") + LoadQuestion,
                                     QStringLiteral("beep:"),
                                     QStringLiteral("warning:Pas de communication avec la carte.."),
                                     QStringLiteral("yesno:") + SearchQuestion,
                                     QStringLiteral("yesno:") + LoadQuestion}));
    // Three answers the user gives the boxes before the menu, three steps in the menu, one
    // answer after it; the declined search is the one step the menu's way had not.
    qInfo("nothing kept, by the menu: 6 actions without the search's question, a failed "
          "attempt, %lld ms of the program's time",
          menuMs);

    // By the search it offers: "Oui", "OK", "Oui", "Oui".
    QFile::remove(PortMemory::defaultPath());
    usb->clearTrace();
    CardController &bySearch = f.start(Timing{});
    clock.restart();
    f.questions.script({true, true, true});
    bySearch.connectOnStart();
    QVERIFY2(QTest::qWaitFor([&] { return f.loaded(); }, 10000),
             qPrintable(f.asked().join(QLatin1Char('/'))));
    qInfo("nothing kept, by the search: %lld actions, a failed attempt, %lld ms of the "
          "program's time",
          qint64(f.questions.asked().size() - 1), clock.elapsed()); // the beep is no action
    QCOMPARE(bySearch.portName(), usb->devicePath());
    // Tried once: COM1 is not asked again.
    QCOMPARE(com1->receivedBytes(), QByteArray("??"));
}

void TestPortSearch::adapterFoundUnderANewName()
{
    // An adapter unplugged and plugged back gets another device name; its by-id link
    // follows it.
    SearchFixture f;
    const QString byId = f.dir.filePath(QStringLiteral("by-id"));
    QVERIFY(QDir().mkpath(byId));
    const QString link = byId + QStringLiteral("/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");
    auto before = f.card(QStringLiteral("before"));
    QVERIFY(QFile::link(before->slavePath(), link));

    CardController &first = f.start();
    first.portMemory().setByIdFolder(byId);
    f.questions.script({true});
    first.choosePort(before->slavePath());
    QVERIFY(QTest::qWaitFor([&] { return f.loaded(); }, 10000));
    QCOMPARE(QSettings(PortMemory::defaultPath(), QSettings::IniFormat)
                 .value(QStringLiteral("port/byId"))
                 .toString(),
             link);

    f.controller.reset();
    before.reset();
    cardsim::Options options;
    options.initial.setNumber(1, "0498765432");
    auto after = f.card(QStringLiteral("after"), options);
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(after->slavePath(), link));

    CardController &c = f.start();
    f.questions.script({true});
    c.connectOnStart();
    QVERIFY(QTest::qWaitFor([&] { return f.loaded(); }, 10000));
    QCOMPARE(f.asked(), QStringList{QStringLiteral("yesno:") + LoadQuestion});
    QCOMPARE(c.table().slot(1).number, QStringLiteral("0498765432----"));
    QCOMPARE(c.portName(), QFileInfo(after->slavePath()).canonicalFilePath());
}

void TestPortSearch::rememberedPortGone_data()
{
    QTest::addColumn<QString>("now");
    QTest::newRow("no longer there") << "missing";
    QTest::newRow("a file now") << "file";
    QTest::newRow("a folder now") << "folder";
}

void TestPortSearch::rememberedPortGone()
{
    QFETCH(QString, now);
    SearchFixture f;
    const QString path = f.dir.filePath(QStringLiteral("kept"));
    {
        QSettings settings(PortMemory::defaultPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("port/name"), path);
    }
    if (now == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (now == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    }
    const auto usb = f.card(QStringLiteral("ttyUSB0"));
    f.ports = {{QStringLiteral("ttyUSB0"), usb->devicePath(), {}, {}}};

    // Not opened: the user is asked whether to look for the card instead.
    CardController &c = f.start();
    f.questions.script({true, true});
    c.connectOnStart();
    QVERIFY(QTest::qWaitFor([&] { return f.loaded(); }, 10000));
    QCOMPARE(f.asked(),
             (QStringList{QStringLiteral("yesno:La carte était sur %1, qui n'est pas branché.")
                              .arg(path),
                          QStringLiteral("yesno:") + LoadQuestion}));
    QVERIFY(f.questions.asked().at(0).text.contains(SearchQuestion));
    QCOMPARE(c.portName(), usb->devicePath());
    QCOMPARE(keptName(), usb->devicePath());
}

void TestPortSearch::badSettings_data()
{
    // What the file holds; whether a load can replace it.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("bytes of no text") << QByteArray("\x00\xff\xfe[[\x01=\x02\n\xc3(", 12) << true;
    QTest::newRow("another key") << QByteArray("[port]\nname=COM2\n[ailleurs]\nmot=passe\n") << true;
    QTest::newRow("a vendor that is no number")
        << QByteArray("[port]\nname=/dev/ttyUSB0\nvendor=zz\nproduct=6001\n") << true;
    QTest::newRow("a name that is no port") << QByteArray("[port]\nname=ttyUSB0\n") << true;
    QTest::newRow("a folder in its place") << QByteArray() << false;
}

void TestPortSearch::badSettings()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, replaced);
    SearchFixture f;
    const QString path = PortMemory::defaultPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (content.isEmpty()) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const auto com1 = f.card(QStringLiteral("com1"));
    qputenv("BLOQUEUR_COM1", QFile::encodeName(com1->devicePath()));

    // Passed over with a note: the start goes to COM1 as with nothing kept.
    const QRegularExpression ignored(QStringLiteral("réglages illisibles"));
    QTest::ignoreMessage(QtWarningMsg, ignored);
    CardController &c = f.start();
    f.questions.script({true});
    if (!replaced) {
        QTest::ignoreMessage(QtWarningMsg, ignored); // read again before it is written
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("pas pu être gardé")));
    } else {
        QTest::ignoreMessage(QtWarningMsg, ignored);
    }
    c.connectOnStart();
    QVERIFY(QTest::qWaitFor([&] { return f.loaded(); }, 10000));
    QCOMPARE(c.portName(), QStringLiteral("COM1"));
    QCOMPARE(f.asked(), QStringList{QStringLiteral("yesno:") + LoadQuestion});

    // Replaced after the load: the port and nothing else.
    if (replaced) {
        QSettings settings(path, QSettings::IniFormat);
        QCOMPARE(settings.allKeys(), QStringList{QStringLiteral("port/name")});
        QCOMPARE(keptName(), QStringLiteral("COM1"));
        QCOMPARE(PortMemory().remembered().name, QStringLiteral("COM1"));
    } else {
        QVERIFY(QFileInfo(path).isDir());
    }
}

void TestPortSearch::searchCommand_data()
{
    QTest::addColumn<bool>("agree");
    QTest::newRow("agreed") << true;
    QTest::newRow("declined") << false;
}

void TestPortSearch::searchCommand()
{
    QFETCH(bool, agree);
    SearchFixture f;
    cardsim::Options otherOptions;
    otherOptions.faults.noEcho = "?"; // another device: it answers, not as the card
    const auto other = f.card(QStringLiteral("ttyS4"), otherOptions);
    const auto usb = f.card(QStringLiteral("ttyUSB0"));
    f.ports = {{QStringLiteral("ttyS4"), other->devicePath(), {}, {}},
               {QStringLiteral("ttyUSB0"), usb->devicePath(), QStringLiteral("FT232R USB UART"), {}}};

    CardController &c = f.start();
    QSignalSpy steps(&c, &CardController::searchProgress);
    f.questions.script({agree, true});
    c.searchForCard();
    QCOMPARE(f.questions.asked().value(0).kind, QStringLiteral("yesno"));
    QCOMPARE(f.questions.asked().value(0).text,
             SearchQuestion + QStringLiteral("\nChaque port reçoit un octet de demande."));
    if (!agree) {
        QVERIFY(!c.isSearching());
        QTest::qWait(100);
        QCOMPARE(other->receivedBytes(), QByteArray());
        QCOMPARE(usb->receivedBytes(), QByteArray());
        return;
    }
    QVERIFY(c.isSearching() && c.isBusy() && !c.canSearch());
    QVERIFY(QTest::qWaitFor([&] { return f.loaded(); }, 10000));
    QCOMPARE(steps.size(), 2);
    QCOMPARE(steps.at(0), (QVariantList{other->devicePath(), 1, 2}));
    QCOMPARE(steps.at(1), (QVariantList{usb->devicePath(), 2, 2}));
    QCOMPARE(f.asked().value(1), QStringLiteral("yesno:") + LoadQuestion);
    QCOMPARE(other->receivedBytes(), QByteArray("?"));
    QCOMPARE(usb->receivedBytes(), QByteArray("??UY"));
    QCOMPARE(c.portName(), usb->devicePath());
    QCOMPARE(keptName(), usb->devicePath());
}

void TestPortSearch::startFailsThenSearch()
{
    // Nothing kept, nothing on COM1: told as before, then offered the search, which does not
    // try COM1 again.
    SearchFixture f;
    const auto usb = f.card(QStringLiteral("ttyUSB0"));
    f.ports = {{QStringLiteral("ttyUSB0"), usb->devicePath(), {}, {}}};
    CardController &c = f.start();
    f.questions.script({true, true});
    c.connectOnStart();
    QVERIFY(QTest::qWaitFor([&] { return f.loaded(); }, 10000));
    QCOMPARE(f.asked(), (QStringList{QStringLiteral("warning:") + PortBusy,
                                     QStringLiteral("yesno:") + SearchQuestion,
                                     QStringLiteral("yesno:") + LoadQuestion}));

    // With no port to try, the failure alone, as before.
    SearchFixture g;
    CardController &d = g.start();
    d.connectOnStart();
    QTRY_COMPARE(g.asked(), QStringList{QStringLiteral("warning:") + PortBusy});
    // The search asked for by the user says why it does nothing.
    g.questions.clear();
    d.searchForCard();
    QCOMPARE(g.asked().size(), 1);
    QVERIFY2(g.asked().at(0).startsWith(QStringLiteral("message:Aucun port série")), qPrintable(g.asked().at(0)));
}

void TestPortSearch::portAppears_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("agree");
    QTest::addColumn<QString>("question");
    const QString ft = QStringLiteral("FT232R USB UART");
    QTest::newRow("with its description, agreed")
        << ft << true
        << "Un port série vient d'apparaître : ttyUSB0 (FT232R USB UART). Y chercher la carte ?";
    QTest::newRow("without one, declined")
        << QString() << false << "Un port série vient d'apparaître : ttyUSB0. Y chercher la carte ?";
}

void TestPortSearch::portAppears()
{
    QFETCH(QString, description);
    QFETCH(bool, agree);
    QFETCH(QString, question);
    SearchFixture f;
    CardController &c = f.start();
    // The device folder where the system makes a plugged adapter's node.
    const QString devices = f.dir.filePath(QStringLiteral("dev"));
    QVERIFY(QDir().mkpath(devices));
    c.portWatcher().setWatchedFolder(devices);
    c.connectOnStart(); // nothing on COM1, nothing else: the program waits without a card
    QTRY_COMPARE(f.asked(), QStringList{QStringLiteral("warning:") + PortBusy});
    QVERIFY(c.portWatcher().isActive());
    f.questions.clear();

    // The adapter is plugged in.
    const auto usb = f.card(QStringLiteral("ttyUSB0"));
    f.ports = {{QStringLiteral("ttyUSB0"), usb->devicePath(), description, {}}};
    f.questions.script({agree, true});
    QFile node(devices + QStringLiteral("/ttyUSB0"));
    QVERIFY(node.open(QIODevice::WriteOnly));
    QTRY_VERIFY_WITH_TIMEOUT(!f.questions.asked().isEmpty(), 5000);
    QCOMPARE(f.questions.asked().at(0).kind, QStringLiteral("yesno"));
    QCOMPARE(f.questions.asked().at(0).text, question);
    if (agree) {
        QVERIFY(QTest::qWaitFor([&] { return f.loaded(); }, 10000));
        QCOMPARE(f.asked().value(1), QStringLiteral("yesno:") + LoadQuestion);
        QCOMPARE(usb->receivedBytes(), QByteArray("??UY"));
        // Connected: nothing is watched.
        QVERIFY(!c.portWatcher().isActive());
    } else {
        // Offered once: later looks do not ask again, and nothing was sent.
        c.portWatcher().poll();
        c.portWatcher().poll();
        QCOMPARE(f.questions.asked().size(), 1);
        QCOMPARE(usb->receivedBytes(), QByteArray());
        QVERIFY(c.portWatcher().isActive());
    }
}

QTEST_GUILESS_MAIN(TestPortSearch)
#include "tst_portsearch.moc"
