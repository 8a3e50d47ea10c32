/*
 * Checks how a telephone number travels between a written cell and the digits kept by the program.
 * readNumber() turns a cell into digits or a French fault message, groupedDigits() writes digits
 * back in a form that readNumber() must accept unchanged, and spreadsheetDoubt() proposes a
 * correction for digits that seem to have lost their leading zeros. digitsOf() and isAllDigits()
 * are tested on their own, mainly for characters that Unicode calls digits but that are not 0 to
 * 9. The cases are rows of data, and the messages they expect are shared constants.
 */
#include "numbertext.h"
#include "phonenumbers.h"
#include "textbytes.h"

#include <QTest>

using namespace bloqueur;
using textbytes::noBreak;

namespace {

// These texts are compared in full, so rewording a message in the program means rewording it here.
// %1 stands for the cell, which read() fills in.
const QString NotANumber = QStringLiteral("« %1 » n'est pas un numéro (rien que des chiffres, 14 "
                                          "au plus).");
const QString NoDigit =
    QStringLiteral("« %1 » n'a aucun chiffre ; écrivez le numéro ou retirez la ligne.");
const QString Scientific =
    QStringLiteral("« %1 » est un nombre en notation scientifique : le tableur a pris le numéro "
                   "pour une quantité et n'en a gardé que les premiers chiffres ; dans le "
                   "tableur, mettez la colonne au format Texte et tapez de nouveau le numéro.");
// Used when one zero is put back; the plural below is for two, as in 33612345679 matched to
// 0033612345679.
const QString LostZero = QStringLiteral("le 0 initial a sans doute été perdu par le tableur");
const QString LostZeros = QStringLiteral("les 0 initiaux ont sans doute été perdus par le tableur");
// Expected when 33 is followed by nine digits and the table knows no matching number: the
// correction then starts with 0, not 0033.
const QString LostFrance =
    QStringLiteral("le + ou le 00 de +33 a sans doute été perdu par le tableur ; le numéro est "
                   "proposé sous sa forme nationale");
const QString LostInternational =
    QStringLiteral("le + ou le 00 initial a sans doute été perdu par le tableur");

} // namespace

// The tests share no state: a row carries its whole input, the known numbers included.
class TestPhoneNumbers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void read_data();
    void read();
    void grouped_data();
    void grouped();
    void doubt_data();
    void doubt();
    void digits_data();
    void digits();
};

