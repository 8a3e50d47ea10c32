// The names of the numbers: the file a person can read, its safety, and the controller that
// gives each slot the name of its number.
#include "cardcontroller.h"
#include "namebook.h"
#include "sanitizers.h"
#include "scriptedquestions.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace bloqueur;

Q_DECLARE_METATYPE(NameBookProblem::Kind)

namespace {

// A book as one comparable text: "0612=Mamie|0699=Bob".
QString flat(const QMap<QString, QString> &names)
{
    // A QMap is walked in ascending key order, so the text does not depend on the order in which
    // names were added.
    QStringList parts;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        parts << it.key() + QLatin1Char('=') + it.value();
    return parts.join(QLatin1Char('|'));
}

// The files of a folder but the store itself: what was kept aside, what was left behind.
QStringList othersIn(const QString &folder)
{
    // Hidden entries are listed too, so a temporary or lock file whose name starts with a dot is
    // also seen.
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    names.removeAll(NameBook::fileName());
    return names;
}

QString numberAt(int i)
{
    // Pads i to eight digits after "06": 40 gives "0600000040". Different values of i below
    // 100000000 give different numbers.
    return QStringLiteral("06%1").arg(i, 8, 10, QLatin1Char('0'));
}

// The second run of the program, in a process of its own: count names from first on.
int writeNames(const QString &folder, int first, int count)
{
    // Runs in the child process, outside any test, so the result travels as the exit code: 1 when
    // a name was not saved, 2 when all were saved but a problem was noted, 0 otherwise.
    NameBook book(folder);
    for (int i = first; i < first + count; ++i) {
        if (!book.setName(numberAt(i), QStringLiteral("Nom %1").arg(i)))
            return 1;
    }
    return book.takeProblems().isEmpty() ? 0 : 2;
}

// A folder whose files this user cannot create nor rename: false when the user can all
// the same (root).
bool lockFolder(const QString &folder)
{
    // Without the write right on the folder its files can still be opened, but none can be added,
    // renamed or removed. access() is asked afterwards because root passes whatever the permission
    // bits say.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    return access(QFile::encodeName(folder).constData(), W_OK) != 0;
}

void unlockFolder(const QString &folder)
{
    // Needed on the skip path as well as at the end of a test, so that the folder is not left
    // read-only when m_dir is cleaned up.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

// Tests of the book alone use m_folder; standardPlace() and the tests through CardController use
// NameBook::standardFolder(). init() renews both places, so no test sees the names of another.
class TestNameBook : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void standardPlace();
    void cleanName_data();
    void cleanName();
    void fileAsWritten();
    void parse_data();
    void parse();
    void roundTrip_data();
    void roundTrip();
    void forgetName();
    void unreadableKeptAside_data();
    void unreadableKeptAside();
    void brokenWhileRunning();
    void unreadableThatCannotMove();
    void writeFailureKeepsTheName();
    void twoBooksOnOneFolder();
    void twoProcessesAtOnce();

    // The controller
    void namesFollowNumbers();
    void unreadableStoreToldOnce();
    void namesForTheListFile();

private:
    // Only a path after init(): the folder itself does not exist yet. Tests that put a file there
    // by hand call mkpath() first; the others leave it to the book to create.
    QString m_folder; // this test's folder
    // Owns the folder above m_folder. Giving it a new value in init() removes the previous test's
    // folder and all it held.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before each test. Nothing here sets XDG_DATA_HOME: it comes from the environment of the
// run, and the names folder under it is removed every time.
void TestNameBook::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_folder = m_dir->filePath(QStringLiteral("bloqueur"));
    QDir(NameBook::standardFolder()).removeRecursively();
}

void TestNameBook::standardPlace()
{
    QCOMPARE(NameBook::standardFolder(),
             qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/bloqueur"));
    NameBook book;
    QVERIFY(book.names().isEmpty());
    QVERIFY(!QFileInfo::exists(NameBook::standardFolder())); // reading makes nothing
    QVERIFY(book.setName(QStringLiteral("0612345678"), QStringLiteral("Mamie")));
    const QString path = NameBook::standardFolder() + QStringLiteral("/noms.csv");
    QCOMPARE(book.path(), path);
    QVERIFY(QFileInfo::exists(path));
    // The user's own: nobody else reads whom the numbers belong to.
    QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions());
    // In QFileDevice's permissions the mask 0x0077 covers the bits of the group and of others, so
    // a zero result leaves rights to the owner alone. The folder is checked as well as the file.
    QCOMPARE(QFileInfo(NameBook::standardFolder()).permissions() & 0x0077,
             QFileDevice::Permissions());
}

void TestNameBook::cleanName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kept");

