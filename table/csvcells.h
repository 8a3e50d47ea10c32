#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// The cells of a line of CSV as spreadsheets write and read it: a cell that starts with a
// quote runs to its closing quote and may hold the separator, "" inside being one quote;
// elsewhere a quote is a character. Cells are trimmed.
namespace bloqueur {

inline constexpr QChar CsvSeparator = u';';

// Trailing empty cells are dropped: spreadsheets pad rows.
[[nodiscard]] QStringList splitCells(const QString &line, QChar separator);

// ="0123" is how spreadsheets keep a number as text: its text is what is inside. Other
// cells as they are.
[[nodiscard]] QString unwrapFormula(const QString &cell);

// The first ';', ',' or tab outside quotes; ';' when there is none.
[[nodiscard]] QChar separatorOf(const QString &line);

// Nothing but spaces, separators and quotes: a row that spreadsheets pad a file with.
[[nodiscard]] bool isBlankLine(const QString &line);

// text as one cell, quoted as spreadsheets quote it: when it holds the separator, a quote
// or a line end.
[[nodiscard]] QString csvCell(const QString &text, QChar separator = CsvSeparator);

} // namespace bloqueur
