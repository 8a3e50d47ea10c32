// "Rechercher la carte" in the window, and the offer of a port that appears.
#include "cardcontroller.h"
#include "portmemory.h"
#include "portwatcher.h"
#include "windowfixture.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSet>

using namespace bloqueur;

namespace {

const QString SearchQuestion = QStringLiteral("Chercher la carte sur les ports série de cet "
                                              "ordinateur ?");

// The letter after "&", lower case; none for a text without one.
QChar accessKey(const QString &text)
{
    const qsizetype at = text.indexOf(QLatin1Char('&'));
    return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
}

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void menuCommand();
    void searchFromTheMenu();
    void offerOfAPortThatAppears();
};

void TestSearch::init()
{
    QFile::remove(PortMemory::defaultPath());
    for (const char *name : {"BLOQUEUR_COM2", "BLOQUEUR_COM3", "BLOQUEUR_COM4"})
        qunsetenv(name);
}

void TestSearch::menuCommand()
{
    cardsim::Options options;
    options.initial.setNumber(1, "0123456789");
    options.replyDelayMs = 300; // a load long enough to look at
    WindowFixture f(options, quickTiming());
    MainWindow &w = f.w();
    QAction *search = action(w, QStringLiteral("Rechercherlacarte1"));

    // In "Gestion carte", right after "Port com".
    auto *menu = child<QMenu>(w, QStringLiteral("Gestioncarte1"));
    const QList<QAction *> items = menu->actions();
    const qsizetype at = items.indexOf(search);
    QVERIFY(at > 0);
    QCOMPARE(items.at(at - 1)->objectName(), QStringLiteral("Portcom1"));
    QCOMPARE(search->text(), QStringLiteral("Rec&hercher la carte"));

    // Its access key is its own in the menu; its shortcut is no other command's.
    QSet<QChar> keys;
    for (QAction *item : items) {
        if (item->isSeparator())
            continue;
        const QChar key = accessKey(item->text());
        QVERIFY2(!key.isNull(), qPrintable(item->text()));
        QVERIFY2(!keys.contains(key), qPrintable(item->text()));
        keys.insert(key);
    }
    QVERIFY(!search->shortcut().isEmpty());
    for (QAction *other : w.findChildren<QAction *>()) {
        if (other != search)
            QVERIFY2(other->shortcut() != search->shortcut(), qPrintable(other->text()));
    }

    // Enabled as the other commands are: not while an exchange runs.
    QVERIFY(search->isEnabled());
    f.connect();
    button(w, QStringLiteral("Button1"))->click();
    runQueuedCommands();
    QTRY_VERIFY(w.isBusy());
    QVERIFY(!search->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!w.isBusy(), 10000);
    QVERIFY(search->isEnabled());
}

void TestSearch::searchFromTheMenu()
{
    WindowFixture f({}, quickTiming());
    qputenv("BLOQUEUR_COM1", QFile::encodeName(f.dir.filePath(QStringLiteral("rien"))));
    cardsim::Options options;
    options.initial.setNumber(1, "0612345678");
    options.linkPath = f.dir.filePath(QStringLiteral("ttyUSB0"));
    cardsim::CardSimulator usb(options);
    usb.start();
    MainWindow &w = f.w();
    w.controller().setPortLister([&] {
        return QList<AvailablePort>{{QStringLiteral("ttyUSB0"), usb.devicePath(), {}, {}}};
    });

    QStringList titles;
    connect(&w, &QWidget::windowTitleChanged, this, [&](const QString &title) { titles << title; });
    f.questions.script({true, true});
    triggerNow(action(w, QStringLiteral("Rechercherlacarte1")));
    QTRY_VERIFY_WITH_TIMEOUT(!w.isBusy() && w.table().slot(1).occupied, 10000);
    QCOMPARE(f.asked(), QStringLiteral("yesno:") + SearchQuestion + QStringLiteral("/yesno:") +
                            LoadQuestion);
    QCOMPARE(w.table().slot(1).number, QStringLiteral("0612345678----"));
    // The port being tried showed in the title, and went with the search.
    QVERIFY2(titles.join(QLatin1Char('|')).contains(QStringLiteral("recherche : ") + usb.devicePath()),
             qPrintable(titles.join(QLatin1Char('|'))));
    QVERIFY(!w.windowTitle().contains(QLatin1String("recherche")));
    QVERIFY(w.windowTitle().contains(usb.devicePath()));
}

void TestSearch::offerOfAPortThatAppears()
{
    QTemporaryDir dir;
    qputenv("BLOQUEUR_COM1", QFile::encodeName(dir.filePath(QStringLiteral("rien"))));
    ScriptedQuestions q;
    MainWindow w(&q, quickTiming());
    QList<AvailablePort> ports;
    w.controller().setPortLister([&] { return ports; });
    // The device folder where the system makes a plugged adapter's node.
    const QString devices = dir.filePath(QStringLiteral("dev"));
    QVERIFY(QDir().mkpath(devices));
    w.controller().portWatcher().setWatchedFolder(devices);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(q.asked().size(), 1); // the start finds no card and says so
    QVERIFY(w.controller().portWatcher().isActive());

    cardsim::Options options;
    options.initial.setNumber(1, "0612345678");
    options.linkPath = dir.filePath(QStringLiteral("ttyUSB0"));
    cardsim::CardSimulator usb(options);
    usb.start();
    ports = {{QStringLiteral("ttyUSB0"), usb.devicePath(), QStringLiteral("FT232R USB UART"), {}}};
    q.script({true, true});
    QFile node(devices + QStringLiteral("/ttyUSB0"));
    QVERIFY(node.open(QIODevice::WriteOnly));
    QTRY_VERIFY_WITH_TIMEOUT(q.asked().size() >= 2, 5000);
    QCOMPARE(q.asked().at(1).text,
             QStringLiteral("Un port série vient d'apparaître : ttyUSB0 (FT232R USB UART). "
                            "Y chercher la carte ?"));
    QTRY_VERIFY_WITH_TIMEOUT(!w.isBusy() && w.table().slot(1).occupied, 10000);
    QCOMPARE(q.asked().size(), 3); // and the load's question
}

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
