#include "listfile.h"
#include "numbertable.h"
#include "tablelayout.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace bloqueur;

namespace {

using tablelayout::fill;
using tablelayout::Layout;
using tablelayout::layoutOf;

const QByteArray Bom = "\xEF\xBB\xBF";
const QString NotUtf8 = QStringLiteral("ce n'est pas du texte UTF-8 ; enregistrez le fichier au "
                                       "format « CSV UTF-8 ».");
const QString NoOthersRow = QStringLiteral("Fin du fichier : la ligne « Autres numéros;Autorisé » "
                                           "ou « Autres numéros;Bloqué » manque.");

// The whole literal, NUL bytes included.
template <size_t N> QByteArray withNuls(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

// Same notation as the table layouts: "<digits><a|b>".
QStringList tokens(const NumberList &list)
{
    QStringList out;
    for (const ListEntry &entry : list.entries)
        out << entry.digits + (entry.mode == SlotMode::Authorised ? u'a' : u'b');
    return out;
}

// A file with the header and the others row around the given rows, LF line ends.
QByteArray listFile(const QStringList &rows)
{
    return (QStringList{QStringLiteral("Numéro;Mode")} + rows +
            QStringList{QStringLiteral("Autres numéros;Autorisé"), QString()})
        .join(u'\n')
        .toUtf8();
}

// Numbers of 14 digits that differ in their last digits, alternating modes.
QStringList numberRows(int count)
{
    QStringList rows;
    for (int i = 1; i <= count; ++i)
        rows << QStringLiteral("061234567890%1;%2")
                    .arg(i, 2, 10, QLatin1Char('0'))
                    .arg(i % 2 ? QStringLiteral("Autorisé") : QStringLiteral("Bloqué"));
    return rows;
}

QStringList numberTokens(int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << QStringLiteral("061234567890%1%2")
                   .arg(i, 2, 10, QLatin1Char('0'))
                   .arg(i % 2 ? 'a' : 'b');
    return out;
}

Layout padded(Layout layout)
{
    while (layout.size() < SlotCount)
        layout << QStringLiteral("a");
    return layout;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Files may grow to no byte while it lives: every write fails with EFBIG, even as root.
class NoFileGrowth
{
public:
    NoFileGrowth()
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit none = m_old;
        none.rlim_cur = 0;
        m_ok = setrlimit(RLIMIT_FSIZE, &none) == 0;
    }
    ~NoFileGrowth()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    NoFileGrowth(const NoFileGrowth &) = delete;
    NoFileGrowth &operator=(const NoFileGrowth &) = delete;
    [[nodiscard]] bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace

class TstListFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readGood_data();
    void readGood();
    void readBad_data();
    void readBad();
    void writtenText();
    void roundTrip_data();
    void roundTrip();
    void applyListIsOneEdit_data();
    void applyListIsOneEdit();
    void importFailureChangesNothing_data();
    void importFailureChangesNothing();
    void exportFailureKeepsOldFile_data();
    void exportFailureKeepsOldFile();
};

void TstListFile::readGood_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("allowOthers");

    QTest::newRow("as the program writes it")
        << Bom + "Numéro;Mode\r\n0123456789;Autorisé\r\n0612345678;Bloqué\r\nAutres "
                 "numéros;Bloqué\r\n"
        << QStringList{"0123456789a", "0612345678b"} << false;
    QTest::newRow("comma, LF, no mark")
        << QByteArray("Numéro,Mode\n0123,Bloqué\nAutres numéros,Autorisé\n") << QStringList{"0123b"}
        << true;
    QTest::newRow("saved by a spreadsheet: mark, CRLF, quotes, padded rows")
        << Bom + "\"Numéro\";\"Mode\";;\r\n\"0123456789\";\"Autorisé\";;\r\n;;;\r\n\"Autres "
                 "numéros\";\"Bloqué\";;\r\n\r\n"
        << QStringList{"0123456789a"} << false;
    QTest::newRow("lone CR line ends, no final one")
        << QByteArray("Numéro;Mode\r12;Bloqué\rAutres numéros;Autorisé") << QStringList{"12b"}
        << true;
    QTest::newRow("case, accents and spaces free")
        << QByteArray("  NUMERO ; mode \n 0042 \t;  autorise\n\t55;BLOQUÉ\nautres NUMEROS;bloque\n")
        << QStringList{"0042a", "55b"} << false;
    QTest::newRow("decomposed accents")
        << QByteArray(
               "Nume\xcc\x81ro;Mode\n7;Bloque\xcc\x81\nAutres nume\xcc\x81ros;Autorise\xcc\x81\n")
        << QStringList{"7b"} << true;
    QTest::newRow("others row first, blank lines before the header")
        << QByteArray("\n  \n;;\nNuméro;Mode\nAutres numéros;Bloqué\n1;Autorisé\n\n2;Bloqué\n")
        << QStringList{"1a", "2b"} << false;
    QTest::newRow("no number") << QByteArray("Numéro;Mode\nAutres numéros;Autorisé\n")
                               << QStringList{} << true;
    QTest::newRow("leading zeros make other numbers")
        << listFile({"123;Bloqué", "0123;Bloqué", "00123;Autorisé"})
        << QStringList{"123b", "0123b", "00123a"} << true;
    QTest::newRow("fifteen numbers of 14 digits")
        << listFile(numberRows(15)) << numberTokens(15) << true;

    QByteArray atLimit = listFile({"5;Bloqué"});
    atLimit += QByteArray(ListFileLimit - atLimit.size(), '\n');
    QTest::newRow("exactly 8 KiB") << atLimit << QStringList{"5b"} << true;
}

void TstListFile::readGood()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, entries);
    QFETCH(bool, allowOthers);

    const ListReadResult result = readNumberList(file);
    QCOMPARE(result.error, QString());
    QCOMPARE(tokens(result.list), entries);
    QCOMPARE(result.list.allowOthers, allowOthers);
}

