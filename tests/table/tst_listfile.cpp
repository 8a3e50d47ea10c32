/*
 * Checks how number lists travel between a NumberTable and spreadsheet text files, in both
 * directions. Raw bytes go through planImport or readListFile to an ImportPlan, whose list() or
 * applyImport gives the entries; the way back runs from listFromTable to writeNumberList or
 * exportListFile. Results are compared whole, as error texts, file bytes or table layouts in a
 * compact notation, so a changed space or slot shows up. The tests share constants and helpers but
 * no state: each one builds its own table and, where it needs files, its own temporary folder.
 */
#include "calcdata.h"
#include "listfile.h"
#include "numbertable.h"
#include "tablelayout.h"
#include "testfiles.h"
#include "textbytes.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace bloqueur;

namespace {

using tablelayout::fill;
using tablelayout::Layout;
using tablelayout::layoutOf;
using textbytes::Bom;
using textbytes::noBreak;
using textbytes::utf16;

// Stands alone as the whole error text, or as its last line after faults found in rows, since the
// missing row is known only at the end of the file. It is written with plain spaces, so it must
// pass through noBreak before it is compared.
const QString NoOthersRow = QStringLiteral("Fin du fichier : la ligne « Autres numéros;Autorisé » "
                                           "ou « Autres numéros;Bloqué » manque.");
// Compared as is with PlannedNumber::reason, the singular for one restored zero (123 to 0123) and
// the plural below for two (612345679 to 00612345679).
const QString LostZero = QStringLiteral("le 0 initial a sans doute été perdu par le tableur");
const QString LostZeros = QStringLiteral("les 0 initiaux ont sans doute été perdus par le tableur");


// Same notation as the table layouts: "<digits><a|b>".
QStringList tokens(const NumberList &list)
{
    // The entries keep the order of the list, so comparing two token lists checks order as well as
    // content. A mode other than Authorised gives 'b': digits 0123 with SlotMode::Blocked become
    // "0123b".
    QStringList out;
    for (const ListEntry &entry : list.entries)
        out << entry.digits + (entry.mode == SlotMode::Authorised ? u'a' : u'b');
    return out;
}

// The doubtful numbers: "<written>><correction>".
QStringList doubtsOf(const ImportPlan &plan)
{
    // The written part keeps the spacing of the file, as in "6 12 34 56 79>0612345679". Numbers
    // without doubt are skipped, so an empty result means that nothing is doubtful.
    QStringList out;
    for (const PlannedNumber &number : plan.numbers) {
        if (number.isDoubtful())
            out << number.written + u'>' + number.correction;
    }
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
    // Twelve fixed digits and a two-digit counter make 14, the longest number accepted: i = 1
    // gives "06123456789001;Autorisé" and i = 2 gives "06123456789002;Bloqué". The padding to two
    // places keeps the length the same below and above ten.
    for (int i = 1; i <= count; ++i)
        rows << QStringLiteral("061234567890%1;%2")
                    .arg(i, 2, 10, QLatin1Char('0'))
                    .arg(i % 2 ? QStringLiteral("Autorisé") : QStringLiteral("Bloqué"));
    return rows;
}

// Mirrors numberRows: the same prefix, the same padding, and odd counters authorised. A change to
// one of the two must be made in the other, or the rows and their expected tokens part ways.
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
    // "a" stands for an empty slot in Authorised mode, so a comparison with a padded layout also
    // checks that the slots behind the list were reset to that mode. A layout that already has
    // SlotCount tokens comes back unchanged.
    while (layout.size() < SlotCount)
        layout << QStringLiteral("a");
    return layout;
}