    // One short of the 40 characters kept, so whatever follows these letters falls exactly on the
    // cut.
    const QString a39(39, QLatin1Char('a'));
    QTest::newRow("accents, apostrophe")
        << QStringLiteral("Éloïse d'Aubigné") << QStringLiteral("Éloïse d'Aubigné");
    QTest::newRow("separator, quotes")
        << QStringLiteral("Dupont ; \"le voisin\"") << QStringLiteral("Dupont ; \"le voisin\"");
    QTest::newRow("spaces") << QStringLiteral("  Mamie   Jeanne ")
                            << QStringLiteral("Mamie Jeanne");
    QTest::newRow("tab, line breaks")
        << QStringLiteral("Mamie\tJeanne\r\nNice") << QStringLiteral("Mamie Jeanne Nice");
    // Each control character, and the line separator U+2028, becomes a space rather than
    // vanishing, so the words on either side do not run together.
    QTest::newRow("other controls")
        << QStringLiteral("A\u0001B\u007fC\u0085D\u2028E") << QStringLiteral("A B C D E");
    // Half of a surrogate pair is no character at all and is dropped without leaving a space,
    // unlike the controls above.
    QTest::newRow("lone surrogate")
        << QString(QStringLiteral("A") + QChar(0xD800) + u'B') << QStringLiteral("AB");
    QTest::newRow("controls only") << QStringLiteral("\n\t ") << QString();
    QTest::newRow("40 kept") << QString(40, QLatin1Char('b')) << QString(40, QLatin1Char('b'));
    QTest::newRow("41 cut") << QString(41, QLatin1Char('b')) << QString(40, QLatin1Char('b'));
    // An accent written as a mark after its letter, an emoji in two code units: whole or out.
    QTest::newRow("accent at the cut") << QString(a39 + QStringLiteral("e\u0301xyz")) << a39;
    // The emoji would fill code units 40 and 41. A plain cut at 40 would keep half of it, so the
    // whole character goes and 39 letters remain.
    QTest::newRow("emoji at the cut") << QString(a39 + QStringLiteral("\U0001F600")) << a39;
    // The 40th character is the space. Trimming must also follow the cut, or the kept name would
    // end in a space.
    QTest::newRow("space at the cut") << QString(a39 + QStringLiteral(" bc")) << a39;
}

void TestNameBook::cleanName()
{
    QFETCH(QString, name);
    QFETCH(QString, kept);
    QCOMPARE(NameBook::cleanName(name), kept);
}

void TestNameBook::fileAsWritten()
{
    // Given here with 0970 first, while the file expected below starts with 0612: the rows are
    // written in the order of the numbers. The bytes of "é" are spelled out, so the check does not
    // hang on the source file's encoding.
    const QMap<QString, QString> names{
        {QStringLiteral("0970000001"), QStringLiteral("Démarcheur \"énergie\" ; le soir")},
        {QStringLiteral("0612345678"), QStringLiteral("Mamie Jeanne")}};
    const QByteArray file = "Num\xC3\xA9ro;Nom\n"
                            "0612345678;\"Mamie Jeanne\"\n"
                            "0970000001;\"D\xC3\xA9marcheur \"\"\xC3\xA9nergie\"\" ; le soir\"\n";
    QCOMPARE(NameBook::toFile(names), file);
    QCOMPARE(flat(NameBook::parse(file).names), flat(names));
}