void TestPhoneNumbers::read_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("digits");
    // Filled only where digits holds the national form instead of what was written; turning + into
    // 00 alone leaves it empty.
    QTest::addColumn<QString>("asWritten");
    QTest::addColumn<QString>("fault"); // %1: the cell

    QTest::newRow("digits") << "0612345678"
                            << "0612345678"
                            << ""
                            << "";
    QTest::newRow("groups of every kind") << "06 12.34-56/7\u00a08\u202f9\u2013(0)"
                                          << "061234567890"
                                          << ""
                                          << "";
    // The + becomes 00, giving 0033612345678; the nine digits after 33 then take a single 0 in
    // front, giving 0612345678.
    QTest::newRow("+33 in national form, as written kept apart") << "+33 6 12 34 56 78"
                                                                 << "0612345678"
                                                                 << "0033612345678"
                                                                 << "";
    QTest::newRow("0033 in national form") << "0033612345678"
                                           << "0612345678"
                                           << "0033612345678"
                                           << "";
    // The form kept apart still holds the 0 from the parentheses, which makes it 14 digits long,
    // while the national form has only one 0.
    QTest::newRow("+33 (0)6…: the 0 in parentheses dropped") << "+33 (0)6 12 34 56 78"
                                                             << "0612345678"
                                                             << "00330612345678"
                                                             << "";
    // The same digits as in the "0033 in national form" row, but spaced in pairs from the left as
    // groupedDigits() writes them. That spacing keeps them from being converted, so a number kept
    // as 0033… survives being written and read again.
    QTest::newRow("0033 as the program writes it stays as it is") << "00 33 61 23 45 67 8"
                                                                  << "0033612345678"
                                                                  << ""
                                                                  << "";
    // The national form needs nine digits after 33; here there are ten, 6123456789.
    QTest::newRow("+33 and ten digits: not French, kept after 00") << "+33 6 12 34 56 78 9"
                                                                   << "00336123456789"
                                                                   << ""
                                                                   << "";
    QTest::newRow("+ before another country: 00") << "+44 20 7946 0958"
                                                  << "00442079460958"
                                                  << ""
                                                  << "";
    // Only four digits follow 0033, so there is no national form. A short number is not a fault.
    QTest::newRow("0033 and too few digits: as written") << "0033612"
                                                         << "0033612"
                                                         << ""
                                                         << "";

    // An empty cell has a message of its own, distinct from a cell that has characters but no
    // digit.
    QTest::newRow("missing") << ""
                             << ""
                             << ""
                             << "le numéro manque.";
    QTest::newRow("a plus alone") << "+"
                                  << ""
                                  << "" << NoDigit;
    QTest::newRow("a plus and a dash") << "+ -"
                                       << ""
                                       << "" << NoDigit;
    QTest::newRow("parentheses and dots") << "( ) ."
                                          << ""
                                          << "" << NoDigit;
    QTest::newRow("letters") << "01a3"
                             << ""
                             << "" << NotANumber;
    // A plus is accepted only in front; after a digit the whole cell is refused.
    QTest::newRow("a plus inside") << "06+12"
                                   << ""
                                   << "" << NotANumber;
    QTest::newRow("a digit of another script") << "06\u0663"
                                               << ""
                                               << "" << NotANumber;
    QTest::newRow("full-width digits") << "\uff10\uff16"
                                       << ""
                                       << "" << NotANumber;
    // One digit more than the limit of 14. The message gives the count, so it is written out here
    // and not shared.
    QTest::newRow("15 digits") << "012345678901234"
                               << ""
                               << ""
                               << "« %1 » a 15 chiffres ; un numéro en a 14 au plus.";
    // As Calc writes 17 digits typed in a cell (French settings), and the short form of
    // the same notation.
    QTest::newRow("scientific, as Calc writes it") << "1,23456789012346E+016"
                                                   << ""
                                                   << "" << Scientific;
    // The letter and the inner plus would otherwise make this an ordinary "not a number"; the more
    // helpful message must win.
    QTest::newRow("scientific, short") << "4,41235E+11"
                                       << ""
                                       << "" << Scientific;
    // Neither the decimal comma, the capital E nor the sign of the exponent is required for the
    // notation to be recognised.
    QTest::newRow("scientific, decimal point") << "4.41235e11"
                                               << ""
                                               << "" << Scientific;
}

void TestPhoneNumbers::read()
{
    QFETCH(QString, written);
    QFETCH(QString, digits);
    QFETCH(QString, asWritten);
    QFETCH(QString, fault);

    const ReadNumber number = readNumber(written);
    // arg() is called only when the text has a %1, since the message for a missing number has no
    // place for the cell. The result goes through noBreak() before it is compared.
    QCOMPARE(number.fault,
             noBreak(fault.contains(QLatin1String("%1")) ? fault.arg(written) : fault));
    // A refused cell must come back with both digits and asWritten empty, so no partial number is
    // left to use.
    QCOMPARE(number.ok(), fault.isEmpty());
    QCOMPARE(number.digits, digits);
    QCOMPARE(number.asWritten, asWritten);
}

void TestPhoneNumbers::grouped_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("grouped");

    QTest::newRow("ten") << "0123456789"
                         << "01 23 45 67 89";
    // Pairs are counted from the left, so an odd digit ends up alone at the end.
    QTest::newRow("odd") << "06123"
                         << "06 12 3";
    QTest::newRow("one") << "5"
                         << "5";
    QTest::newRow("two") << "99"
                         << "99";
    // The exception to pairing: 07 in one piece would be taken for the number 7, while 99 has no
    // zero to lose and stays together.
    QTest::newRow("0 and a digit: spaced, or a spreadsheet reads 7") << "07"
                                                                     << "0 7";
    // Ten digits follow 0033 here, so reading it back does not turn it into a national number.
    QTest::newRow("fourteen") << "00331234567890"
                              << "00 33 12 34 56 78 90";
}

void TestPhoneNumbers::grouped()
{
    QFETCH(QString, digits);
    QFETCH(QString, grouped);

    QCOMPARE(groupedDigits(digits), grouped);
    // What the program writes reads back as itself.
    const ReadNumber back = readNumber(grouped);
    // Reading back must neither lose a zero nor switch to the national form, which asWritten would
    // reveal.
    QCOMPARE(back.digits, digits);
    QCOMPARE(back.asWritten, QString());
}

