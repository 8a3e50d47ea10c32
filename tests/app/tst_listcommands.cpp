// The commands "Exporter la liste..." and "Importer une liste..." of the controller: the
// file's name, the dialogs' filters, the user's choices in the preview; no window.
#include "cardcontroller.h"
#include "listfile.h"
#include "quicktiming.h"
#include "scriptedquestions.h"
#include "testfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

using namespace bloqueur;

namespace {

// Slot text has a fixed length: the digits are padded on the right with EmptyPosition up to
// NumberLength, so "0612345678" is stored as "0612345678----". Longer text would pass uncut.
void occupy(NumberTable &table, int n, const QString &digits, SlotMode mode)
{
    table.setNumber(n, digits.leftJustified(NumberLength, QChar(EmptyPosition)));
    table.setOccupied(n, true);
    table.setMode(n, mode);
}

// The kinds in the order they were asked, as in "savefile yesno". One comparison then checks which
// questions came, their order, and that no further one was put.
QString kindsAsked(const ScriptedQuestions &questions)
{
    QStringList kinds;
    for (const auto &asked : questions.asked())
        kinds << asked.kind;
    return kinds.join(u' ');
}

} // namespace

// Each test queues its answers in a ScriptedQuestions, calls one command of a CardController, then
// reads back what was asked and what became of the table or the files.
class TestListCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void exportCompletesTheName_data();
    void exportCompletesTheName();
    void dialogsFilters();
    void importKeepsWhatTheUserChose_data();
    void importKeepsWhatTheUserChose();
    void importRefusesAPipeAtOnce();
    void namesGoOutAndComeBack();

private:
    // Lives as long as the test object, so the folders named in the environment last through the
    // final test. Names kept by one controller stay there for the next, across data rows too.
    QTemporaryDir m_home;
};

void TestListCommands::initTestCase()
{
    // Nothing of the user's own settings or data is read or written.
    QVERIFY(m_home.isValid());
    // These must be set before the first controller is made. Qt Test runs initTestCase() ahead of
    // the other tests, and the variables hold for this process only.
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("HOME", m_home.path().toLocal8Bit());
}

void TestListCommands::exportCompletesTheName_data()
{
    QTest::addColumn<QString>("chosen");   // as the dialog gives it
    QTest::addColumn<QString>("existing"); // a file already there, or none
    QTest::addColumn<bool>("answer");      // to "Le remplacer ?"
    QTest::addColumn<QString>("written");  // the file the list is in after, or none
    QTest::addColumn<QString>("asked");

    QTest::newRow("no extension") << "ma liste"
                                  << "" << false << "ma liste.csv"
                                  << "savefile";
    // The dot already typed is not doubled: "ma liste." becomes "ma liste.csv", not "ma
    // liste..csv".
    QTest::newRow("a dot at the end") << "ma liste."
                                      << "" << false << "ma liste.csv"
                                      << "savefile";
    QTest::newRow("another extension kept") << "liste.txt"
                                            << "" << false << "liste.txt"
                                            << "savefile";
    // The chosen name is already complete, so the dialog saw the very file that will be replaced.
    // The controller asks nothing more and writes, even though the queued answer is false.
    QTest::newRow("the dialog asked already") << "liste.csv"
                                              << "liste.csv" << false << "liste.csv"
                                              << "savefile";
    // The dialog was given "ma liste" and could not know of "ma liste.csv". Completing the name
    // lands on that file, so the controller has to ask itself; a refusal leaves the old content.
    QTest::newRow("completed onto a file, kept") << "ma liste"
                                                 << "ma liste.csv" << false << ""
                                                 << "savefile yesno";
    QTest::newRow("completed onto a file, replaced") << "ma liste"
                                                     << "ma liste.csv" << true << "ma liste.csv"
                                                     << "savefile yesno";
}