void TestNameBook::parse_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("names"); // as flat() gives them
    // A row with an error expects no names at all: one bad line makes the whole file unread, so
    // good lines beside it are not returned as if they were everything.
    QTest::addColumn<QString>("error"); // its start; empty: read whole

    const QString none;
    QTest::newRow("empty") << QByteArray() << none << none;
    QTest::newRow("header alone") << QByteArray("Num\xC3\xA9ro;Nom\n") << none << none;
    // The literal is split after the UTF-8 mark because a hex escape would otherwise swallow the
    // digits 0612. Only the first ";" separates, so the unquoted "Dupont; Jean" stays one name,
    // and the spaces inside the number are dropped.
    QTest::newRow("by hand: mark, CRLF, blank lines, no quotes, spaces in the number")
        << QByteArray("\xEF\xBB\xBF"
                      "0612345678;Mamie Jeanne\r\n\r\n"
                      "06 12 34 56 79;Dupont; Jean\r\n")
        << QStringLiteral("0612345678=Mamie Jeanne|0612345679=Dupont; Jean") << none;
    // The header is recognised in quotes and without its accent too. Doubled quotes inside a field
    // are read as one.
    QTest::newRow("a spreadsheet's quotes")
        << QByteArray("\"Numero\";\"Nom\"\n\"0612\";\"Le \"\"patron\"\"\"\n")
        << QStringLiteral("0612=Le \"patron\"") << none;
    // The later line for 0612 wins, and 0699 with an empty name gives no entry.
    QTest::newRow("a number twice: its last name")
        << QByteArray("0612;A\n0612;B\n0699;\n") << QStringLiteral("0612=B") << none;
    QTest::newRow("no separator") << QByteArray("0612345678 Mamie\n") << none
                                  << QStringLiteral("ligne 1 : ");
    QTest::newRow("name first") << QByteArray("Num\xC3\xA9ro;Nom\nMamie;0612\n") << none
                                << QStringLiteral("ligne 2 : ");
    // One digit more than the fourteen positions of a slot.
    QTest::newRow("15 digits") << QByteArray("061234567890123;A\n") << none
                               << QStringLiteral("ligne 1 : ");
    QTest::newRow("quote not closed")
        << QByteArray("0612;\"Mamie\n0613;B\n") << none << QStringLiteral("ligne 1 : ");
    QTest::newRow("text after a quote")
        << QByteArray("0612;\"Mamie\" Jeanne\n") << none << QStringLiteral("ligne 1 : ");
    // The byte E9 is "é" in Latin-1 but is not valid UTF-8 before "l". The whole file is refused,
    // so the message begins with no line number.
    QTest::newRow("Latin-1") << QByteArray("0612;Ma\xE9lle\n") << none
                             << QStringLiteral("ce n'est pas du texte UTF-8");
    // The five bytes of "0612;" put the file just over FileLimit, whatever that limit is.
    QTest::newRow("over 1 MiB") << QByteArray("0612;") + QByteArray(NameBook::FileLimit, 'a')
                                << none << QStringLiteral("le fichier dépasse");
}

void TestNameBook::parse()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, names);
    QFETCH(QString, error);
    const NameBook::Parsed parsed = NameBook::parse(file);
    // Every text starts with an empty one, so startsWith() alone would accept an unexpected error
    // on the good rows; comparing the two isEmpty() results closes that gap.
    QVERIFY2(parsed.error.startsWith(error) && parsed.error.isEmpty() == error.isEmpty(),
             qPrintable(parsed.error));
    QCOMPARE(flat(parsed.names), names);
}

void TestNameBook::roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("accents") << QStringLiteral("Éloïse d'Aubigné, Noël");
    QTest::newRow("separator, quotes") << QStringLiteral("Dupont ; \"le voisin\" ;");
    // Must come back as typed, with no sign put in front to keep a spreadsheet from calculating
    // it.
    QTest::newRow("a formula's look") << QStringLiteral("=1+1");
    QTest::newRow("emoji") << QStringLiteral("Léa \U0001F600");
    // These take 80 bytes in UTF-8, which shows that the limit of 40 counts characters and not
    // bytes.
    QTest::newRow("40 characters") << QString(40, QChar(u'é'));
}

