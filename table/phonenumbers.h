#pragma once

#include <QString>
#include <QStringList>

// Phone numbers as people and spreadsheets write them, made the digits a card stores.
//
// People group digits with spaces, dots, dashes, slashes or parentheses and write French
// numbers as +33 or 0033 followed by the nine digits after the 0; caller ID shows those in
// national form (0 and the nine digits), which is what is stored. Any other country code
// after + is stored after 00. A number written as the program writes it is never changed.
//
// A spreadsheet that takes a number for a quantity drops what comes before its first
// significant digit; LibreOffice Calc, typed in an ordinary cell:
//     0612345679      → 612345679        +33612345679   → 33612345679
//     0033612345680   → 33612345680      00441234567890 → 441234567890
//     01234567890124  → 1234567890124
// and saves 17 digits in scientific notation ("1,23456789012346E+016"; 15 come back whole).
// Numbers kept as text (grouped, or with a + and spaces) come through as they were.
namespace bloqueur {

// What a cell of the number column reads as.
struct ReadNumber {
    QString digits; // 1 to NumberLength digits; empty with a fault
    // The digits as written, a leading + as 00, when the stored digits are the national
    // form of a +33 or 0033 number; empty otherwise.
    QString asWritten;
    QString fault; // in French, without its line; empty for a number
    [[nodiscard]] bool ok() const { return fault.isEmpty(); }
};

[[nodiscard]] ReadNumber readNumber(const QString &written);

// A number as the export writes it: "01 23 45 67 89".
[[nodiscard]] QString groupedDigits(const QString &digits);

// Digits that a spreadsheet probably stripped, and why; empty when there is no doubt.
struct NumberDoubt {
    QString correction;
    QString reason;
    [[nodiscard]] bool isDoubtful() const { return !correction.isEmpty(); }
};

// known: the numbers the table holds now. One of them that the digits are without their
// leading zeros is the likeliest correction; a number the table holds as it is raises no
// doubt.
[[nodiscard]] NumberDoubt spreadsheetDoubt(const QString &digits, const QStringList &known);

} // namespace bloqueur