// Files may grow to no byte while it lives: every write fails with EFBIG, even as root.
class NoFileGrowth
{
public:
    NoFileGrowth()
    {
        // Must come before the limit is lowered: the default action of SIGXFSZ ends the process,
        // and the test run with it. With the signal ignored, the write returns an error that the
        // code under test can report.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit none = m_old;
        // Only the soft limit goes down. The hard limit stays as it was, which lets the destructor
        // raise the soft one again without privileges.
        none.rlim_cur = 0;
        // Remembers whether the limit is in force, for otherwise a passing export would say
        // nothing about a failed write. Callers check ok() before they rely on it.
        m_ok = setrlimit(RLIMIT_FSIZE, &none) == 0;
    }
    ~NoFileGrowth()
    {
        // Undone in reverse order: the limit is lifted first, so there is no moment when a write
        // meets the zero limit with the default signal action back in place. Both settings belong
        // to the whole process, so an object of this class should live just around the call being
        // tested.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // A copy would restore the old limit when it dies, while the first object is still meant to
    // hold it down.
    NoFileGrowth(const NoFileGrowth &) = delete;
    NoFileGrowth &operator=(const NoFileGrowth &) = delete;
    [[nodiscard]] bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace

// Qt Test calls the private slots in the order of their declaration. A slot whose name ends in
// _data is not a test itself: it fills the table of rows for the slot of the same name, which then
// runs once for each row. Column names and types there must match the QFETCH lines of the test, or
// the fetch fails at run time.
class TestListFile : public QObject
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
    void doubts_data();
    void doubts();
    void calcFiles_data();
    void calcFiles();
    void exportIsWhatCalcWasGiven();
    void names_data();
    void names();
    void namesThroughCalc_data();
    void namesThroughCalc();
    void rewrites_data();
    void rewrites();
    void calcFaults();
    void onlyRegularFiles_data();
    void onlyRegularFiles();
};

void TestListFile::readGood_data()
{
    // The file column holds QByteArray, so rows have to build one explicitly: a bare literal
    // streamed into a row is stored as a QString. Expected entries are in file order, in the
    // notation of tokens().
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("allowOthers");

    QTest::newRow("as the program writes it")
        << Bom + "Numéro;Mode\r\n0123456789;Autorisé\r\n0612345678;Bloqué\r\nAutres "
                 "numéros;Bloqué\r\n"
        << QStringList{"0123456789a", "0612345678b"} << false;
    // No setting tells the reader the separator: the same call accepts semicolon, comma and tab,
    // and the row with a foreign separator in readBad shows that the header's one counts for the
    // rows.
    QTest::newRow("comma, LF, no mark")
        << QByteArray("Numéro,Mode\n0123,Bloqué\nAutres numéros,Autorisé\n") << QStringList{"0123b"}
        << true;
    // Spreadsheets pad short rows with empty cells up to the widest one. Trailing empty cells must
    // not count as columns, and rows made of separators alone must be skipped.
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
    // The bytes CC 81 are the combining acute accent U+0301 in UTF-8, here after a plain e.
    // Headings and mode words must match whether é comes as one character or as two.
    QTest::newRow("decomposed accents")
        << QByteArray(
               "Nume\xcc\x81ro;Mode\n7;Bloque\xcc\x81\nAutres nume\xcc\x81ros;Autorise\xcc\x81\n")
        << QStringList{"7b"} << true;
    // The others row is recognised by its text, not by its place at the end, and takes no slot
    // among the entries.
    QTest::newRow("others row first, blank lines before the header")
        << QByteArray("\n  \n;;\nNuméro;Mode\nAutres numéros;Bloqué\n1;Autorisé\n\n2;Bloqué\n")
        << QStringList{"1a", "2b"} << false;
    QTest::newRow("no number") << QByteArray("Numéro;Mode\nAutres numéros;Autorisé\n")
                               << QStringList{} << true;
    // Numbers are compared as strings of digits, not as values: 123, 0123 and 00123 are three
    // entries and no duplicates.
    QTest::newRow("leading zeros make other numbers")
        << listFile({"123;Bloqué", "0123;Bloqué", "00123;Autorisé"})
        << QStringList{"123b", "0123b", "00123a"} << true;
    // The fullest list a card takes; readBad has the same rows with one more, which is refused.
    QTest::newRow("fifteen numbers of 14 digits")
        << listFile(numberRows(15)) << numberTokens(15) << true;

    // A row may have fewer cells than the header: the one for 7 stops after the mode and simply
    // has no name.
    QTest::newRow("a third column after Mode, in the header and the rows")
        << QByteArray("Numéro;Mode;Nom\n0123;Bloqué;Plombier\n7;Autorisé\nAutres "
                      "numéros;Bloqué;;\n")
        << QStringList{"0123b", "7a"} << false;
    // The byte E9 is é in Windows-1252. Followed by a plain letter or a line end it cannot be
    // UTF-8, which is what lets the reader tell the two encodings apart without a mark.
    QTest::newRow("Windows-1252, as Excel's CSV and Calc by default on Windows")
        << QByteArray("Num\xe9ro;Mode\r\n0123;Bloqu\xe9\r\nAutres num\xe9ros;Autoris\xe9\r\n")
        << QStringList{"0123b"} << true;
    QTest::newRow("UTF-16 little-endian with its mark, tab between cells")
        << utf16(QStringLiteral("Numéro\tMode\r\n06 12 34 56 78\tBloqué\r\nAutres "
                                "numéros\tAutorisé\r\n"),
                 true)
        << QStringList{"0612345678b"} << true;
    QTest::newRow("UTF-16 big-endian with its mark")
        << utf16(QStringLiteral("Numéro;Mode\n0123;Autorisé\nAutres numéros;Bloqué\n"), false)
        << QStringList{"0123a"} << false;
    QTest::newRow("tab between cells, the header's")
        << QByteArray("Numéro\tMode\n0123\tBloqué\nAutres numéros\tAutorisé\n")
        << QStringList{"0123b"} << true;
    // The second row wraps the formula in CSV quotes as well: the cell \"=\"\"0612345678\"\"\"
    // first becomes =\"0612345678\", then 0612345678. The third shows that the spaces around the
    // formula go too, and that its content is still rewritten from 0033 to the national form.
    QTest::newRow("numbers kept as text by a spreadsheet: =\"...\"")
        << listFile({"=\"0123456789\";Bloqué", "\"=\"\"0612345678\"\"\";=\"Autorisé\"",
                     " = \"0033 1 23 45 67 88\" ;Bloqué"})
        << QStringList{"0123456789b", "0612345678a", "0123456788b"} << true;
    // Grouping signs are dropped from number cells: spaces, dots, hyphens, slashes, parentheses,
    // the no-break spaces U+00A0 and U+202F, and the en dash U+2013. The tab in the last row is
    // such a sign as well, because the header separates its cells with semicolons.
    QTest::newRow("numbers as people write them")
        << listFile({"06 12 34 56 78;Bloqué", "06.12.34.56.79;Bloqué", "06-12-34-56-80;Bloqué",
                     "06/12/34/56/81;Bloqué", "(01) 23 45 67 89;Bloqué",
                     "06\u00a012\u00a034\u00a056\u00a082;Bloqué",
                     "06\u202f12\u202f34\u202f56\u202f83;Bloqué", "06\u201312\t34;Bloqué"})
        << QStringList{"0612345678b", "0612345679b", "0612345680b", "0612345681b",
                       "0123456789b", "0612345682b", "0612345683b", "061234b"}
        << true;
    // A leading + becomes 00, and 0033 followed by nine digits becomes a single 0 and those nine:
    // +33612345678 gives 0612345678. With another count of digits behind 33 the number stays
    // international, so 0033612 is kept and +33 6 12 34 56 78 9 gives 00336123456789.
    QTest::newRow("international forms")
        << listFile({"+33612345678;Bloqué", "+33 1 23 45 67 89;Bloqué", "0033 6 12 34 56 79;Bloqué",
                     "+44 20 7946 0958;Autorisé", "+1 (212) 555-0100;Autorisé", "0033612;Bloqué",
                     "+33 6 12 34 56 78 9;Bloqué"})
        << QStringList{"0612345678b",    "0123456789b", "0612345679b",    "00442079460958a",
                       "0012125550100a", "0033612b",    "00336123456789b"}
        << true;

    QTest::newRow("headings French spreadsheets use: N°, État")
        << QByteArray("N°;État\n0123;Bloqué\nAutres numéros;Autorisé\n") << QStringList{"0123b"}
        << true;
    // The literals are UTF-8 bytes, as planImport takes them. The heading also goes into the row's
    // name, so that a failure tells which spelling was not recognised.
    for (const char *heading : {"No", "Nº", "Téléphone", "tél", "N° de téléphone"})
        QTest::addRow("heading %s", heading)
            << QByteArray(heading) + ";Mode\n1;Bloqué\nAutres numéros;Autorisé\n"
            << QStringList{"1b"} << true;
    // Columns are found by their headings, not by position, and this holds for the others row too:
    // its mode stands in the first cell here.
    QTest::newRow("heading Numéro de téléphone, mode first")
        << QByteArray("Etat;NUMERO DE TELEPHONE\nBloqué;0123\nAutorisé;Autres numéros\n")
        << QStringList{"0123b"} << true;
    // Columns with an unknown heading such as Note are passed over. The names in the column Nom
    // are not compared by this test; names() does that.
    QTest::newRow("a column Nom first, another one between")
        << QByteArray("Nom;Numéro;Note;Mode\nPlombier;0123;x;Bloqué\n;7;;Autorisé\n;Autres "
                      "numéros;;Bloqué\n")
        << QStringList{"0123b", "7a"} << false;
    // The grouping decides: pairs from the left, as writeNumberList writes them, mark digits to be
    // kept. So 00 33 61 23 45 67 8 stays 0033612345678, whereas 0033 6 12 34 56 79 above turns
    // into 0612345679. Pairs also keep 61 23 45 67 9 from being doubted, unlike the nine digits in
    // doubts_data.
    QTest::newRow("the program's own 0033 form, from a card that holds it")
        << listFile({"00 33 61 23 45 67 8;Bloqué", "44 12 34 56 78 90;Bloqué",
                     "61 23 45 67 9;Autorisé", "33 61 23 45 67 9;Bloqué"})
        << QStringList{"0033612345678b", "441234567890b", "612345679a", "33612345679b"} << true;

    // Blank lines bring a valid list up to the last size accepted without changing what it says.
    // The row in readBad that is one byte longer falls on the other side of the limit.
    QByteArray atLimit = listFile({"5;Bloqué"});
    atLimit += QByteArray(ListFileLimit - atLimit.size(), '\n');
    QTest::newRow("exactly 8 KiB") << atLimit << QStringList{"5b"} << true;
}

void TestListFile::readGood()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, entries);
    QFETCH(bool, allowOthers);

    // Planned without a table to compare with, so only the file itself can give rise to doubts.
    const ImportPlan plan = planImport(file);
    QCOMPARE(plan.errorText(), QString());
    QVERIFY(!plan.hasDoubts());
    QCOMPARE(tokens(plan.list(false)), entries);
    // With no doubtful number, accepting the corrections or refusing them must give the same list.
    QCOMPARE(plan.list(true), plan.list(false));
    QCOMPARE(plan.allowOthers, allowOthers);
}