// The cells on the left are what LibreOffice Calc saved of numbers typed in ordinary cells
// (data/make-calc-files.sh, typed-numbers-calc-utf8.csv).
void TestPhoneNumbers::doubt_data()
{
    QTest::addColumn<QString>("digits");
    // The numbers already in the table. They are consulted before the rules based on length.
    QTest::addColumn<QStringList>("known");
    QTest::addColumn<QString>("correction");
    QTest::addColumn<QString>("reason");

    // Nine digits without a leading 0 become ten with one put back.
    QTest::newRow("0612345679 → 612345679")
        << "612345679" << QStringList{} << "0612345679" << LostZero;
    QTest::newRow("+33612345679 → 33612345679")
        << "33612345679" << QStringList{} << "0612345679" << LostFrance;
    // Twelve digits that do not start with 33 get 00 in front, making 14.
    QTest::newRow("00441234567890 → 441234567890")
        << "441234567890" << QStringList{} << "00441234567890" << LostInternational;
    QTest::newRow("+12125550100 → 12125550100")
        << "12125550100" << QStringList{} << "0012125550100" << LostInternational;
    // Thirteen digits have room for one zero only: 1 + 13 = 14, whereas 00 would make 15 and pass
    // the limit.
    QTest::newRow("01234567890124 → 1234567890124")
        << "1234567890124" << QStringList{} << "01234567890124" << LostZero;
    // Without the known number these digits would become 0612345679, as in the second row. The
    // unrelated 5 shows that the list is searched beyond its first entry.
    QTest::newRow("the table's number first")
        << "33612345679" << QStringList{"5", "0033612345679"} << "0033612345679" << LostZeros;
    // Three digits match no length rule; the known 0123 alone raises the doubt.
    QTest::newRow("the table's number with one 0")
        << "123" << QStringList{"0123"} << "0123" << LostZero;

    // The same digits get 00 when the table is empty; an exact match in the table settles the
    // doubt.
    QTest::newRow("held as it is by the table")
        << "441234567890" << QStringList{"441234567890"} << ""
        << "";
    QTest::newRow("a leading 0") << "0612345679" << QStringList{} << ""
                                 << "";
    QTest::newRow("ten digits") << "6123456790" << QStringList{} << ""
                                << "";
    QTest::newRow("eight digits") << "12345678" << QStringList{} << ""
                                  << "";
    // Already at the limit of 14, so no zero can be added.
    QTest::newRow("fourteen digits") << "12345678901234" << QStringList{} << ""
                                     << "";
    // 0123 ends in 23, but what precedes it is 01. Only zeros can have been lost, so this is no
    // match.
    QTest::newRow("ends alike, other digits before") << "23" << QStringList{"0123"} << ""
                                                     << "";
}

void TestPhoneNumbers::doubt()
{
    QFETCH(QString, digits);
    QFETCH(QStringList, known);
    QFETCH(QString, correction);
    QFETCH(QString, reason);

    const NumberDoubt doubt = spreadsheetDoubt(digits, known);
    QCOMPARE(doubt.correction, correction);
    QCOMPARE(doubt.reason, reason);
    // A doubt always comes with a correction; the rows without one expect an empty reason too.
    QCOMPARE(doubt.isDoubtful(), !correction.isEmpty());
}

void TestPhoneNumbers::digits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<bool>("allDigits");

    // The dashes are skipped wherever they stand, including the one between digits.
    QTest::newRow("a slot's text") << "0612-3--------"
                                   << "06123" << false;
    QTest::newRow("digits only") << "0123456789"
                                 << "0123456789" << true;
    // Empty text counts as all digits, so a caller that needs a number must test for emptiness
    // separately.
    QTest::newRow("empty") << ""
                           << "" << true;
    // Digits to QChar::isDigit(), not to a card.
    QTest::newRow("Arabic-Indic digits") << "\u0660\u06612"
                                         << "2" << false;
    QTest::newRow("full-width digits") << "\uff10\uff11"
                                       << "" << false;
    // Unicode classes the superscript two as a number but not as a decimal digit; it is dropped
    // like the others.
    QTest::newRow("superscript two") << "1\u00b2"
                                     << "1" << false;
}

void TestPhoneNumbers::digits()
{
    QFETCH(QString, text);
    QFETCH(QString, digits);
    QFETCH(bool, allDigits);

    QCOMPARE(digitsOf(text), digits);
    // The two functions agree: in these rows isAllDigits() is true exactly where digitsOf()
    // returns the text unchanged.
    QCOMPARE(isAllDigits(text), allDigits);
}

// As the test class lives in this .cpp, the moc include below is needed for its slots to be found
// and linked.
QTEST_GUILESS_MAIN(TestPhoneNumbers)
#include "tst_phonenumbers.moc"
