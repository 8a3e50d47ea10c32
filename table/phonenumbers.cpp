/*
 * Turns a written phone number into bare digits or a French fault message, writes digits back in
 * pairs, and guesses what a spreadsheet stripped. readNumber rejects empty, scientific and
 * digitless cells first, then removes separators, rewrites the prefix and checks the result's
 * characters and length. spreadsheetDoubt is a separate step on digits already read: it only
 * proposes a correction and leaves the choice to its caller. No result depends on an earlier call.
 */
#include "phonenumbers.h"

#include "cardfacts.h"
#include "guillemets.h"
#include "numbertext.h"

#include <QRegularExpression>

#include <algorithm>

namespace bloqueur {

namespace {

constexpr qsizetype NationalDigits = 9; // after the 0, or after +33
// Kept without + or 00, so that prefix.size() - FranceCode.size() is the length of the mark before
// it: 1 for +33, 2 for 0033.
constexpr QStringView FranceCode = u"33";

[[nodiscard]] QString lostZero()
{
    return QStringLiteral("le 0 initial a sans doute été perdu par le tableur");
}

[[nodiscard]] QString lostZeros()
{
    return QStringLiteral("les 0 initiaux ont sans doute été perdus par le tableur");
}

[[nodiscard]] QString lostFrancePrefix()
{
    return QStringLiteral("le + ou le 00 de +33 a sans doute été perdu par le tableur ; le "
                          "numéro est proposé sous sa forme nationale");
}

[[nodiscard]] QString lostInternationalPrefix()
{
    return QStringLiteral("le + ou le 00 initial a sans doute été perdu par le tableur");
}

// Covers the typographic dashes U+2010 to U+2015 and the minus sign U+2212, besides the ASCII
// hyphen.
[[nodiscard]] bool isDash(QChar c)
{
    return c == u'-' || (c.unicode() >= 0x2010 && c.unicode() <= 0x2015) || c.unicode() == 0x2212;
}

// What people put between digits; parentheses are told apart by the caller.
[[nodiscard]] bool isGrouping(QChar c)
{
    return c.isSpace() || isDash(c) || c == u'.' || c == u'/';
}

[[nodiscard]] bool isParenthesis(QChar c)
{
    return c == u'(' || c == u')';
}

[[nodiscard]] QString without(const QString &text, bool (*drop)(QChar))
{
    QString kept;
    for (const QChar c : text) {
        if (!drop(c))
            kept += c;
    }
    return kept;
}

[[nodiscard]] bool isNationalRest(QStringView rest)
{
    return rest.size() == NationalDigits && isAllDigits(rest);
}

// "4,41235E+11", "1,23456789012346E+016": a number a spreadsheet showed as a quantity.
[[nodiscard]] bool isScientific(const QString &cell)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?[0-9]+([.,][0-9]*)?[eE][+-]?[0-9]+$"));
    return pattern.match(cell).hasMatch();
}

// Nothing but the marks a number is written with: "+", "+ -", "( )".
[[nodiscard]] bool hasNoDigit(const QString &cell)
{
    return std::all_of(cell.cbegin(), cell.cend(),
                       [](QChar c) { return isGrouping(c) || isParenthesis(c) || c == u'+'; });
}

// The fault must not be empty, since ok() takes an empty one for success.
[[nodiscard]] ReadNumber refused(QString fault)
{
    return {{}, {}, std::move(fault)};
}

} // namespace