void TestListFile::readBad_data()
{
    // The error column is the complete text, with plain spaces inside the guillemets; readBad()
    // turns them into no-break ones. Several faults stand on lines of their own.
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
    QTest::newRow("quoted header, shown without its quotes")
        << QByteArray("\"Nom\";\"Mode\";;\n")
        << "Ligne 1 : en-tête « Nom;Mode » inconnu ; la première ligne doit être « Numéro;Mode ».";
    // A tab would be invisible in a message, so it is spelt out, and the header asked for is shown
    // with the separator that the file uses.
    QTest::newRow("tab-separated header, the tab named")
        << QByteArray("Nom\tMode\n")
        << "Ligne 1 : en-tête « Nom (tabulation) Mode » inconnu ; la première ligne doit être "
           "« Numéro (tabulation) Mode ».";

    QTest::newRow("not a number") << listFile({"0123;Bloqué", "01a3;Autorisé"})
                                  << "Ligne 3 : « 01a3 » n'est pas un numéro (rien que des "
                                     "chiffres, 14 au plus).";
    QTest::newRow("a letter among groups") << listFile({"01 23 4a;Bloqué"})
                                           << "Ligne 2 : « 01 23 4a » n'est pas un numéro (rien "
                                              "que des chiffres, 14 au plus).";
    // A plus sign is accepted in front of the digits only, where it stands for 00; in the middle
    // it makes the cell something other than a number.
    QTest::newRow("a plus sign inside") << listFile({"06+12;Bloqué"})
                                        << "Ligne 2 : « 06+12 » n'est pas un numéro (rien que "
                                           "des chiffres, 14 au plus).";
    // Text quoted from the file is cut to 30 characters and an ellipsis, so a long cell cannot
    // swamp the message.
    QTest::newRow("long text shortened")
        << listFile({QString(40, u'x') + ";Bloqué"})
        << "Ligne 2 : « " + QString(30, u'x') +
               "… » n'est pas un numéro (rien que des chiffres, 14 au plus).";
    QTest::newRow("15 digits") << listFile({"012345678901234;Bloqué"})
                               << "Ligne 2 : « 012345678901234 » a 15 chiffres ; un numéro en "
                                  "a 14 au plus.";
    // Digits are counted without the spaces, while the message shows the cell as written: seven
    // pairs and one digit make 15.
    QTest::newRow("15 digits in groups")
        << listFile({"01 23 45 67 89 01 23 4;Bloqué"})
        << "Ligne 2 : « 01 23 45 67 89 01 23 4 » a 15 chiffres ; un numéro en a 14 au plus.";
    QTest::newRow("number missing")
        << listFile({";Bloqué"}) << QStringLiteral("Ligne 2 : le numéro manque.");

    // The same message serves a row that ends after the number and one whose mode cell holds
    // nothing but spaces.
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
    QTest::newRow("a plus alone")
        << listFile({"+;Bloqué"})
        << "Ligne 2 : « + » n'a aucun chiffre ; écrivez le numéro ou retirez la ligne.";
    QTest::newRow("a plus and a dash")
        << listFile({"+ -;Bloqué"})
        << "Ligne 2 : « + - » n'a aucun chiffre ; écrivez le numéro ou retirez la ligne.";
    // This is an error and not a doubt, because the digits behind the rounding are lost and no
    // correction could be offered. The comma belongs to the number, since the cells are separated
    // by semicolons.
    QTest::newRow("scientific notation")
        << listFile({"4,41235E+11;Bloqué"})
        << "Ligne 2 : « 4,41235E+11 » est un nombre en notation scientifique : le tableur a "
           "pris le numéro pour une quantité et n'en a gardé que les premiers chiffres ; dans "
           "le tableur, mettez la colonne au format Texte et tapez de nouveau le numéro.";
    // The length of a name is counted in characters: these 41 take 82 bytes in UTF-8, and the 40
    // of the row in names_data, which take 80, are accepted.
    QTest::newRow("a name of 41 characters")
        << QByteArray("Numéro;Mode;Nom\n1;Bloqué;") + QString(41, u'é').toUtf8() +
               "\nAutres numéros;Bloqué\n"
        << "Ligne 2 : le nom « " + QString(30, u'é') +
               "… » a 41 caractères ; un nom en a 40 au plus.";
    QTest::newRow("a tab in a name")
        << QByteArray("Numéro;Mode;Nom\n1;Bloqué;\"a\tb\"\nAutres numéros;Bloqué\n")
        << "Ligne 2 : le nom « a (tabulation) b » contient une tabulation ; écrivez-le sur une "
           "seule cellule, sans tabulation.";
    // A heading has to match as a whole: one that merely starts with Numero does not make a number
    // column.
    QTest::newRow("a header with a name but no number")
        << QByteArray("Nom;Mode;Numero de rue\n")
        << "Ligne 1 : en-tête « Nom;Mode;Numero de rue » inconnu ; la première ligne doit être "
           "« Numéro;Mode ».";
    QTest::newRow("a header without Mode") << QByteArray("Numéro;Nom\n")
                                           << "Ligne 1 : en-tête « Numéro;Nom » inconnu ; la "
                                              "première ligne doit être « Numéro;Mode ».";
    QTest::newRow("no header before grouped digits")
        << QByteArray("06 12 34 56 78;Bloqué\n")
        << "Ligne 1 : l'en-tête « Numéro;Mode » manque avant la liste.";
    // With a semicolon in the header, the comma does not split the row. Its single cell is judged
    // as a number first, hence this message and not the one about a missing mode.
    QTest::newRow("separator other than the header's")
        << listFile({"0123,Bloqué"})
        << "Ligne 2 : « 0123,Bloqué » n'est pas un numéro (rien que des chiffres, 14 au plus).";

    // The same digits twice are refused even when the modes differ, since nothing tells which mode
    // was meant. The message sits on the later row and points back to the first.
    QTest::newRow("duplicate, other mode")
        << listFile({"0123;Bloqué", "555;Bloqué", "0123;Autorisé"})
        << "Ligne 4 : le numéro 0123 figure déjà ligne 2.";
    QTest::newRow("others row twice")
        << QByteArray("Numéro;Mode\nAutres numéros;Bloqué\n1;Bloqué\nAutres numéros;Bloqué\n")
        << "Ligne 4 : la ligne « Autres numéros » figure déjà ligne 2.";
    QTest::newRow("others row missing") << QByteArray("Numéro;Mode\n0123;Bloqué\n") << NoOthersRow;
    QTest::newRow("others row missing, tab between cells")
        << QByteArray("Numéro\tMode\n")
        << "Fin du fichier : la ligne « Autres numéros (tabulation) Autorisé » ou « Autres "
           "numéros (tabulation) Bloqué » manque.";
    QTest::newRow("sixteen numbers")
        << listFile(numberRows(16)) << "Ligne 17 : seizième numéro ; la carte en garde 15 au plus.";
    // The rows after the sixteenth number add no message of their own.
    QTest::newRow("twenty numbers, said once")
        << listFile(numberRows(20)) << "Ligne 17 : seizième numéro ; la carte en garde 15 au plus.";

    // FF cannot occur in UTF-8 and is ÿ in Windows-1252, so the text is decoded, and the odd
    // letter ends up as an unknown mode in a readable message.
    QTest::newRow("no mark, not UTF-8: read as Windows-1252")
        << QByteArray("Num\xe9ro;Mode\r\n1;Bloqu\xe9\r\n2;Bloqu\xff\r\n")
        << "Ligne 3 : mode « Bloquÿ » inconnu ; écrivez « Autorisé » ou « Bloqué ».\n" +
               NoOthersRow;
    // The complete C3 A9 pairs show that this is UTF-8, with its last character cut off. Read as
    // Windows-1252, it would give garbled words and misleading messages about them.
    QTest::newRow("no mark, UTF-8 cut in its last character: not Windows-1252")
        << QByteArray("Num\xc3\xa9ro;Mode\n1;Bloqu\xc3\xa9\nAutres num\xc3\xa9ros;Bloqu\xc3")
        << "Ligne 3 : ce n'est pas du texte UTF-8 ; enregistrez le fichier au format « CSV "
           "UTF-8 ».";
    QTest::newRow("a doubled mark")
        << Bom + Bom + "Numéro;Mode\r\nAutres numéros;Bloqué\r\n"
        << "Ligne 1 : le fichier commence par deux marques d'ordre des octets (BOM) au lieu "
           "d'une ; enregistrez-le de nouveau au format « CSV UTF-8 » depuis le tableur.";
    // Quotes make the difference from the empty file above: rows of bare separators count as
    // nothing there, whereas cells that are quoted but empty get this text.
    const QString noRow =
        QStringLiteral("Ligne 1 : le fichier n'a aucune ligne, rien que des guillemets et des "
                       "séparateurs ; il y faut l'en-tête « Numéro;Mode » puis une ligne par "
                       "numéro.");
    QTest::newRow("quotes only") << QByteArray("\"\"\"\n\"\"\n") << noRow;
    QTest::newRow("empty quoted cells") << Bom + "\"\";\"\"\r\n;;\r\n" << noRow;
    // The size is judged before the content: as blank lines alone, these bytes would otherwise be
    // reported as an empty file. The message has no line number, since it concerns the whole file.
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

void TestListFile::readBad()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);

    const ImportPlan plan = planImport(file);
    QVERIFY(!plan.ok());
    // ok() is checked first, so a plan that carries a message but still passes for good fails here
    // too.
    QCOMPARE(plan.errorText(), noBreak(error));
}