// Runs one export in a folder of its own, then checks the questions, the content, the exact set of
// files and the notices. The exact set catches a stray file that a content check would miss.
void TestListCommands::exportCompletesTheName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, existing);
    QFETCH(bool, answer);
    QFETCH(QString, written);
    QFETCH(QString, asked);

    QTemporaryDir dir;
    const QByteArray old("ancien");
    if (!existing.isEmpty())
        QVERIFY(writeAll(dir.filePath(existing), old));
    ScriptedQuestions questions;
    CardController controller(questions, quickTiming());
    occupy(controller.table(), 1, QStringLiteral("0612345678"), SlotMode::Blocked);
    questions.scriptPaths({dir.filePath(chosen)});
    // Queued for every row, even where no yes/no question is expected; the comparison of kinds
    // below tells whether it was asked for.
    questions.script({answer});

    controller.exportList();

    QCOMPARE(kindsAsked(questions), asked);
    // Both rows that end in "yesno" complete to the same name, so the expected text can be fixed.
    // The spaces inside the quotation marks are no-break ones.
    if (asked.endsWith(QLatin1String("yesno")))
        QCOMPARE(
            questions.asked().last().text,
            QStringLiteral("Le fichier «\u00a0ma liste.csv\u00a0» existe déjà. Le remplacer ?"));
    if (!written.isEmpty())
        QVERIFY(readAll(dir.filePath(written)).contains("06 12 34 56 78;Bloqu"));
    // A refused replacement must leave the earlier bytes as they were.
    if (!existing.isEmpty() && existing != written)
        QCOMPARE(readAll(dir.filePath(existing)), old);
    // Nothing else made: no file under the bare name.
    QStringList expected{written.isEmpty() ? existing : written};
    if (!existing.isEmpty() && existing != written && !written.isEmpty())
        expected << existing;
    // With no earlier file and nothing written the list would hold one empty string, which
    // entryList() never returns.
    expected.removeAll(QString());
    expected.removeDuplicates();
    // entryList() is asked for name order, so the expected names are sorted to match.
    expected.sort();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);
    // The user is notified once when a list was written, and not at all after a refusal.
    QCOMPARE(questions.notices().size(), written.isEmpty() ? 0 : 1);
}

// The filters are recorded in the order of the calls, export then import. Export offers only
// *.csv, while import also takes *.txt.
void TestListCommands::dialogsFilters()
{
    ScriptedQuestions questions;
    CardController controller(questions, quickTiming());
    controller.exportList();
    controller.importList();
    QCOMPARE(questions.filters(), QStringList({"Listes (*.csv);;Tous les fichiers (*)",
                                               "Listes (*.csv *.txt);;Tous les fichiers (*)"}));
}

void TestListCommands::importKeepsWhatTheUserChose_data()
{
    QTest::addColumn<ImportChoice>("choice");
    QTest::addColumn<QStringList>("numbers"); // slots 1 and 2 after

    // The file read by the test holds "+33 6 12 34 56 78" and "612345679". Corrected turns them
    // into 0612345678 and 0612345679.
    QTest::newRow("national form, corrected")
        << ImportChoice::Corrected << QStringList{"0612345678----", "0612345679----"};
    // As written, "+33" is stored as 0033 and the nine digits stay nine.
    QTest::newRow("as written, both") << (ImportChoice::AsWritten | ImportChoice::KeepWritten)
                                      << QStringList{"0033612345678-", "612345679-----"};
    // The two flags act on different numbers: KeepWritten leaves the +33 one as 0033612345678,
    // while Corrected still gives the nine digits their leading 0.
    QTest::newRow("corrected, +33 as written")
        << (ImportChoice::Corrected | ImportChoice::KeepWritten)
        << QStringList{"0033612345678-", "0612345679----"};
    QTest::newRow("cancelled") << ImportChoice::Cancel
                               << QStringList{"0123456789----", "--------------"};
}