void TestNameBook::roundTrip()
{
    QFETCH(QString, name);
    NameBook book(m_folder);
    // A number text as a slot holds it, or its digits alone: the same number.
    QVERIFY(book.setName(QStringLiteral("0612345678----"), name));
    QCOMPARE(book.nameOf(QStringLiteral("0612345678")), name);
    // A second book made on the folder has to read the file, whereas the first could answer from
    // memory.
    QCOMPARE(NameBook(m_folder).nameOf(QStringLiteral("0612345678----")), name);
    QVERIFY(book.takeProblems().isEmpty());
    // Nothing left beside it: no half-written copy, no lock.
    QCOMPARE(othersIn(m_folder), QStringList());
}

void TestNameBook::forgetName()
{
    NameBook book(m_folder);
    QVERIFY(book.setName(QStringLiteral("0612"), QStringLiteral("A")));
    QVERIFY(book.setName(QStringLiteral("0699"), QStringLiteral("B")));
    // Spaces alone clean down to an empty name, and setting an empty name removes the number's
    // entry, from the file as well.
    QVERIFY(book.setName(QStringLiteral("0612"), QStringLiteral("  ")));
    QCOMPARE(flat(book.names()), QStringLiteral("0699=B"));
    QCOMPARE(readAll(book.path()), QByteArray("Num\xC3\xA9ro;Nom\n0699;\"B\"\n"));
    // Without a digit there is nothing to file the name under, so the call fails.
    QVERIFY(!book.setName(QStringLiteral("----"), QStringLiteral("no digits")));
}

void TestNameBook::unreadableKeptAside_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("unreadable"); // no right to read it
    QTest::newRow("malformed") << QByteArray("0612 Mamie\n0699;Bob\n") << false;
    QTest::newRow("not UTF-8") << QByteArray("0612;Ma\xE9lle\n") << false;
    QTest::newRow("no right to read") << QByteArray("0612;\"Mamie\"\n") << true;
}

// Never emptied in silence: the file is renamed whole, told once, and the book starts empty.
void TestNameBook::unreadableKeptAside()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, unreadable);
    QVERIFY(QDir().mkpath(m_folder));
    const QString path = m_folder + QStringLiteral("/noms.csv");
    QVERIFY(writeAll(path, file));
    if (unreadable) {
        // The right to read the file is taken away, but renaming depends on the folder's rights,
        // so the book can still move it aside.
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        if (access(QFile::encodeName(path).constData(), R_OK) == 0)
            QSKIP("this user reads every file");
    }

    NameBook book(m_folder);
    QVERIFY(book.names().isEmpty());
    // The problem is already waiting, for the file was read before this call. Taking the problems
    // also empties the list, which is why later calls find none.
    const QVector<NameBookProblem> problems = book.takeProblems();
    QCOMPARE(problems.size(), 1);
    const NameBookProblem &problem = problems.first();
    QCOMPARE(problem.kind, NameBookProblem::Kind::KeptAside);
    QVERIFY(!QFileInfo::exists(path));
    // The folder holds the renamed file and nothing else.
    QCOMPARE(othersIn(m_folder), QStringList{QFileInfo(problem.keptAs).fileName()});
    QVERIFY(problem.keptAs.startsWith(path + QStringLiteral(".illisible-")));
    // The move keeps the file's permissions, so the read right is given back before the bytes are
    // compared.
    QFile::setPermissions(problem.keptAs, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(readAll(problem.keptAs), file);
    const QString told = texts::nameBookProblem(problem);
    QVERIFY2(told.contains(QFileInfo(problem.keptAs).fileName()) && told.contains(problem.detail),
             qPrintable(told));

    // Once: reading again finds no file, and a name makes a new one beside the old.
    book.reload();
    QVERIFY(book.takeProblems().isEmpty());
    QVERIFY(book.setName(QStringLiteral("0612"), QStringLiteral("Mamie")));
    QVERIFY(book.takeProblems().isEmpty());
    // The new file must be readable by a later run, and the one kept aside stays untouched by that
    // write.
    QCOMPARE(NameBook(m_folder).nameOf(QStringLiteral("0612")), QStringLiteral("Mamie"));
    QCOMPARE(readAll(problem.keptAs), file);
}