void TestListFile::writtenText()
{
    NumberTable table;
    // The second slot, \"b\", is empty and must leave no row. Slots count from 1: setNumber(4)
    // below replaces the digits of \"99b\", so 12 34 comes out as the third row, with the Blocked
    // mode given here.
    fill(table, {"0123456789a", "b", "06123b", "99b", "07a", "01234567890123a", "5b"});
    // A card can send a blank inside a number: its digits stay in order.
    table.setNumber(4, QStringLiteral("12-34---------"));
    table.setOccupied(4, true);
    table.setAllowOthers(false);
    // The count has no row in the written text. roundTrip checks the other side, that an import
    // leaves the table's own count alone.
    table.setBlockedCount(QStringLiteral("5"));

    // Digits in pairs: Calc and Excel keep "01 23" as text where they read "0123" as 123.
    QCOMPARE(writeNumberList(listFromTable(table)), Bom + "Numéro;Mode\r\n"
                                                          "01 23 45 67 89;Autorisé\r\n"
                                                          "06 12 3;Bloqué\r\n"
                                                          "12 34;Bloqué\r\n"
                                                          "0 7;Autorisé\r\n"
                                                          "01 23 45 67 89 01 23;Autorisé\r\n"
                                                          "5;Bloqué\r\n"
                                                          "Autres numéros;Bloqué\r\n");
}

void TestListFile::roundTrip_data()
{
    QTest::addColumn<Layout>("before");
    QTest::addColumn<bool>("allowOthers");
    QTest::addColumn<Layout>("after");

    QTest::newRow("empty, others allowed") << Layout{} << true << Layout{};
    QTest::newRow("empty, others refused") << Layout{} << false << Layout{};
    QTest::newRow("one number") << Layout{"0612345678b"} << true << Layout{"0612345678b"};
    QTest::newRow("fifteen numbers of 14 digits") << numberTokens(15) << false << numberTokens(15);
    // Whatever the card holds comes back as it was: no doubt, nothing rewritten.
    const Layout anyDigits{"0033612345678b", "441234567890a", "612345679b", "33612345679a",
                           "1234567890123b", "07a",           "5b",         "00441234567890a"};
    QTest::newRow("numbers a card may hold") << anyDigits << true << anyDigits;
    // Empty slots are not written, whatever their mode, so the four numbers close up into slots 1
    // to 4 and the rest comes back as empty Authorised slots.
    QTest::newRow("gaps left by a load") << Layout{"11a", "b", "33b", "a", "a", "66a", "b",    "b",
                                                   "b",   "b", "b",   "b", "b", "b",   "1515b"}
                                         << true << Layout{"11a", "33b", "66a", "1515b"};
}