void TestListCommands::importKeepsWhatTheUserChose()
{
    QFETCH(ImportChoice, choice);
    QFETCH(QStringList, numbers);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("liste.csv"));
    // Two number rows are needed, one in +33 form and one of nine digits, for the plan to have
    // both rewrites and doubts. Only the first has a name.
    QVERIFY(writeAll(path, "Numéro;Mode;Nom\n+33 6 12 34 56 78;Bloqué;Mamie\n612345679;Bloqué;\n"
                           "Autres numéros;Autorisé;\n"));
    ScriptedQuestions questions;
    CardController controller(questions, quickTiming());
    // This number must survive a cancelled import and be replaced by any other choice, which shows
    // that the import does not append to the table.
    occupy(controller.table(), 1, QStringLiteral("0123456789"), SlotMode::Authorised);
    // Filling the slot counts as a change. Clearing the mark lets the later check see the import's
    // own effect alone.
    controller.table().setModified(false);
    questions.scriptPaths({path});
    questions.scriptPreviews({choice});

    controller.importList();

    // The preview is not among the asked questions; it is recorded apart, in previews().
    QCOMPARE(kindsAsked(questions), QStringLiteral("openfile"));
    QCOMPARE(questions.previews().size(), 1);
    const ImportPlan &plan = questions.previews().first().plan;
    QVERIFY(plan.hasDoubts() && plan.hasRewrites());
    QCOMPARE(plan.numbers.first().name, QStringLiteral("Mamie"));
    QCOMPARE(controller.table().slot(1).number, numbers.at(0));
    QCOMPARE(controller.table().slot(2).number, numbers.at(1));
    QCOMPARE(controller.table().isModified(), choice != ImportChoice::Cancel);
    // The name goes with the number as stored, whichever form the user chose.
    QCOMPARE(controller.nameOf(1),
             choice == ImportChoice::Cancel ? QString() : QStringLiteral("Mamie"));
    QCOMPARE(controller.nameOf(2), QString());
}

// A name with accents, quotes and ";" goes out with its number and comes back on another
// computer, where no name is kept yet.
void TestListCommands::namesGoOutAndComeBack()
{
    const QString name = QStringLiteral("Démarchage « énergie » ; \"le soir\"");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("liste.csv"));
    {
        // The block ends the first controller before its data folder is removed, so the second one
        // starts from the disk alone.
        ScriptedQuestions questions;
        CardController controller(questions, quickTiming());
        occupy(controller.table(), 1, QStringLiteral("0970000001"), SlotMode::Blocked);
        occupy(controller.table(), 2, QStringLiteral("0498765432"), SlotMode::Authorised);
        controller.setName(1, name);
        questions.scriptPaths({path});
        controller.exportList();
    }
    const QByteArray written = readAll(path);
    QVERIFY(written.contains("Numéro;Mode;Nom"));
    // The field is quoted because it holds ";" and quotes, and each inner quote is doubled. It
    // therefore ends in three quotes: two for the one after "soir", one to close the field.
    QVERIFY2(written.contains("09 70 00 00 01;Bloqué;\"Démarchage « énergie » ; \"\"le soir\"\"\""),
             written.constData());

    QVERIFY(QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/bloqueur"))
                .removeRecursively());
    ScriptedQuestions questions;
    CardController controller(questions, quickTiming());
    // Proves the name is really gone; otherwise the check after the import could pass on the old
    // store.
    QCOMPARE(controller.nameOfNumber(QStringLiteral("0970000001----")), QString());
    questions.scriptPaths({path});
    controller.importList();
    QCOMPARE(controller.table().slot(1).number, QStringLiteral("0970000001----"));
    QCOMPARE(controller.nameOf(1), name);
    QCOMPARE(controller.nameOf(2), QString());
}

// A FIFO that nobody writes to: told at once, nothing waits.
void TestListCommands::importRefusesAPipeAtOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tube.csv"));
    // Opening a FIFO for reading normally blocks until a writer comes, so a command that opened it
    // before looking at its type would hang this test.
    QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    ScriptedQuestions questions;
    CardController controller(questions, quickTiming());
    questions.scriptPaths({path});

    controller.importList();

    // The refusal comes right after the file dialog, as a message, and no preview is shown.
    QCOMPARE(kindsAsked(questions), QStringLiteral("openfile message"));
    QCOMPARE(questions.asked().last().text,
             QStringLiteral("Le fichier «\u00a0tube.csv\u00a0» n'a pas été importé.\n«\u00a0") +
                 path +
                 QStringLiteral("\u00a0» est un tube (FIFO), pas une liste de numéros ; "
                                "choisissez un fichier."));
    QVERIFY(questions.previews().isEmpty());
    QVERIFY(!controller.table().isModified());
}

// Only a QCoreApplication is made, so the tests need no display; ScriptedQuestions stands where
// the dialogs would be.
QTEST_GUILESS_MAIN(TestListCommands)
#include "tst_listcommands.moc"
