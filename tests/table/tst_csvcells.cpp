/*
 * Checks the three functions that cut and build CSV text: splitCells turns a line into trimmed
 * cells, separatorOf picks the separator of a line, and csvCell quotes a text for writing. Each
 * test runs once per row that its _data slot adds and fetches the columns by the names given
 * there. The tests share no state. The last one ties writing to reading: what csvCell makes must
 * come back from splitCells unchanged.
 */
#include "csvcells.h"

#include <QTest>

using namespace bloqueur;

class TestCsvCells : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void split_data();
    void split();
    void separator_data();
    void separator();
    void written_data();
    void written();
};

void TestCsvCells::split_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("cells");

    QTest::newRow("plain") << "a;b;c"
                           << ";" << QStringList{"a", "b", "c"};
    // Cut at each ';' this gives "  a ", " b ", "", "  " and " "; once trimmed, the three empty
    // ones at the end go.
    QTest::newRow("trimmed, trailing empty cells dropped") << "  a ; b ;;  ; "
                                                           << ";" << QStringList{"a", "b"};
    QTest::newRow("empty cells inside kept") << ";x;;y"
                                             << ";" << QStringList{"", "x", "", "y"};
    QTest::newRow("nothing") << ""
                             << ";" << QStringList{};
    QTest::newRow("quoted, separator and doubled quotes inside")
        << R"("Mère; ""la"" tante";Bloqué)"
        << ";" << QStringList{R"(Mère; "la" tante)", "Bloqué"};
    QTest::newRow("quote after spaces opens a quoted cell") << R"(  "a;b"  ;c)"
                                                            << ";" << QStringList{"a;b", "c"};
    QTest::newRow("a quote inside a cell is a character")
        << R"(Jo "le" Bo;x)"
        << ";" << QStringList{R"(Jo "le" Bo)", "x"};
    QTest::newRow("quoted cell not closed runs to the end") << R"("a;b)"
                                                            << ";" << QStringList{"a;b"};
    QTest::newRow("other separators are characters") << "a,b\tc;d"
                                                     << ";" << QStringList{"a,b\tc", "d"};
    QTest::newRow("comma") << "a, \"b,c\",d"
                           << "," << QStringList{"a", "b,c", "d"};
    // A tab is white space and the separator at once: trimming must not swallow it, and inside
    // quotes it is a plain character.
    QTest::newRow("tab") << "a\t b \t\"c\td\""
                         << "\t" << QStringList{"a", "b", "c\td"};
    QTest::newRow("a formula is left as it is") << R"(="0123";x)"
                                                << ";" << QStringList{R"(="0123")", "x"};
}

void TestCsvCells::split()
{
    QFETCH(QString, line);
    QFETCH(QString, separator);
    QFETCH(QStringList, cells);

    // at(0) needs a separator of at least one character in the row.
    QCOMPARE(splitCells(line, separator.at(0)), cells);
}

void TestCsvCells::separator_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("separator");

    // The first separator met decides, not a fixed preference: here ';' comes before ',', in the
    // next row it is the other way round.
    QTest::newRow("semicolon") << "Numéro;Mode,x"
                               << ";";
    QTest::newRow("comma") << "Numéro,Mode;x"
                           << ",";
    QTest::newRow("tab") << "Numéro\tMode"
                         << "\t";
    QTest::newRow("inside quotes skipped") << "\"a;b\",c"
                                           << ",";
    QTest::newRow("none: semicolon") << "Numéro"
                                     << ";";
}

void TestCsvCells::separator()
{
    QFETCH(QString, line);
    QFETCH(QString, separator);

    QCOMPARE(separatorOf(line), separator.at(0));
}

// Cells as LibreOffice Calc quotes them when it saves CSV (text delimiter '"', "quote all
// text cells" off): see data/names-calc-utf8.csv.
void TestCsvCells::written_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cell");

    QTest::newRow("plain") << "Mamie Jeanne"
                           << "Mamie Jeanne";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("accents and an apostrophe") << "Hélène O'Brien"
                                               << "Hélène O'Brien";
    QTest::newRow("the separator") << "Dupont; plombier"
                                   << R"("Dupont; plombier")";
    QTest::newRow("quotes") << R"(Jo "le" Bo)"
                            << R"("Jo ""le"" Bo")";
    // csvCell writes for ';', so a comma can stand without quotes.
    QTest::newRow("a comma is no separator here") << "Dupont, fils"
                                                  << "Dupont, fils";
}

void TestCsvCells::written()
{
    QFETCH(QString, text);
    QFETCH(QString, cell);

    QCOMPARE(csvCell(text), cell);
    // The x behind it shows that the cell ends where it should; with an empty text it also keeps
    // the empty cell from being dropped as a trailing one.
    QCOMPARE(splitCells(csvCell(text) + ";x", u';'), (QStringList{text, "x"}));
}

// The .moc is included below because the Q_OBJECT class stands in a .cpp.
QTEST_GUILESS_MAIN(TestCsvCells)
#include "tst_csvcells.moc"