void TestListFile::roundTrip()
{
    QFETCH(Layout, before);
    QFETCH(bool, allowOthers);
    QFETCH(Layout, after);

    NumberTable source;
    fill(source, before);
    source.setAllowOthers(allowOthers);
    // Unlike the 9 given to the target below, so that a count carried over by the file would be
    // noticed.
    source.setBlockedCount(QStringLiteral("4"));

    // Over an older, longer file: the new one must replace it whole.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("liste.csv"));
    QVERIFY(writeAll(path, QByteArray(2000, 'z')));
    const ListFileResult exported = exportListFile(path, source);
    QCOMPARE(exported.error, QString());
    QCOMPARE(readAll(path), writeNumberList(listFromTable(source)));

    NumberTable target;
    // The target starts with all slots taken and the opposite setting for the others, so a value
    // that the import failed to write cannot look right by chance.
    fill(target, numberTokens(SlotCount));
    target.setAllowOthers(!allowOthers);
    target.setBlockedCount(QStringLiteral("9"));
    // fill and the setters come before this reset; the flag checked at the end is then the work of
    // applyImport.
    target.setModified(false);
    const ImportPlan plan = readListFile(path, target);
    QCOMPARE(plan.errorText(), QString());
    QVERIFY(!plan.hasDoubts());
    // Digits written in pairs have to be read back without any question for the user, neither a
    // correction nor a change to the national form.
    QVERIFY(!plan.hasRewrites());
    applyImport(target, plan, false);

    QCOMPARE(layoutOf(target), padded(after));
    QCOMPARE(target.allowOthers(), allowOthers);
    QCOMPARE(target.blockedCount(), QStringLiteral("9"));
    QVERIFY(target.isModified());
    // The list is the one file left in the folder: an export must not leave a temporary file
    // beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"liste.csv"});
}

void TestListFile::applyListIsOneEdit_data()
{
    QTest::addColumn<bool>("allowBefore");
    QTest::addColumn<bool>("allowAfter");

    // The signal count has to be one whether or not the setting for the others changes along with
    // the slots.
    QTest::newRow("others stay allowed") << true << true;
    QTest::newRow("others stay refused") << false << false;
    QTest::newRow("others now refused") << true << false;
    QTest::newRow("others now allowed") << false << true;
}

void TestListFile::applyListIsOneEdit()
{
    QFETCH(bool, allowBefore);
    QFETCH(bool, allowAfter);

    // Empty slots left Blocked, as after a mode word of 0, to see them emptied as by clear().
    NumberTable table;
    fill(table, {"1a", "b", "3b", "b"});
    table.setAllowOthers(allowBefore);
    table.setModified(false);
    // Made after the table is set up, so that it counts the signals of applyList alone.
    QSignalSpy edited(&table, &NumberTable::edited);

    NumberList list;
    list.entries = {{QStringLiteral("77"), SlotMode::Blocked}};
    list.allowOthers = allowAfter;
    applyList(table, list);

    // The slots behind the new number must be back in Authorised mode, including the second and
    // the fourth, which were empty and Blocked.
    QCOMPARE(layoutOf(table), padded({"77b"}));
    QCOMPARE(table.allowOthers(), allowAfter);
    QVERIFY(table.isModified());
    // One signal for the whole list, however many slots change: whoever listens sees a single
    // edit.
    QCOMPARE(edited.count(), 1);
}

void TestListFile::importFailureChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // null: nothing made; empty: a folder
    QTest::addColumn<QString>("error");      // %1: the path

    QTest::newRow("a bad line") << "liste.csv" << listFile({"1;Bloqué", "1;Bloqué"})
                                << "Ligne 3 : le numéro 1 figure déjà ligne 2.";
    // Each row takes 10 bytes with its line end, so the file has some 600,000. The rows are
    // duplicates too, and the expected text shows that the size alone is reported.
    QTest::newRow("600 KiB of good rows")
        << "grand.csv" << listFile(QStringList(60000, QStringLiteral("1;Bloqué")))
        << "Le fichier dépasse 8 Kio : ce n'est pas une liste de numéros.";
    QTest::newRow("no such file") << "absent.csv" << QByteArray()
                                  << "Le fichier « %1 » n'existe pas.";
    QTest::newRow("a folder") << "dossier" << QByteArray("")
                              << "« %1 » est un dossier, pas une liste de numéros.";
}

void TestListFile::importFailureChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, error);

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // isEmpty() is true for a null array as well, so the null check is needed to keep the row
    // without a file from making a folder.
    if (content.isEmpty() && !content.isNull())
        QVERIFY(QDir(dir.path()).mkdir(name));
    else if (!content.isNull())
        QVERIFY(writeAll(path, content));

    NumberTable table;
    const Layout layout{"11a", "b", "33b"};
    fill(table, layout);
    table.setAllowOthers(false);
    table.setModified(false);
    // The three spies start after the setup. An import that changed the table and then put it back
    // would pass the layout check, but not the count of signals.
    QSignalSpy slotChanged(&table, &NumberTable::slotChanged);
    QSignalSpy allowChanged(&table, &NumberTable::allowOthersChanged);
    QSignalSpy edited(&table, &NumberTable::edited);

    const ImportPlan plan = readListFile(path, table);
    // arg() is called only for texts with a place for the path: on a text without one it prints a
    // warning and inserts nothing.
    QCOMPARE(plan.errorText(),
             noBreak(error.contains(QLatin1String("%1")) ? error.arg(QDir::toNativeSeparators(path))
                                                         : error));
    QCOMPARE(layoutOf(table), padded(layout));
    QVERIFY(!table.allowOthers());
    QVERIFY(!table.isModified());
    QCOMPARE(slotChanged.count() + allowChanged.count() + edited.count(), 0);
}

void TestListFile::exportFailureKeepsOldFile_data()
{
    // Selects the branch in the test. A word that it does not know ends up in the last branch, the
    // missing folder.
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

void TestListFile::exportFailureKeepsOldFile()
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
    // The file inside the folder shows that an export aimed at the folder neither replaces it nor
    // touches what it holds.
    QVERIFY(writeAll(dir.filePath(QStringLiteral("dossier/dedans.csv")), oldBytes));
    // Taken before the export and compared afterwards: an entry that vanished, or a temporary file
    // left behind, would make the lists differ.
    const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    QString path = dir.filePath(old);
    ListFileResult result;
    if (how == QLatin1String("no growth")) {
        // The limit lives as long as this block. It is lifted before the files are read back, and
        // also when QVERIFY leaves the function early.
        const NoFileGrowth limit;
        QVERIFY(limit.ok());
        result = exportListFile(path, table);
    } else if (how == QLatin1String("read-only")) {
        // Permission bits do not hold root back, so the export would succeed there and the
        // expected message could not appear.
        if (geteuid() == 0)
            QSKIP("root writes into a read-only folder all the same");
        // The execute bit stays set because it is needed to reach the files inside; taking away
        // the write bit alone stops new entries from being made.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        result = exportListFile(path, table);
        // Restored before any comparison, as a failed one leaves the function at once, and
        // QTemporaryDir could then not empty the folder.
        QVERIFY(QFile::setPermissions(dir.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    } else if (how == QLatin1String("folder")) {
        path = dir.filePath(QStringLiteral("dossier"));
        result = exportListFile(path, table);
    } else {
        path = dir.filePath(QStringLiteral("absent/liste.csv"));
        result = exportListFile(path, table);
    }

    // Uses the path as the branch left it: the old list for the first two cases, the folder or the
    // missing place for the others.
    QCOMPARE(result.error, noBreak(error.arg(QDir::toNativeSeparators(path))));
    QCOMPARE(readAll(dir.filePath(old)), oldBytes);
    QCOMPARE(readAll(dir.filePath(QStringLiteral("dossier/dedans.csv"))), oldBytes);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), entries);
}