void TstListFile::readBad_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");

    const QString noHeader =
        QStringLiteral("Ligne 1 : le fichier est vide ; il y faut l'en-tête « Numéro;Mode ».");
    QTest::newRow("empty") << QByteArray() << noHeader;
    QTest::newRow("a mark and blank rows only") << Bom + "\r\n;;\r\n" << noHeader;
    QTest::newRow("no header") << QByteArray("0123;Autorisé\nAutres numéros;Autorisé\n")
                               << "Ligne 1 : l'en-tête « Numéro;Mode » manque avant la liste.";
    QTest::newRow("unknown header")
        << QByteArray("\nNom;Mode\n0123;Autorisé\n")
        << "Ligne 2 : en-tête « Nom;Mode » inconnu ; la première ligne doit être « Numéro;Mode ».";
    QTest::newRow("header with a third column")
        << QByteArray("Numéro;Mode;Note\n")
        << "Ligne 1 : en-tête « Numéro;Mode;Note » inconnu ; la première ligne doit être "
           "« Numéro;Mode ».";

    QTest::newRow("not a number") << listFile({"0123;Bloqué", "01a3;Autorisé"})
                                  << "Ligne 3 : « 01a3 » n'est pas un numéro (rien que des "
                                     "chiffres, 14 au plus).";
    QTest::newRow("digits in groups") << listFile({"01 23 45;Bloqué"})
                                      << "Ligne 2 : « 01 23 45 » n'est pas un numéro (rien que "
                                         "des chiffres, 14 au plus).";
    QTest::newRow("long text shortened")
        << listFile({QString(40, u'x') + ";Bloqué"})
        << "Ligne 2 : « " + QString(30, u'x') +
               "… » n'est pas un numéro (rien que des chiffres, 14 au plus).";
    QTest::newRow("15 digits") << listFile({"012345678901234;Bloqué"})
                               << "Ligne 2 : « 012345678901234 » a 15 chiffres ; un numéro en "
                                  "a 14 au plus.";
    QTest::newRow("number missing")
        << listFile({";Bloqué"}) << QStringLiteral("Ligne 2 : le numéro manque.");

    const QString noMode =
        QStringLiteral("Ligne 2 : le mode manque ; écrivez « Autorisé » ou « Bloqué ».");
    QTest::newRow("mode missing") << listFile({"0123"}) << noMode;
    QTest::newRow("mode cell empty") << listFile({"0123;  ;;"}) << noMode;
    QTest::newRow("unknown mode")
        << listFile({"0123;Permis"})
        << "Ligne 2 : mode « Permis » inconnu ; écrivez « Autorisé » ou « Bloqué ».";
    QTest::newRow("unknown mode of the others row")
        << QByteArray("Numéro;Mode\nAutres numéros;Oui\n")
        << "Ligne 2 : mode « Oui » inconnu ; écrivez « Autorisé » ou « Bloqué ».";
    QTest::newRow("three columns") << listFile({"0123;Bloqué;Plombier"})
                                   << "Ligne 2 : 3 colonnes au lieu de 2 (le numéro et le mode).";
    QTest::newRow("separator other than the header's")
        << listFile({"0123,Bloqué"})
        << "Ligne 2 : « 0123,Bloqué » n'est pas un numéro (rien que des chiffres, 14 au plus).";

    QTest::newRow("duplicate, other mode")
        << listFile({"0123;Bloqué", "555;Bloqué", "0123;Autorisé"})
        << "Ligne 4 : le numéro 0123 figure déjà ligne 2.";
    QTest::newRow("others row twice")
        << QByteArray("Numéro;Mode\nAutres numéros;Bloqué\n1;Bloqué\nAutres numéros;Bloqué\n")
        << "Ligne 4 : la ligne « Autres numéros » figure déjà ligne 2.";
    QTest::newRow("others row missing") << QByteArray("Numéro;Mode\n0123;Bloqué\n") << NoOthersRow;
    QTest::newRow("sixteen numbers")
        << listFile(numberRows(16)) << "Ligne 17 : seizième numéro ; la carte en garde 15 au plus.";
    QTest::newRow("twenty numbers, said once")
        << listFile(numberRows(20)) << "Ligne 17 : seizième numéro ; la carte en garde 15 au plus.";

    QTest::newRow("windows-1252") << QByteArray("Num\xe9ro;Mode\r\n0123;Bloqu\xe9\r\n")
                                  << "Ligne 1 : " + NotUtf8;
    QTest::newRow("bad byte on line 3, CRLF")
        << QByteArray("Numéro;Mode\r\n1;Bloqué\r\n2;Bloqu\xff\r\n") << "Ligne 3 : " + NotUtf8;
    QTest::newRow("cut sequence at the end")
        << QByteArray("Numéro;Mode\n1;Bloqué\nAutres numéros;Bloqu\xc3") << "Ligne 3 : " + NotUtf8;
    QTest::newRow("UTF-16 without a mark")
        << withNuls("N\0u\0m\0\xe9\0r\0o\0;\0M\0o\0d\0e\0\n\0") << "Ligne 1 : " + NotUtf8;
    QTest::newRow("NUL inside line 2") << withNuls("Numéro;Mode\n01\0"
                                                   "23;Bloqué\n")
                                       << "Ligne 2 : " + NotUtf8;
    QTest::newRow("one byte over 8 KiB")
        << QByteArray(ListFileLimit + 1, '\n')
        << QStringLiteral("Le fichier dépasse 8 Kio : ce n'est pas une liste de numéros.");

    QTest::newRow("every fault once, in line order")
        << QByteArray("Numéro;Mode\n01a;Bloqué\n7;Bloqué\n7;Bloqué\n8;Bleu\n7;Bloqué\n")
        << "Ligne 2 : « 01a » n'est pas un numéro (rien que des chiffres, 14 au plus).\n"
           "Ligne 4 : le numéro 7 figure déjà ligne 3.\n"
           "Ligne 5 : mode « Bleu » inconnu ; écrivez « Autorisé » ou « Bloqué ».\n"
           "Ligne 6 : le numéro 7 figure déjà ligne 3.\n" +
               NoOthersRow;

    QStringList manyRows;
    QStringList manyFaults;
    for (int line = 2; line <= 14; ++line) {
        manyRows << QStringLiteral("x%1;Bloqué").arg(line);
        manyFaults << QStringLiteral("Ligne %1 : « x%1 » n'est pas un numéro (rien que des "
                                     "chiffres, 14 au plus).")
                          .arg(line);
    }
    QTest::newRow("past ten faults, how many more")
        << listFile(manyRows) << (manyFaults.mid(0, 10) << "Et 3 autres erreurs.").join(u'\n');
}