// Another run, or a person, broke the file while this run held the names.
void TestNameBook::brokenWhileRunning()
{
    NameBook book(m_folder);
    QVERIFY(book.setName(QStringLiteral("0612"), QStringLiteral("A")));
    // A quote that is opened and never closed makes the file unreadable as a whole.
    const QByteArray broken("0612;\"A\n");
    QVERIFY(writeAll(book.path(), broken));
    // Saving reads the file again first. It finds the broken one, sets it aside, then writes the
    // names held in memory together with the new one, so 0612=A survives although the file could
    // no longer give it.
    QVERIFY(book.setName(QStringLiteral("0699"), QStringLiteral("B")));
    const QVector<NameBookProblem> problems = book.takeProblems();
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems.first().kind, NameBookProblem::Kind::KeptAside);
    QCOMPARE(readAll(problems.first().keptAs), broken);
    QCOMPARE(flat(NameBook(m_folder).names()), QStringLiteral("0612=A|0699=B"));
}

// A file that can be neither read nor renamed is never written over.
void TestNameBook::unreadableThatCannotMove()
{
    QVERIFY(QDir().mkpath(m_folder));
    const QString path = m_folder + QStringLiteral("/noms.csv");
    const QByteArray broken("0612;\"A\n");
    QVERIFY(writeAll(path, broken));
    // Locked only after the broken file is in place, since nothing can be created there
    // afterwards.
    if (!lockFolder(m_folder)) {
        unlockFolder(m_folder);
        QSKIP("this user writes in every folder");
    }
    NameBook book(m_folder);
    const QVector<NameBookProblem> first = book.takeProblems();
    QCOMPARE(first.size(), 1);
    QCOMPARE(first.first().kind, NameBookProblem::Kind::LeftInPlace);
    // The save is refused because the broken file is still at the store's path: writing would
    // destroy content that was never kept elsewhere.
    QVERIFY(!book.setName(QStringLiteral("0699"), QStringLiteral("B")));
    // The name holds for this run; the file is as it was, and its trouble not told again.
    QCOMPARE(book.nameOf(QStringLiteral("0699")), QStringLiteral("B"));
    const QVector<NameBookProblem> second = book.takeProblems();
    // Only NotSaved is reported this time; a second LeftInPlace would tell the user the same
    // trouble twice.
    QCOMPARE(second.size(), 1);
    QCOMPARE(second.first().kind, NameBookProblem::Kind::NotSaved);
    unlockFolder(m_folder);
    QCOMPARE(readAll(path), broken);
    // No temporary or renamed copy came of the refused save.
    QCOMPARE(othersIn(m_folder), QStringList());
}

void TestNameBook::writeFailureKeepsTheName()
{
    // The data folder's place is taken by a file: nothing can be written there.
    QVERIFY(writeAll(m_dir->filePath(QStringLiteral("plain")), "x"));
    // The parent of this folder is a regular file, so the folder cannot be made even by root.
    // Unlike the test with a locked folder, this one needs no skip.
    NameBook book(m_dir->filePath(QStringLiteral("plain/bloqueur")));
    // A store that cannot be found is simply an empty book; the trouble shows only when something
    // has to be saved.
    QVERIFY(book.takeProblems().isEmpty());
    QVERIFY(!book.setName(QStringLiteral("0612"), QStringLiteral("Mamie")));
    QCOMPARE(book.nameOf(QStringLiteral("0612")), QStringLiteral("Mamie"));
    const QVector<NameBookProblem> problems = book.takeProblems();
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems.first().kind, NameBookProblem::Kind::NotSaved);
    QVERIFY(texts::nameBookProblem(problems.first()).startsWith(QStringLiteral("Le nom n'a pas")));
}