void TestListFile::doubts_data()
{
    QTest::addColumn<QStringList>("rows"); // between the header and the others row
    QTest::addColumn<Layout>("current");
    QTest::addColumn<QStringList>("expected"); // "<written>><correction>"
    QTest::addColumn<QStringList>("reasons");

    QTest::newRow("nine digits: 0612345679 as Calc saves it from a cell")
        << QStringList{"612345679;Bloqué"} << Layout{} << QStringList{"612345679>0612345679"}
        << QStringList{LostZero};
    QTest::newRow("nine digits in groups")
        << QStringList{"6 12 34 56 79;Bloqué"} << Layout{}
        << QStringList{"6 12 34 56 79>0612345679"} << QStringList{LostZero};
    // Nine digits are doubted when the first is not 0; here the zero is there, so none was lost.
    QTest::newRow("nine digits with their 0")
        << QStringList{"061234567;Bloqué"} << Layout{} << QStringList{} << QStringList{};
    QTest::newRow("ten digits") << QStringList{"6123456790;Bloqué"} << Layout{} << QStringList{}
                                << QStringList{};
    // 5 is too short to be doubted by itself and the table holds nothing like it. 123 is doubted
    // because the table holds 0123, the same digits behind a zero.
    QTest::newRow("the table's number without its 0")
        << QStringList{"5;Bloqué", "123;Autorisé"} << Layout{"0123a"} << QStringList{"123>0123"}
        << QStringList{LostZero};
    QTest::newRow("the table's number without its two 0")
        << QStringList{"331234567890;Bloqué"} << Layout{"44a", "00331234567890b"}
        << QStringList{"331234567890>00331234567890"} << QStringList{LostZeros};
    // Two corrections are possible, 0612345679 from the nine digits and 00612345679 from the
    // table. What the table holds wins.
    QTest::newRow("the table's form before the national one")
        << QStringList{"612345679;Bloqué"} << Layout{"00612345679a"}
        << QStringList{"612345679>00612345679"} << QStringList{LostZeros};
    QTest::newRow("nine digits the table holds as they are")
        << QStringList{"612345679;Bloqué"} << Layout{"612345679b"} << QStringList{}
        << QStringList{};
    // Correcting 612345679 would give a number that the next row already has, and the list would
    // hold it twice. Both rows stay as written, even 123, though the table holds 0123.
    QTest::newRow("both forms in the file")
        << QStringList{"612345679;Bloqué", "0612345679;Autorisé", "123;Bloqué", "0123;Bloqué"}
        << Layout{"0123a"} << QStringList{} << QStringList{};
    // What is missing in front of 23 is 01, not just zeros, so a spreadsheet cannot have dropped
    // it.
    QTest::newRow("the table's number ends alike, other digits before")
        << QStringList{"23;Bloqué"} << Layout{"0123a"} << QStringList{} << QStringList{};
}

void TestListFile::doubts()
{
    QFETCH(QStringList, rows);
    QFETCH(Layout, current);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, reasons);

    NumberTable table;
    fill(table, current);
    // The second argument is what the table holds now; without it, a short number such as 123
    // could not be recognised as 0123.
    const ImportPlan plan = planImport(listFile(rows), listFromTable(table));
    QCOMPARE(plan.errorText(), QString());
    QCOMPARE(doubtsOf(plan), expected);
    QCOMPARE(plan.hasDoubts(), !expected.isEmpty());
    QStringList givenReasons;
    for (const PlannedNumber &number : plan.numbers) {
        if (number.isDoubtful())
            givenReasons << number.reason;
    }
    QCOMPARE(givenReasons, reasons);

    // Refused, the numbers go in as written; accepted, corrected in their places.
    const NumberList asWritten = plan.list(false);
    const NumberList corrected = plan.list(true);
    // Both sizes are checked before the loop, which reads the two lists by the index of the plan:
    // a doubt changes digits but neither adds nor drops an entry.
    QCOMPARE(asWritten.entries.size(), plan.numbers.size());
    QCOMPARE(corrected.entries.size(), plan.numbers.size());
    for (qsizetype i = 0; i < plan.numbers.size(); ++i) {
        const PlannedNumber &number = plan.numbers.at(i);
        QCOMPARE(asWritten.entries.at(i).digits, number.digits);
        QCOMPARE(corrected.entries.at(i).digits,
                 number.isDoubtful() ? number.correction : number.digits);
        QCOMPARE(corrected.entries.at(i).mode, number.mode);
    }
    // One plan is applied twice to the same table, corrected and then as written. The second
    // result must not depend on what the first one left there.
    applyImport(table, plan, true);
    QCOMPARE(listFromTable(table), corrected);
    applyImport(table, plan, false);
    QCOMPARE(listFromTable(table), asWritten);
}

namespace {
// The table that make-calc-files.sh exported: four numbers, others refused.
const Layout Exported{"0123456789a", "00331234567890b", "0612345678b", "12345678901234a"};
} // namespace

