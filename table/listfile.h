#pragma once

#include "numbertable.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// A copy of the list in a file that a spreadsheet opens and a person can edit:
//
//     Numéro;Mode
//     0123456789;Autorisé
//     0612345678;Bloqué
//     Autres numéros;Autorisé
//
// A header, one row per occupied slot in slot order, and the row "Autres numéros" for the
// check box; never the counter. It is written as French spreadsheets write "CSV UTF-8": a
// byte-order mark, ';' between cells, CRLF line ends. The reader also takes ',' (the
// header's separator holds for the whole file), no mark, LF or CR line ends, quoted cells,
// spaces around cells, empty trailing cells, blank rows, and the words in any case with or
// without their accents. A number is 1 to 14 digits and nothing else.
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

struct ListReadResult {
    NumberList list; // meaningful only when ok()
    // In French, one line per fault, each naming its line; empty when the text is good.
    QString error;
    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

struct ListFileResult {
    QString error; // in French; empty on success
    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

// The list as it is, without any check.
[[nodiscard]] QByteArray writeNumberList(const NumberList &list);
// Either a list of at most 15 distinct numbers, or every fault found (at most ten lines
// shown, then how many more).
[[nodiscard]] ListReadResult readNumberList(const QByteArray &bytes);

// The occupied slots in slot order; a slot left without digits holds no number.
[[nodiscard]] NumberList listFromTable(const NumberTable &table);
// Slots 1..n take the entries in order, the others are emptied as by clear(); then the
// table is edited, as after a change by hand. The counter is left alone.
void applyList(NumberTable &table, const NumberList &list);

// Replaces the file at path in one step: a failure leaves any old file as it was.
[[nodiscard]] ListFileResult exportListFile(const QString &path, const NumberTable &table);
// Reads the whole file first; the table changes only when every line is good.
[[nodiscard]] ListFileResult importListFile(const QString &path, NumberTable &table);

} // namespace bloqueur