void TstListFile::readBad()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);

    const ListReadResult result = readNumberList(file);
    QVERIFY(!result.ok());
    QCOMPARE(result.error, error);
}

void TstListFile::writtenText()
{
    NumberTable table;
    fill(table, {"0123456789a", "b", "06123b", "99b", "a", "01234567890123a", "b"});
    // A card can send a blank inside a number: its digits stay in order.
    table.setNumber(4, QStringLiteral("12-34---------"));
    table.setOccupied(4, true);
    table.setAllowOthers(false);
    table.setBlockedCount(QStringLiteral("5"));

    QCOMPARE(writeNumberList(listFromTable(table)), Bom + "Numéro;Mode\r\n"
                                                          "0123456789;Autorisé\r\n"
                                                          "06123;Bloqué\r\n"
                                                          "1234;Bloqué\r\n"
                                                          "01234567890123;Autorisé\r\n"
                                                          "Autres numéros;Bloqué\r\n");
}

void TstListFile::roundTrip_data()
{
    QTest::addColumn<Layout>("before");
    QTest::addColumn<bool>("allowOthers");
    QTest::addColumn<Layout>("after");

    QTest::newRow("empty, others allowed") << Layout{} << true << Layout{};
    QTest::newRow("empty, others refused") << Layout{} << false << Layout{};
    QTest::newRow("one number") << Layout{"0612345678b"} << true << Layout{"0612345678b"};
    QTest::newRow("fifteen numbers of 14 digits") << numberTokens(15) << false << numberTokens(15);
    QTest::newRow("gaps left by a load") << Layout{"11a", "b", "33b", "a", "a", "66a", "b",    "b",
                                                   "b",   "b", "b",   "b", "b", "b",   "1515b"}
                                         << true << Layout{"11a", "33b", "66a", "1515b"};
}