void TestListFile::calcFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Layout>("current");
    QTest::addColumn<QStringList>("expected"); // "<written>><correction>"
    QTest::addColumn<Layout>("corrected");

    // Made by LibreOffice Calc 7.4 from export.csv, opened with the French settings of its
    // CSV dialog (';', UTF-8) and saved back; see make-calc-files.sh.
    QTest::newRow("our export") << "export.csv" << Exported << QStringList{} << Exported;
    QTest::newRow("through Calc, saved as CSV UTF-8")
        << "export-calc-utf8.csv" << Exported << QStringList{} << Exported;
    // The pairs of digits kept Calc from taking the numbers for quantities, so no zero was lost
    // and nothing is doubtful in these saved copies.
    QTest::newRow("through Calc, saved as CSV Windows-1252")
        << "export-calc-1252.csv" << Exported << QStringList{} << Exported;
    QTest::newRow("through Calc, saved as Unicode text: UTF-16, tabs")
        << "export-calc-unicode.txt" << Exported << QStringList{} << Exported;
    // The typed number had no pairs to protect it and lost its zero; it comes after the four
    // exported ones.
    QTest::newRow("a number typed in a cell, a column Nom, Windows-1252")
        << "typed-calc-1252.csv" << Exported << QStringList{"612345679>0612345679"}
        << Exported + Layout{"0612345679b"};
    // Numbers typed in ordinary cells: Calc drops the + and the leading zeros.
    QTest::newRow("international and 14-digit numbers typed in Calc")
        << "typed-numbers-calc-utf8.csv" << Exported
        << QStringList{"33612345679>0612345679", "33612345680>0612345680",
                       "441234567890>00441234567890", "1234567890124>01234567890124",
                       "12125550100>0012125550100"}
        << Exported + Layout{"0612345679b", "0612345680b", "00441234567890b", "01234567890124b",
                             "0012125550100b"};
    QTest::newRow("a new sheet: Nom, N°, État")
        << "columns-calc-utf8.csv" << Layout{} << QStringList{"612345679>0612345679"}
        << Layout{"0612345678b", "0612345679a"};
    QTest::newRow("names through Calc, saved as CSV UTF-8")
        << "names-calc-utf8.csv" << Exported << QStringList{} << Exported;
    // The export as it was, digits in one piece: Calc strips their zeros.
    QTest::newRow("digits in one piece through Calc, over the table exported")
        << "export-plain-calc-utf8.csv" << Exported
        << QStringList{"123456789>0123456789", "331234567890>00331234567890",
                       "612345678>0612345678"}
        << Exported;
    // The table gives no hint here, so the digits must suffice: nine get one 0, and the twelve
    // that begin with 33 get 00. The number of 14 digits is left alone, as there is no room for
    // another.
    QTest::newRow("digits in one piece through Calc, over an empty table")
        << "export-plain-calc-utf8.csv" << Layout{}
        << QStringList{"123456789>0123456789", "331234567890>00331234567890",
                       "612345678>0612345678"}
        << Layout{"0123456789a", "00331234567890b", "0612345678b", "12345678901234a"};
}

void TestListFile::calcFiles()
{
    QFETCH(QString, file);
    QFETCH(Layout, current);
    QFETCH(QStringList, expected);
    QFETCH(Layout, corrected);

    NumberTable table;
    fill(table, current);
    const QByteArray bytes = readAll(calcData(file));
    // Stops here when there is nothing to read; otherwise the failure would look like a complaint
    // about an empty list.
    QVERIFY(!bytes.isEmpty());
    const ImportPlan plan = planImport(bytes, listFromTable(table));
    QCOMPARE(plan.errorText(), QString());
    QCOMPARE(doubtsOf(plan), expected);
    QCOMPARE(tokens(plan.list(true)), corrected);
    QVERIFY(!plan.allowOthers);
}

// Ties the stored file to the present writer. When the written format changes this fails, a sign
// that the files saved by Calc no longer start from what the program exports.
void TestListFile::exportIsWhatCalcWasGiven()
{
    NumberTable table;
    fill(table, Exported);
    table.setAllowOthers(false);
    QCOMPARE(writeNumberList(listFromTable(table)), readAll(calcData("export.csv")));
}

namespace {
// Holds the separator and quotes, so the cell must be quoted and its inner quotes doubled to be
// read back as one name.
const QString NamedSecond = QStringLiteral("Dupont; \"le plombier\"");
// The curly apostrophe, Œ and the long dash exist in Windows-1252 but not in Latin-1, so a reader
// that mixed up the two would spoil this name. The spaces inside its guillemets are plain ones and
// must stay so.
const QString NamedFourth = QStringLiteral("L’été d’Hélène « Œuvres » – Noël");

// The names that make-calc-files.sh gave the exported table.
SlotNames exportedNames()
{
    // Indexed from 0 in the order of Exported. Index 2 is left unset, so the third number goes
    // without a name between named ones.
    SlotNames names;
    names[0] = QStringLiteral("Mamie Jeanne");
    names[1] = NamedSecond;
    names[3] = NamedFourth;
    return names;
}

QStringList namesOf(const NumberList &list)
{
    // Entries without a name give an empty string, which keeps the positions in line with the
    // entries.
    QStringList out;
    for (const ListEntry &entry : list.entries)
        out << entry.name;
    return out;
}
} // namespace

void TestListFile::names_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("names"); // by row

    QTest::newRow("no column Nom") << listFile({"1;Bloqué", "2;Bloqué"}) << QStringList{"", ""};
    QTest::newRow("last")
        << QByteArray("Numéro;Mode;Nom\n1;Bloqué;Mamie\n2;Bloqué\nAutres numéros;Bloqué;\n")
        << QStringList{"Mamie", ""};
    QTest::newRow("first")
        << QByteArray("Nom;Numéro;Mode\nMamie;1;Bloqué\n;2;Bloqué\n;Autres numéros;Bloqué\n")
        << QStringList{"Mamie", ""};
    // In a quoted cell the doubled quotes become single ones and the separator is plain text. In
    // the unquoted cell below, quotes inside the text stay as they are and the outer spaces go.
    QTest::newRow("between, quoted with the separator and quotes inside")
        << QByteArray("Numéro;Nom;Mode\n1;\"Dupont; \"\"le plombier\"\"\";Bloqué\n"
                      "2;  Jo \"le\" Bo ;Bloqué\nAutres numéros;;Bloqué\n")
        << QStringList{NamedSecond, "Jo \"le\" Bo"};
    // The number loses its =\"...\" wrapping, but the name keeps it: a name is text, and no
    // meaning is read into it.
    QTest::newRow("taken as written, = and all")
        << QByteArray("Numéro;Mode;Nom\n=\"0123\";Bloqué;=\"x\"\nAutres numéros;Bloqué\n")
        << QStringList{"=\"x\""};
    QTest::newRow("forty characters")
        << QByteArray("Numéro;Mode;Nom\n1;Bloqué;") + QString(40, u'é').toUtf8() +
               "\nAutres numéros;Bloqué\n"
        << QStringList{QString(40, u'é')};
}

void TestListFile::names()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, names);

    const ImportPlan plan = planImport(file);
    QCOMPARE(plan.errorText(), QString());
    QStringList planned;
    for (const PlannedNumber &number : plan.numbers)
        planned << number.name;
    QCOMPARE(planned, names);
    QCOMPARE(namesOf(plan.list(false)), names);
    // Neither the corrections nor the digits as written have any bearing on the names.
    QCOMPARE(namesOf(plan.list(true, true)), names);

    // Written with them, read back alike.
    const QByteArray written = writeNumberList(plan.list(false));
    // The column Nom is written when at least one entry has a name. A list without names keeps the
    // two-column header.
    QCOMPARE(
        written.startsWith("\xEF\xBB\xBFNuméro;Mode;Nom\r\n"),
        std::any_of(names.cbegin(), names.cend(), [](const QString &n) { return !n.isEmpty(); }));
    QCOMPARE(planImport(written).list(false), plan.list(false));
}