// Two runs of the program at once: each keeps the other's names, the later write wins.
void TestNameBook::twoBooksOnOneFolder()
{
    NameBook first(m_folder);
    NameBook second(m_folder);
    QVERIFY(first.setName(QStringLiteral("0611"), QStringLiteral("Alice")));
    // The second book was made while the folder was empty. It learns of Alice because setName()
    // takes in the file's present content before writing, and so does not wipe her out.
    QVERIFY(second.setName(QStringLiteral("0622"), QStringLiteral("Bob")));
    QCOMPARE(flat(second.names()), QStringLiteral("0611=Alice|0622=Bob"));
    QVERIFY(first.setName(QStringLiteral("0611"), QStringLiteral("Alice 1")));
    QVERIFY(second.setName(QStringLiteral("0611"), QStringLiteral("Alice 2")));
    // Until it reloads, the first book has not looked at the file since its own write of "Alice
    // 1".
    first.reload();
    QCOMPARE(flat(first.names()), QStringLiteral("0611=Alice 2|0622=Bob"));
    QCOMPARE(flat(NameBook(m_folder).names()), QStringLiteral("0611=Alice 2|0622=Bob"));
    QVERIFY(first.takeProblems().isEmpty() && second.takeProblems().isEmpty());
}

void TestNameBook::twoProcessesAtOnce()
{
    SKIP_UNDER_TSAN();
    // This process names numbers 0 to 39 and the other one 40 to 79. The ranges do not overlap, so
    // an entry lost when both save at once shows up as a missing name.
    constexpr int Count = 40;
    QProcess other;
    // Starts this same program again; main() sees the switch and calls writeNames() instead of the
    // tests. Count is passed twice, first as the starting number, then as how many to write.
    other.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--write-names"), m_folder, QString::number(Count),
                 QString::number(Count)});
    QVERIFY(other.waitForStarted());
    NameBook book(m_folder);
    for (int i = 0; i < Count; ++i) {
        QVERIFY(book.setName(numberAt(i), QStringLiteral("Nom %1").arg(i)));
        // Whenever the other run is, the file reads whole.
        QVERIFY(NameBook::parse(readAll(book.path())).ok());
    }
    // The exit status and code mean something only once the process has ended. A crash is told
    // apart from an exit code of 1 or 2.
    QVERIFY(other.waitForFinished(60000));
    QCOMPARE(other.exitStatus(), QProcess::NormalExit);
    QCOMPARE(other.exitCode(), 0);

    // Read afresh from the disk, so the 80 names are those both processes really left there.
    const NameBook after(m_folder);
    QCOMPARE(after.names().size(), 2 * Count);
    for (int i = 0; i < 2 * Count; ++i)
        QCOMPARE(after.nameOf(numberAt(i)), QStringLiteral("Nom %1").arg(i));
    QVERIFY(book.takeProblems().isEmpty());
    // Neither process left a lock or a half-written copy behind.
    QCOMPARE(othersIn(m_folder), QStringList());
}

void TestNameBook::namesFollowNumbers()
{
    ScriptedQuestions q;
    CardController c(q);
    NumberTable &table = c.table();
    auto occupy = [&](int n, const QString &digits) {
        table.setNumber(n, digits.leftJustified(NumberLength, QLatin1Char('-')));
        table.setOccupied(n, true);
    };
    occupy(1, QStringLiteral("0611"));
    occupy(2, QStringLiteral("0622"));
    // Made after the slots are filled, so that it counts only what setName() emits.
    QSignalSpy changes(&c, &CardController::namesChanged);

    c.setName(2, QStringLiteral("Bob"));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(c.nameOf(2), QStringLiteral("Bob"));
    QCOMPARE(c.nameOf(1), QString());
    QVERIFY(!table.isModified());              // nothing for the card
    c.setName(5, QStringLiteral("free slot")); // names a number, not a place
    QCOMPARE(c.nameOf(5), QString());

    // The number moves up a slot: its name goes with it.
    table.deleteNumber(1);
    // No name was moved to get this: slot 1 now holds 0622, and the name is looked up by the
    // number the slot holds.
    QCOMPARE(c.nameOf(1), QStringLiteral("Bob"));
    // Another number in its place has no name of Bob's ...
    table.setNumber(1, QStringLiteral("0633----------"));
    QCOMPARE(c.nameOf(1), QString());
    // ... and the number, back in a later run, has its name again.
    CardController later(q);
    // Another slot than before, and a controller that was never told the name: it can only come
    // from the store, by way of the number.
    later.table().setNumber(4, QStringLiteral("0622----------"));
    later.table().setOccupied(4, true);
    QCOMPARE(later.nameOf(4), QStringLiteral("Bob"));
    QCOMPARE(later.nameOfNumber(QStringLiteral("0622")), QStringLiteral("Bob"));
    // Naming, moving and looking up went through without a question or warning to the user.
    QVERIFY(q.asked().isEmpty());
}

