/*
 * Cuts single lines of CSV into cells and quotes text for writing. A reader takes the separator
 * from one line with separatorOf, then hands it to splitCells for that line and the rows after it,
 * and passes cells through unwrapFormula where a formula may stand. Nothing is kept between calls,
 * so a quoted cell cannot continue on the next line.
 */
#include "csvcells.h"

#include <algorithm>

namespace bloqueur {

namespace {

[[nodiscard]] bool isSeparator(QChar c)
{
    return c == u';' || c == u',' || c == u'\t';
}

} // namespace

QString unwrapFormula(const QString &cell)
{
    if (cell.size() >= 3 && cell.startsWith(u'=')) {
        const QString rest = cell.mid(1).trimmed();
        if (rest.size() >= 2 && rest.startsWith(u'"') && rest.endsWith(u'"'))
            return rest.mid(1, rest.size() - 2)
                .replace(QStringLiteral("\"\""), QStringLiteral("\""))
                .trimmed();
    }
    return cell;
}

QStringList splitCells(const QString &line, QChar separator)
{
    QStringList cells;
    QString cell;
    bool inQuotes = false;
    // An opening quote counts only while this holds: in 5" pipe the quote comes after a 5 and
    // stays a character.
    bool quotable = true; // nothing but spaces yet in this cell
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (inQuotes) {
            if (c != u'"')
                cell += c;
            else if (i + 1 < line.size() && line.at(i + 1) == u'"')
                cell += line.at(++i);
            else
                inQuotes = false;
        } else if (c == separator) {
            cells << cell.trimmed();
            cell.clear();
            quotable = true;
        } else if (c == u'"' && quotable) {
            cell.clear();
            inQuotes = true;
            quotable = false;
        } else {
            cell += c;
            quotable = quotable && c.isSpace();
        }
    }
    cells << cell.trimmed();
    // The line a;;b;; gives a, an empty cell and b. A row can thus be shorter than its header, so
    // check an index before using it.
    while (!cells.isEmpty() && cells.last().isEmpty())
        cells.removeLast();
    return cells;
}

QChar separatorOf(const QString &line)
{
    bool inQuotes = false;
    for (const QChar c : line) {
        // A doubled quote flips the state twice and leaves it as it was.
        if (c == u'"')
            inQuotes = !inQuotes;
        else if (!inQuotes && isSeparator(c))
            return c;
    }
    return CsvSeparator;
}

bool isBlankLine(const QString &line)
{
    // An empty line is blank too: all_of holds on an empty range.
    return std::all_of(line.cbegin(), line.cend(),
                       [](QChar c) { return c.isSpace() || isSeparator(c) || c == u'"'; });
}

QString csvCell(const QString &text, QChar separator)
{
    const bool quoted = text.contains(separator) || text.contains(u'"') || text.contains(u'\n') ||
                        text.contains(u'\r');
    if (!quoted)
        return text;
    QString cell = text;
    cell.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + cell + u'"';
}

} // namespace bloqueur