void TestListFile::namesThroughCalc_data()
{
    QTest::addColumn<QString>("file");

    QTest::newRow("our export") << "export-names.csv";
    // Opened in Calc with the French settings of its CSV dialog and saved back; see
    // make-calc-files.sh.
    QTest::newRow("through Calc, saved as CSV UTF-8") << "names-calc-utf8.csv";
    QTest::newRow("through Calc, saved as CSV Windows-1252") << "names-calc-1252.csv";
}

void TestListFile::namesThroughCalc()
{
    QFETCH(QString, file);

    NumberTable table;
    fill(table, Exported);
    table.setAllowOthers(false);
    const SlotNames names = exportedNames();
    // What Calc was given is what the export writes.
    QCOMPARE(writeNumberList(listFromTable(table, names)), readAll(calcData("export-names.csv")));

    // The table is passed without its names, so the names found in the plan can come from the file
    // alone.
    const ImportPlan plan = planImport(readAll(calcData(file)), listFromTable(table));
    QCOMPARE(plan.errorText(), QString());
    QVERIFY(!plan.hasDoubts());
    QCOMPARE(plan.list(false), listFromTable(table, names));
}

void TestListFile::rewrites_data()
{
    QTest::addColumn<QStringList>("rows"); // between the header and the others row
    QTest::addColumn<QStringList>("national");
    QTest::addColumn<QStringList>("written"); // the list with the digits as written kept

    // +33 6 12 34 56 78 gives 0612345678 in the national column and 0033612345678 in the written
    // one, where the plus sign becomes 00. 0555 has no other form and is the same in both.
    QTest::newRow("+33 and 0033") << QStringList{"+33 6 12 34 56 78;Bloqué",
                                                 "0033 1 23 45 67 89;Bloqué", "0555;Bloqué"}
                                  << QStringList{"0612345678b", "0123456789b", "0555b"}
                                  << QStringList{"0033612345678b", "0033123456789b", "0555b"};
    // The written form keeps the zero in parentheses, which brings it to 14 digits; the national
    // form counts that zero once.
    QTest::newRow("+33 (0)") << QStringList{"+33 (0)6 12 34 56 78;Autorisé"}
                             << QStringList{"0612345678a"} << QStringList{"00330612345678a"};
    // Kept as written, the first would meet the second: it is not offered.
    QTest::newRow("the written form already in the file")
        << QStringList{"+33 6 12 34 56 78;Bloqué", "00 33 61 23 45 67 8;Bloqué"}
        << QStringList{"0612345678b", "0033612345678b"}
        << QStringList{"0612345678b", "0033612345678b"};
    // 33612345678 would normally be doubted in favour of 0612345678, but the first row already
    // takes that number, so no correction is offered.
    QTest::newRow("a correction that another row holds")
        << QStringList{"+33 6 12 34 56 78;Bloqué", "33612345678;Bloqué"}
        << QStringList{"0612345678b", "33612345678b"}
        << QStringList{"0033612345678b", "33612345678b"};
}

void TestListFile::rewrites()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, national);
    QFETCH(QStringList, written);

    const ImportPlan plan = planImport(listFile(rows));
    QCOMPARE(plan.errorText(), QString());
    // A rewrite is reported exactly when the two expected lists differ.
    QCOMPARE(plan.hasRewrites(), national != written);
    QVERIFY(!plan.hasDoubts());
    // The first argument of list() accepts corrections, the second asks for the digits as written.
    // Without doubts the first changes nothing, so the four calls give two results.
    QCOMPARE(tokens(plan.list(false)), national);
    QCOMPARE(tokens(plan.list(true)), national);
    QCOMPARE(tokens(plan.list(false, true)), written);
    QCOMPARE(tokens(plan.list(true, true)), written);

    NumberTable table;
    applyImport(table, plan, true, true);
    QCOMPARE(listFromTable(table), plan.list(true, true));
}

// Cells that Calc saved from what a user typed: signs alone, and 17 digits that it wrote
// in scientific notation.
void TestListFile::calcFaults()
{
    // The exponent has three digits here, E+016, against two in the row of readBad_data; both must
    // be recognised as scientific notation.
    const ImportPlan plan = planImport(readAll(calcData("typed-faults-calc-utf8.csv")));
    QCOMPARE(plan.errorText(),
             noBreak("Ligne 6 : « + » n'a aucun chiffre ; écrivez le numéro ou retirez la ligne.\n"
                     "Ligne 7 : « + - » n'a aucun chiffre ; écrivez le numéro ou retirez la "
                     "ligne.\n"
                     "Ligne 8 : « 1,23456789012346E+016 » est un nombre en notation "
                     "scientifique : le tableur a pris le numéro pour une quantité et n'en a "
                     "gardé que les premiers chiffres ; dans le tableur, mettez la colonne au "
                     "format Texte et tapez de nouveau le numéro."));
}

void TestListFile::onlyRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error"); // %1: the path

    QTest::newRow("a FIFO no one writes to")
        << "fifo"
        << "« %1 » est un tube (FIFO), pas une liste de numéros ; choisissez un fichier.";
    // The kind that counts is that of the file behind the link, so a link gets the same refusal as
    // its target.
    QTest::newRow("a link to a FIFO")
        << "link"
        << "« %1 » est un tube (FIFO), pas une liste de numéros ; choisissez un fichier.";
    QTest::newRow("/dev/null")
        << "null"
        << "« %1 » est un périphérique, pas une liste de numéros ; choisissez un fichier.";
}

// Refused at once: the read never waits for a writer that may never come.
void TestListFile::onlyRegularFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);

    QTemporaryDir dir;
    QString path = QStringLiteral("/dev/null");
    if (kind != QLatin1String("null")) {
        const QString fifo = dir.filePath(QStringLiteral("tube.csv"));
        // mkfifo takes the name as bytes in the encoding of the file system, hence encodeName.
        // Nothing here opens the FIFO for writing, so a plain blocking open for reading would hang
        // the test.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        path = fifo;
        if (kind == QLatin1String("link")) {
            path = dir.filePath(QStringLiteral("lien.csv"));
            QVERIFY(QFile::link(fifo, path));
        }
    }
    NumberTable table;
    const ImportPlan plan = readListFile(path, table);
    // For a link, the message names the path that was asked for and not the FIFO behind it.
    QCOMPARE(plan.errorText(), noBreak(error.arg(path)));
}

// Runs the tests with a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// declared in a source file, which is why the output of moc has to be included below, after the
// declaration.
QTEST_GUILESS_MAIN(TestListFile)
#include "tst_listfile.moc"