ReadNumber readNumber(const QString &written)
{
    if (written.isEmpty())
        return refused(QStringLiteral("le numéro manque."));
    // Tested on the raw cell and before the digit check, which would also refuse the E but without
    // explaining how to repair the column.
    if (isScientific(written))
        return refused(QStringLiteral("%1 est un nombre en notation scientifique : le tableur a "
                                      "pris le numéro pour une quantité et n'en a gardé que les "
                                      "premiers chiffres ; dans le tableur, mettez la colonne au "
                                      "format Texte et tapez de nouveau le numéro.")
                           .arg(quotedCell(written)));
    // Also keeps empty digits from getting further: isAllDigits accepts an empty text.
    if (hasNoDigit(written))
        return refused(QStringLiteral("%1 n'a aucun chiffre ; écrivez le numéro ou retirez la "
                                      "ligne.")
                           .arg(quotedCell(written)));

    // "+33 (0)6 12 34 56 78": the 0 in parentheses is the one the national form keeps.
    const QString grouped = without(written, isGrouping);
    // Two versions are needed: grouped still shows "(0)" for the prefix test, while number has
    // lost its parentheses.
    const QString number = without(grouped, isParenthesis);
    QString digits = number;
    QString asWritten;
    for (const QString &prefix : {QStringLiteral("+33"), QStringLiteral("0033")}) {
        QStringView rest = QStringView(grouped).mid(prefix.size());
        if (!grouped.startsWith(prefix))
            continue;
        if (rest.startsWith(u"(0)"))
            rest = rest.mid(3);
        // "00 33 61 23 45 67 8" is exactly how groupedDigits writes 0033612345678, so it stays in
        // that form instead of becoming 0612345678. An exported number thus reads back unchanged.
        const bool asProgramWrites = written == groupedDigits(number);
        if (isNationalRest(rest) && !asProgramWrites) {
            digits = u'0' + rest.toString();
            // "+33 (0)6 12 34 56 78" stores 0612345678, and asWritten becomes 00330612345678, with
            // the bracketed 0 kept.
            asWritten = QStringLiteral("00") + number.mid(prefix.size() - FranceCode.size());
        }
    }
    // "+44 1234 567890" becomes 00441234567890. A + anywhere but at the start remains and is
    // refused below.
    if (asWritten.isEmpty() && digits.startsWith(u'+'))
        digits = QStringLiteral("00") + digits.mid(1);

    if (!isAllDigits(digits))
        return refused(QStringLiteral("%1 n'est pas un numéro (rien que des chiffres, 14 au plus).")
                           .arg(quotedCell(written)));
    // Counted after + has become 00, so + and 13 digits count as 15 and are refused.
    if (digits.size() > NumberLength)
        return refused(QStringLiteral("%1 a %2 chiffres ; un numéro en a 14 au plus.")
                           .arg(quotedCell(written), QString::number(digits.size())));
    // Kept only where the card can store it.
    if (asWritten.size() > NumberLength)
        asWritten.clear();
    return {digits, asWritten, {}};
}

// "0612345678" gives "06 12 34 56 78", an odd length ends in a single digit ("12345" gives "12 34
// 5"), and "01" gives "0 1".
QString groupedDigits(const QString &digits)
{
    // Pairs from the left: never three digits after a space, which a French spreadsheet
    // would read as thousands. "01" alone needs its space too.
    if (digits.size() == 2 && digits.startsWith(u'0'))
        return digits.left(1) + u' ' + digits.mid(1);
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        if (i > 0)
            grouped += u' ';
        grouped += digits.mid(i, 2);
    }
    return grouped;
}

NumberDoubt spreadsheetDoubt(const QString &digits, const QStringList &known)
{
    // A leading 0 shows that nothing was stripped, as a spreadsheet would have dropped it.
    if (digits.isEmpty() || digits.startsWith(u'0') || known.contains(digits))
        return {};
    // Known numbers come before the length rules: if the table holds 0033612345680, then
    // 33612345680 is corrected to that and not to 0612345680. Entries must be bare digits, because
    // one still padded with dashes fails endsWith. The first match wins.
    for (const QString &number : known) {
        const qsizetype zeros = number.size() - digits.size();
        if (zeros > 0 && number.endsWith(digits) && number.left(zeros) == QString(zeros, u'0'))
            return {number, zeros == 1 ? lostZero() : lostZeros()};
    }
    // 0612345679 saved as 612345679.
    if (digits.size() == NationalDigits)
        return {u'0' + digits, lostZero()};
    // +33612345679 or 0033612345679 saved as 33612345679.
    if (digits.size() == FranceCode.size() + NationalDigits && digits.startsWith(FranceCode))
        return {u'0' + digits.mid(FranceCode.size()), lostFrancePrefix()};
    // +44… or 0044… of 11 or 12 digits: 00 puts the country back within 14 digits.
    if (digits.size() >= 11 && digits.size() + 2 <= NumberLength)
        return {QStringLiteral("00") + digits, lostInternationalPrefix()};
    // 14 digits saved as 13: only a 0 fits.
    if (digits.size() + 1 == NumberLength)
        return {u'0' + digits, lostZero()};
    // Reached with 1 to 8, 10 or 14 digits, where no rule suggests a lost prefix.
    return {};
}

} // namespace bloqueur
