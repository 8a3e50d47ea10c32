#pragma once

#include "numbertable.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// A copy of the list in a file that a spreadsheet opens and a person can edit:
//
//     Numéro;Mode
//     01 23 45 67 89;Autorisé
//     06 12 34 56 78;Bloqué
//     Autres numéros;Autorisé
//
// A header, one row per occupied slot in slot order, and the row "Autres numéros" for the
// check box; never the counter. It is written as French spreadsheets write "CSV UTF-8": a
// byte-order mark, ';' between cells, CRLF line ends; the digits go in pairs, which keeps a
// spreadsheet from taking the number for a quantity and dropping its leading zeros.
//
// The reader takes what spreadsheets write: UTF-8 with or without its mark, UTF-16 with
// its mark, else Windows-1252; ';', ',' or tab between cells, as in the header; columns
// after "Mode" ignored; quoted cells and ="…"; numbers written with spaces, dots, dashes,
// slashes, parentheses, +33 or 0033. Nothing reaches the table before the user has seen
// the plan, doubts included.
namespace bloqueur {

// Fifteen rows fill well under 1 KiB; anything near this is no list of ours.
inline constexpr qsizetype ListFileLimit = 8 * 1024;

struct ListEntry {
    QString digits; // 1 to 14 digits
    SlotMode mode = SlotMode::Authorised;
};

struct NumberList {
    QVector<ListEntry> entries; // slot order
    bool allowOthers = true;
};

[[nodiscard]] bool operator==(const ListEntry &a, const ListEntry &b);
[[nodiscard]] bool operator!=(const ListEntry &a, const ListEntry &b);
[[nodiscard]] bool operator==(const NumberList &a, const NumberList &b);
[[nodiscard]] bool operator!=(const NumberList &a, const NumberList &b);

// A number row of the file as the import will take it.
struct PlannedNumber {
    int line = 0;
    QString written; // the cell as a spreadsheet shows it
    QString digits;  // what is stored when the correction is refused
    SlotMode mode = SlotMode::Authorised;
    // Digits that a spreadsheet probably stripped, and why; empty when there is no doubt.
    QString correction;
    QString reason;
    [[nodiscard]] bool isDoubtful() const { return !correction.isEmpty(); }
};

struct ListFault {
    int line = 0; // 0: the file as a whole
    QString text; // in French, naming its line
};

// What a file would make of the table: read, checked, nothing applied.
struct ImportPlan {
    QVector<PlannedNumber> numbers; // file order, which becomes slot order
    bool allowOthers = true;
    QVector<ListFault> faults; // line order; any fault and nothing is imported

    [[nodiscard]] bool ok() const { return faults.isEmpty(); }
    [[nodiscard]] bool hasDoubts() const;
    // At most ten faults, one a line, then how many more; empty when ok().
    [[nodiscard]] QString errorText() const;
    // The list to store, the doubtful numbers corrected or as written.
    [[nodiscard]] NumberList list(bool corrected) const;
};

struct ListFileResult {
    QString error; // in French; empty on success
    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

// The list as it is, without any check.
[[nodiscard]] QByteArray writeNumberList(const NumberList &list);
// A number as the export writes it: "01 23 45 67 89".
[[nodiscard]] QString groupedDigits(const QString &digits);

// Reads a file's bytes. current is the table's list now: a number of it that the file
// holds without its leading zeros is doubtful.
[[nodiscard]] ImportPlan planImport(const QByteArray &bytes, const NumberList &current = {});

// The occupied slots in slot order; a slot left without digits holds no number.
[[nodiscard]] NumberList listFromTable(const NumberTable &table);
// Slots 1..n take the entries in order, the others are emptied as by clear(); then the
// table is edited, as after a change by hand. The counter is left alone.
void applyList(NumberTable &table, const NumberList &list);
// The accepted plan, its doubtful numbers corrected or as written. The plan must be ok().
void applyImport(NumberTable &table, const ImportPlan &plan, bool corrected);

// Replaces the file at path in one step: a failure leaves any old file as it was.
[[nodiscard]] ListFileResult exportListFile(const QString &path, const NumberTable &table);
// Reads the whole file and plans its import against the table; changes nothing.
[[nodiscard]] ImportPlan readListFile(const QString &path, const NumberTable &table);

} // namespace bloqueur