void TstListFile::roundTrip()
{
    QFETCH(Layout, before);
    QFETCH(bool, allowOthers);
    QFETCH(Layout, after);

    NumberTable source;
    fill(source, before);
    source.setAllowOthers(allowOthers);
    source.setBlockedCount(QStringLiteral("4"));

    // Over an older, longer file: the new one must replace it whole.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("liste.csv"));
    QVERIFY(writeAll(path, QByteArray(2000, 'z')));
    const ListFileResult exported = exportListFile(path, source);
    QCOMPARE(exported.error, QString());
    QCOMPARE(readAll(path), writeNumberList(listFromTable(source)));

    NumberTable target;
    fill(target, numberTokens(SlotCount));
    target.setAllowOthers(!allowOthers);
    target.setBlockedCount(QStringLiteral("9"));
    target.setModified(false);
    const ListFileResult imported = importListFile(path, target);
    QCOMPARE(imported.error, QString());

    QCOMPARE(layoutOf(target), padded(after));
    QCOMPARE(target.allowOthers(), allowOthers);
    QCOMPARE(target.blockedCount(), QStringLiteral("9"));
    QVERIFY(target.isModified());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"liste.csv"});
}

void TstListFile::applyListIsOneEdit_data()
{
    QTest::addColumn<bool>("allowBefore");
    QTest::addColumn<bool>("allowAfter");

    QTest::newRow("others stay allowed") << true << true;
    QTest::newRow("others stay refused") << false << false;
    QTest::newRow("others now refused") << true << false;
    QTest::newRow("others now allowed") << false << true;
}

void TstListFile::applyListIsOneEdit()
{
    QFETCH(bool, allowBefore);
    QFETCH(bool, allowAfter);

    // Empty slots left Blocked, as after a mode word of 0, to see them emptied as by clear().
    NumberTable table;
    fill(table, {"1a", "b", "3b", "b"});
    table.setAllowOthers(allowBefore);
    table.setModified(false);
    QSignalSpy edited(&table, &NumberTable::edited);

    NumberList list;
    list.entries = {{QStringLiteral("77"), SlotMode::Blocked}};
    list.allowOthers = allowAfter;
    applyList(table, list);

    QCOMPARE(layoutOf(table), padded({"77b"}));
    QCOMPARE(table.allowOthers(), allowAfter);
    QVERIFY(table.isModified());
    QCOMPARE(edited.count(), 1);
}