// A names' file that cannot be read is told as the window comes up, once.
void TestNameBook::unreadableStoreToldOnce()
{
    // Points to a path that does not exist, so connectOnStart() opens no real device of the
    // machine running the test. The variable is not put back, so the test after this one has it
    // too.
    qputenv("BLOQUEUR_COM1", "/nonexistent/bloqueur-com1");
    QVERIFY(QDir().mkpath(NameBook::standardFolder()));
    QVERIFY(writeAll(NameBook::standardFolder() + QStringLiteral("/noms.csv"), "0612 Mamie\n"));
    ScriptedQuestions q;
    CardController c(q);
    // The unreadable file must not raise a message while the controller is being made; the warning
    // waits for connectOnStart().
    QVERIFY(q.asked().isEmpty());
    c.connectOnStart();
    QVERIFY(!q.asked().isEmpty());
    // Other messages may follow when the connection fails, but the one on the names comes first.
    const auto told = q.asked().first();
    QCOMPARE(told.kind, QStringLiteral("warning"));
    QVERIFY2(told.text.startsWith(QStringLiteral("Le fichier des noms")), qPrintable(told.text));
    // A name saved after the warning goes into a new file and must not bring the warning up again.
    c.setNameOfNumber(QStringLiteral("0612"), QStringLiteral("Mamie"));
    // Counts the messages that mention the names instead of all of them, since the failed
    // connection may add its own.
    int names = 0;
    for (const auto &a : q.asked())
        names += a.text.contains(QStringLiteral("noms")) ? 1 : 0;
    QCOMPARE(names, 1);
    QCOMPARE(NameBook().nameOf(QStringLiteral("0612")), QStringLiteral("Mamie"));
}

// What the list file writes beside each slot, and what an import's rows bring.
void TestNameBook::namesForTheListFile()
{
    ScriptedQuestions q;
    CardController c(q);
    c.table().setNumber(1, QStringLiteral("0611----------"));
    c.table().setOccupied(1, true);
    c.table().setNumber(3, QStringLiteral("0633----------"));
    c.table().setOccupied(3, true);
    c.setName(3, QStringLiteral("Chloé"));
    // Kept in the book, but no slot holds this number, so it must not show up in namesBySlot().
    c.setNameOfNumber(QStringLiteral("0699"), QStringLiteral("not in the table"));

    std::array<QString, SlotCount> expected{};
    // Slots are counted from 1 and the array from 0: slot 3 is at index 2. Slots without a name
    // keep an empty string.
    expected[2] = QStringLiteral("Chloé");
    QVERIFY(c.namesBySlot() == expected);

    c.takeImportedName(QStringLiteral("0611"), QStringLiteral("Dupont ; \"le voisin\""));
    // A blank name in an imported row leaves the name already known, whereas NameBook::setName()
    // with a blank one forgets it. A list without names therefore cannot erase the user's own.
    c.takeImportedName(QStringLiteral("0633"), QStringLiteral("  "));
    QCOMPARE(c.nameOf(1), QStringLiteral("Dupont ; \"le voisin\""));
    QCOMPARE(c.nameOf(3), QStringLiteral("Chloé"));
    // Names are stored apart from the table, so taking them in leaves nothing new to write to the
    // card.
    QVERIFY(!c.table().isModified());
}

// Written out rather than taken from a Qt Test macro because the program has two roles: the test
// run, and the second process that twoProcessesAtOnce() starts.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Five arguments are the program, the switch, the folder, the first number and the count. This
    // is checked before qExec(), which would take the switch for an unknown option of its own.
    if (argc == 5 && qstrcmp(argv[1], "--write-names") == 0)
        return writeNames(QString::fromLocal8Bit(argv[2]), atoi(argv[3]), atoi(argv[4]));
    TestNameBook test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_namebook.moc"
