#pragma once

#include "cardfacts.h"
#include "numbertable.h"
#include "phonenumbers.h"
#include "textdecoding.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <array>
#include <utility>

// A copy of the list in a file that a spreadsheet opens and a person can edit:
//
//     Numéro;Mode;Nom
//     01 23 45 67 89;Autorisé;
//     06 12 34 56 78;Bloqué;"Dupont; ""le plombier"""
//     Autres numéros;Autorisé;
//
// A header, one row per occupied slot in slot order, and the row "Autres numéros" for the
// check box; never the counter. The column "Nom" is written when a number has a name. It
// is written as French spreadsheets write "CSV UTF-8": a byte-order mark, ';' between
// cells, CRLF line ends, cells quoted as needed; the digits go in pairs, which keeps a
// spreadsheet from taking the number for a quantity and dropping its leading zeros.
//
// The reader takes what spreadsheets write (textdecoding.h, csvcells.h): the header's
// columns in any order, other columns ignored; numbers as people write them
// (phonenumbers.h). Nothing reaches the table before the user has seen the plan, doubts
// included.
namespace bloqueur {

// Fifteen rows fill well under 1 KiB; anything near this is no list of ours.
inline constexpr qsizetype ListFileLimit = 8 * 1024;
// Characters of a name beside a number.
inline constexpr int NameLength = 40;

// The names beside the numbers, by slot (index 0: slot 1); empty where there is none.
using SlotNames = std::array<QString, SlotCount>;

struct ListEntry {
    ListEntry() = default;
    ListEntry(QString digits, SlotMode mode, QString name = {})
        : digits(std::move(digits)), mode(mode), name(std::move(name))
    {}

    QString digits; // 1 to 14 digits
    SlotMode mode = SlotMode::Authorised;
    QString name; // empty when the number has none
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
    // The digits as written where digits are the national form of a +33 or 0033 number,
    // which the user may keep; empty otherwise.
    QString asWritten;
    QString name; // the cell of the column "Nom"; empty without one
    [[nodiscard]] bool isDoubtful() const { return !correction.isEmpty(); }
    [[nodiscard]] bool isRewritten() const { return !asWritten.isEmpty(); }
};

using ListFault = LineFault;

// What a file would make of the table: read, checked, nothing applied.
struct ImportPlan {
    QVector<PlannedNumber> numbers; // file order, which becomes slot order
    bool allowOthers = true;
    QVector<ListFault> faults; // line order; any fault and nothing is imported

    [[nodiscard]] bool ok() const { return faults.isEmpty(); }
    [[nodiscard]] bool hasDoubts() const;
    [[nodiscard]] bool hasRewrites() const;
    // At most ten faults, one a line, then how many more; empty when ok().
    [[nodiscard]] QString errorText() const;
    // The list to store: the doubtful numbers corrected or as written, the +33 forms in
    // national form or with their digits as written. No two entries alike either way.
    [[nodiscard]] NumberList list(bool corrected, bool keepWritten = false) const;
};

struct ListFileResult {
    QString error; // in French; empty on success
    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

// The list as it is, without any check. A control character in a name is written as a
// space: a name is one line of one cell.
[[nodiscard]] QByteArray writeNumberList(const NumberList &list);

// Reads a file's bytes. current is the table's list now: a number of it that the file
// holds without its leading zeros is doubtful.
[[nodiscard]] ImportPlan planImport(const QByteArray &bytes, const NumberList &current = {});

// The occupied slots in slot order, each with its name; a slot left without digits holds
// no number.
[[nodiscard]] NumberList listFromTable(const NumberTable &table, const SlotNames &names = {});
// Slots 1..n take the entries in order, the others are emptied as by clear(); then the
// table is edited, as after a change by hand. The counter is left alone; the names are
// the caller's to keep.
void applyList(NumberTable &table, const NumberList &list);
// The accepted plan, its doubtful numbers corrected or as written, its +33 forms kept as
// written or not. The plan must be ok().
void applyImport(NumberTable &table, const ImportPlan &plan, bool corrected,
                 bool keepWritten = false);

// Replaces the file at path in one step: a failure leaves any old file as it was.
[[nodiscard]] ListFileResult exportListFile(const QString &path, const NumberTable &table,
                                            const SlotNames &names = {});
// Reads the whole file and plans its import against the table; changes nothing. Only a
// regular file is read: a pipe, a device or a socket is refused before any read, so that
// nothing waits on it.
[[nodiscard]] ImportPlan readListFile(const QString &path, const NumberTable &table);

} // namespace bloqueur