void TstListFile::importFailureChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // null: nothing made; empty: a folder
    QTest::addColumn<QString>("error");      // %1: the path

    QTest::newRow("a bad line") << "liste.csv" << listFile({"1;Bloqué", "1;Bloqué"})
                                << "Ligne 3 : le numéro 1 figure déjà ligne 2.";
    QTest::newRow("600 KiB of good rows")
        << "grand.csv" << listFile(QStringList(60000, QStringLiteral("1;Bloqué")))
        << "Le fichier dépasse 8 Kio : ce n'est pas une liste de numéros.";
    QTest::newRow("no such file") << "absent.csv" << QByteArray()
                                  << "Le fichier « %1 » n'existe pas.";
    QTest::newRow("a folder") << "dossier" << QByteArray("")
                              << "« %1 » est un dossier, pas une liste de numéros.";
}

void TstListFile::importFailureChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, error);

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (content.isEmpty() && !content.isNull())
        QVERIFY(QDir(dir.path()).mkdir(name));
    else if (!content.isNull())
        QVERIFY(writeAll(path, content));

    NumberTable table;
    const Layout layout{"11a", "b", "33b"};
    fill(table, layout);
    table.setAllowOthers(false);
    table.setModified(false);
    QSignalSpy slotChanged(&table, &NumberTable::slotChanged);
    QSignalSpy allowChanged(&table, &NumberTable::allowOthersChanged);
    QSignalSpy edited(&table, &NumberTable::edited);

    const ListFileResult result = importListFile(path, table);
    QCOMPARE(result.error, error.contains(QLatin1String("%1"))
                               ? error.arg(QDir::toNativeSeparators(path))
                               : error);
    QCOMPARE(layoutOf(table), padded(layout));
    QVERIFY(!table.allowOthers());
    QVERIFY(!table.isModified());
    QCOMPARE(slotChanged.count() + allowChanged.count() + edited.count(), 0);
}

void TstListFile::exportFailureKeepsOldFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("error"); // %1: the path

    QTest::newRow("disk refuses any byte")
        << "no growth"
        << "L'écriture de « %1 » a échoué (disque plein ou protégé ?) ; un fichier qui s'y "
           "trouvait reste intact.";
    QTest::newRow("read-only folder")
        << "read-only"
        << "Le fichier « %1 » ne peut pas être créé : dossier absent ou protégé en écriture.";
    QTest::newRow("target is a folder") << "folder"
                                        << "« %1 » est un dossier ; choisissez un nom de fichier.";
    QTest::newRow("folder missing")
        << "missing"
        << "Le fichier « %1 » ne peut pas être créé : dossier absent ou protégé en écriture.";
}

void TstListFile::exportFailureKeepsOldFile()
{
    QFETCH(QString, how);
    QFETCH(QString, error);

    NumberTable table;
    fill(table, numberTokens(SlotCount));

    QTemporaryDir dir;
    const QString old = QStringLiteral("liste.csv");
    const QByteArray oldBytes = listFile({"42;Bloqué"});
    QVERIFY(writeAll(dir.filePath(old), oldBytes));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dossier")));
    QVERIFY(writeAll(dir.filePath(QStringLiteral("dossier/dedans.csv")), oldBytes));
    const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    QString path = dir.filePath(old);
    ListFileResult result;
    if (how == QLatin1String("no growth")) {
        const NoFileGrowth limit;
        QVERIFY(limit.ok());
        result = exportListFile(path, table);
    } else if (how == QLatin1String("read-only")) {
        if (geteuid() == 0)
            QSKIP("root writes into a read-only folder all the same");
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        result = exportListFile(path, table);
        QVERIFY(QFile::setPermissions(dir.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    } else if (how == QLatin1String("folder")) {
        path = dir.filePath(QStringLiteral("dossier"));
        result = exportListFile(path, table);
    } else {
        path = dir.filePath(QStringLiteral("absent/liste.csv"));
        result = exportListFile(path, table);
    }

    QCOMPARE(result.error, error.arg(QDir::toNativeSeparators(path)));
    QCOMPARE(readAll(dir.filePath(old)), oldBytes);
    QCOMPARE(readAll(dir.filePath(QStringLiteral("dossier/dedans.csv"))), oldBytes);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), entries);
}

QTEST_GUILESS_MAIN(TstListFile)
#include "tst_listfile.moc"
