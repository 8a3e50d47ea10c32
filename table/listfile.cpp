/*
 * Turns the table's numbers into a CSV file and a CSV file back into a plan for the table. Export
 * goes from table to NumberList to bytes, then through a temporary file that replaces the old one.
 * Import goes from the opened file to decoded lines, header, columns and rows, and ends in an
 * ImportPlan that holds either faults or numbers with their possible corrections. The table
 * changes only in applyList, which applyImport calls with the list chosen from a plan without
 * faults. The captions and mode words are shared by both directions, so what is written can be
 * recognised when read.
 */
#include "listfile.h"

#include "csvcells.h"
#include "guillemets.h"
#include "numbertext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <optional>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bloqueur {

namespace {

// Limits the text of errorText alone; the plan itself keeps every fault it was given.
constexpr int ShownFaults = 10;

QString numberCaption()
{
    return QStringLiteral("Numéro");
}

QString modeColumnCaption()
{
    return QStringLiteral("Mode");
}

QString nameCaption()
{
    return QStringLiteral("Nom");
}

QString othersCaption()
{
    return QStringLiteral("Autres numéros");
}

// Case and accents free: "AUTORISE" is "Autorisé", also when the accent came decomposed.
[[nodiscard]] QString folded(const QString &word)
{
    QString bare;
    // Form D splits é into e and a combining accent, and dropping the accent leaves the e:
    // "Bloqué" and "BLOQUE" both end as "bloque".
    for (const QChar c : word.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing)
            bare += c;
    }
    return bare.toCaseFolded();
}

[[nodiscard]] bool sameWord(const QString &cell, const QString &word)
{
    return folded(cell) == folded(word);
}

[[nodiscard]] bool isOneOf(const QString &cell, const QStringList &words)
{
    return std::any_of(words.cbegin(), words.cend(),
                       [&](const QString &word) { return sameWord(cell, word); });
}

// The words French spreadsheets head these columns with.
[[nodiscard]] bool isNumberHeading(const QString &cell)
{
    // Case and accents need no entries of their own, as folded removes them. The degree sign and
    // the ordinal sign after N are not accents and survive it, so each spelling is listed.
    static const QStringList words{numberCaption(),
                                   QStringLiteral("N°"),
                                   QStringLiteral("Nº"),
                                   QStringLiteral("No"),
                                   QStringLiteral("Num"),
                                   QStringLiteral("Téléphone"),
                                   QStringLiteral("Tél"),
                                   QStringLiteral("Tél."),
                                   QStringLiteral("Numéro de téléphone"),
                                   QStringLiteral("N° de téléphone")};
    return isOneOf(cell, words);
}

[[nodiscard]] bool isModeHeading(const QString &cell)
{
    return isOneOf(cell, {modeColumnCaption(), QStringLiteral("État")});
}

[[nodiscard]] bool isNameHeading(const QString &cell)
{
    return sameWord(cell, nameCaption());
}

[[nodiscard]] QString row(const QStringList &cells, QChar separator)
{
    return cells.join(separator);
}

[[nodiscard]] QString expectedHeader(QChar separator)
{
    // Shown with the separator of the user's own file, so that the header asked for can be typed
    // as it stands.
    return quotedCell(row({numberCaption(), modeColumnCaption()}, separator));
}

[[nodiscard]] QString quotedPath(const QString &path)
{
    return guillemets(QDir::toNativeSeparators(path));
}

// Where the header puts each column; the first of each kind counts, others are ignored.
struct Columns {
    // -1 is a column not found. A missing name column is accepted: cellAt turns -1 into an empty
    // cell.
    qsizetype number = -1;
    qsizetype mode = -1;
    qsizetype name = -1;
    [[nodiscard]] bool ok() const { return number >= 0 && mode >= 0; }
};

[[nodiscard]] Columns columnsOf(const QStringList &header)
{
    Columns columns;
    for (qsizetype i = 0; i < header.size(); ++i) {
        const QString cell = unwrapFormula(header.at(i));
        // Each test is skipped once its column is found, so a second "Mode" further right changes
        // nothing.
        if (columns.number < 0 && isNumberHeading(cell))
            columns.number = i;
        else if (columns.mode < 0 && isModeHeading(cell))
            columns.mode = i;
        else if (columns.name < 0 && isNameHeading(cell))
            columns.name = i;
    }
    return columns;
}

[[nodiscard]] std::optional<SlotMode> modeOf(const QString &cell)
{
    // Compares with the captions that writeNumberList writes, so a change of caption changes both
    // what is written and what is accepted.
    for (const SlotMode mode : {SlotMode::Authorised, SlotMode::Blocked}) {
        if (sameWord(cell, modeCaption(mode)))
            return mode;
    }
    return std::nullopt;
}

[[nodiscard]] QString modeFault(const QString &cell)
{
    const QString choice = QStringLiteral("écrivez %1 ou %2.")
                               .arg(quotedCell(modeCaption(SlotMode::Authorised)),
                                    quotedCell(modeCaption(SlotMode::Blocked)));
    if (cell.isEmpty())
        return QStringLiteral("le mode manque ; ") + choice;
    // An empty result promises that modeOf finds a mode for this cell; planImport dereferences it
    // on the strength of that.
    if (!modeOf(cell))
        return QStringLiteral("mode %1 inconnu ; ").arg(quotedCell(cell)) + choice;
    return {};
}

[[nodiscard]] QString nameFault(const QString &name)
{
    if (name.contains(u'\t'))
        return QStringLiteral("le nom %1 contient une tabulation ; écrivez-le sur une seule "
                              "cellule, sans tabulation.")
            .arg(quotedCell(name));
    // Counts code points, not UTF-16 units: an emoji outside the basic plane is one character
    // here, where size() would say two.
    if (const qsizetype length = name.toUcs4().size(); length > NameLength)
        return QStringLiteral("le nom %1 a %2 caractères ; un nom en a %3 au plus.")
            .arg(quotedCell(name), QString::number(length), QString::number(NameLength));
    return {};
}

[[nodiscard]] QString headerFault(const QStringList &cells, QChar separator)
{
    const QString first = cells.isEmpty() ? QString() : unwrapFormula(cells.first());
    // A first line such as "Autres numéros;Bloqué" is already a row of the list, so the user is
    // told that the header is missing rather than that this line is an unknown header.
    const bool listRow =
        !first.isEmpty() && (readNumber(first).ok() || sameWord(first, othersCaption()));
    if (listRow)
        return QStringLiteral("l'en-tête %1 manque avant la liste.").arg(expectedHeader(separator));
    // The cells without their quotes: what the spreadsheet showed.
    return QStringLiteral("en-tête %1 inconnu ; la première ligne doit être %2.")
        .arg(quotedCell(cells.join(separator)), expectedHeader(separator));
}

// A file with no row at all: empty, or nothing but the padding of a spreadsheet.
[[nodiscard]] QString noRowFault(const QStringList &lines)
{
    // A file of bare separators or spaces looks empty in a spreadsheet and is called empty; one
    // with quotes shows something in a text editor, so its message names them.
    const bool quotes = std::any_of(lines.cbegin(), lines.cend(),
                                    [](const QString &line) { return line.contains(u'"'); });
    if (quotes)
        return linePrefix(1) +
               QStringLiteral("le fichier n'a aucune ligne, rien que des guillemets et des "
                              "séparateurs ; il y faut l'en-tête %1 puis une ligne par numéro.")
                   .arg(expectedHeader(CsvSeparator));
    return linePrefix(1) + QStringLiteral("le fichier est vide ; il y faut l'en-tête %1.")
                               .arg(expectedHeader(CsvSeparator));
}

// Each number may become its digits, its correction or its digits as written: no two
// numbers may meet either way. A correction or a written form that another row already
// holds or may become is not offered; in line order, the first one keeps it.
void keepApart(ImportPlan &plan)
{
    // Starts with the digits of all rows, later ones included, so that a correction cannot meet a
    // number further down. With rows 612345678 and 0612345678, a correction of the first to
    // 0612345678 is withdrawn.
    QSet<QString> taken;
    for (const PlannedNumber &number : std::as_const(plan.numbers))
        taken.insert(number.digits);
    for (PlannedNumber &number : plan.numbers) {
        if (number.isDoubtful() && taken.contains(number.correction)) {
            // An empty correction is what isDoubtful tests, so clearing it also ends the doubt;
            // the reason goes with it.
            number.correction.clear();
            number.reason.clear();
        }
        if (number.isRewritten() && taken.contains(number.asWritten))
            number.asWritten.clear();
        // Added after both tests, so a number's correction does not rule out its own written form.
        // Empty strings get in as well, without effect: each lookup above is made only for a text
        // that is not empty.
        taken.insert(number.correction);
        taken.insert(number.asWritten);
    }
}

void markDoubts(ImportPlan &plan, const NumberList &current)
{
    // Only the digits of the current list matter here; its modes and names play no part in a
    // doubt.
    QStringList known;
    for (const ListEntry &entry : current.entries)
        known << entry.digits;
    for (PlannedNumber &number : plan.numbers) {
        // As the export writes it, the number was text to any spreadsheet: nothing of it
        // was lost, and the program's own file reads back as it was written.
        if (number.written == groupedDigits(number.digits))
            continue;
        const NumberDoubt doubt = spreadsheetDoubt(number.digits, known);
        number.correction = doubt.correction;
        number.reason = doubt.reason;
    }
    // Needs every correction in place first. It runs even when no doubt was found, because the
    // written forms set by planImport must be kept apart too.
    keepApart(plan);
}

// Every fault once, in line order.
void addFault(ImportPlan &plan, int line, const QString &text)
{
    plan.faults.append({line, linePrefix(line) + text});
}

[[nodiscard]] ImportPlan failure(const ListFault &fault)
{
    ImportPlan plan;
    plan.faults.append(fault);
    return plan;
}

[[nodiscard]] ImportPlan fileFailure(const QString &text)
{
    return failure({0, text});
}

[[nodiscard]] QString cellAt(const QStringList &cells, qsizetype column)
{
    // The row may end before this column, as splitCells drops trailing empty cells: "0612345678;"
    // has no second cell, and its mode reads as empty, hence missing.
    return column >= 0 && column < cells.size() ? cells.at(column) : QString();
}

// A name is one cell of one line.
[[nodiscard]] QString writtenName(QString name)
{
    for (QChar &c : name) {
        // Covers the control characters below space, DEL and the range 0x80 to 0x9F. A line break
        // must go even though csvCell would quote it: planImport splits cells one line at a time
        // and would see two broken rows.
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
            c = u' ';
    }
    return name;
}

// What a path that is no regular file is, for the message that refuses it.
[[nodiscard]] QString notAFile(const QString &path, mode_t mode)
{
    // Tested apart because its message differs; the other kinds share one sentence and fill in
    // only the noun.
    if (S_ISDIR(mode))
        return QStringLiteral("%1 est un dossier, pas une liste de numéros.").arg(quotedPath(path));
    const QString what = S_ISFIFO(mode)                   ? QStringLiteral("un tube (FIFO)")
                         : S_ISCHR(mode) || S_ISBLK(mode) ? QStringLiteral("un périphérique")
                         : S_ISSOCK(mode)                 ? QStringLiteral("une socket")
                                                          : QStringLiteral("un fichier spécial");
    return QStringLiteral("%1 est %2, pas une liste de numéros ; choisissez un fichier.")
        .arg(quotedPath(path), what);
}

} // namespace

bool operator==(const ListEntry &a, const ListEntry &b)
{
    return a.digits == b.digits && a.mode == b.mode && a.name == b.name;
}

bool operator!=(const ListEntry &a, const ListEntry &b)
{
    return !(a == b);
}

bool operator==(const NumberList &a, const NumberList &b)
{
    // Entries are compared in order, so the same numbers in other slots make a different list.
    return a.entries == b.entries && a.allowOthers == b.allowOthers;
}

bool operator!=(const NumberList &a, const NumberList &b)
{
    return !(a == b);
}

bool ImportPlan::hasDoubts() const
{
    // Doubts that keepApart withdrew no longer count, so there may be nothing to ask the user even
    // when a correction was first found.
    return std::any_of(numbers.cbegin(), numbers.cend(),
                       [](const PlannedNumber &n) { return n.isDoubtful(); });
}

bool ImportPlan::hasRewrites() const
{
    return std::any_of(numbers.cbegin(), numbers.cend(),
                       [](const PlannedNumber &n) { return n.isRewritten(); });
}

QString ImportPlan::errorText() const
{
    QStringList lines;
    for (const ListFault &fault : faults) {
        if (lines.size() < ShownFaults)
            lines << fault.text;
    }
    // With 12 faults, ten are shown and 2 are hidden; with 11, the singular sentence is used.
    const qsizetype hidden = faults.size() - lines.size();
    if (hidden == 1)
        lines << QStringLiteral("Et 1 autre erreur.");
    else if (hidden > 1)
        lines << QStringLiteral("Et %1 autres erreurs.").arg(hidden);
    return lines.join(u'\n');
}

NumberList ImportPlan::list(bool corrected, bool keepWritten) const
{
    NumberList list;
    for (const PlannedNumber &number : numbers) {
        QString digits = number.digits;
        // The correction wins when a number has both and both are asked for. Whichever flags are
        // passed, keepApart has made sure that no two rows end with the same digits.
        if (corrected && number.isDoubtful())
            digits = number.correction;
        else if (keepWritten && number.isRewritten())
            digits = number.asWritten;
        list.entries.append({digits, number.mode, number.name});
    }
    list.allowOthers = allowOthers;
    return list;
}

QByteArray writeNumberList(const NumberList &list)
{
    // One name is enough to give every row the third cell, the others row included, so that all
    // rows have as many cells as the header.
    const bool names = std::any_of(list.entries.cbegin(), list.entries.cend(),
                                   [](const ListEntry &e) { return !e.name.isEmpty(); });
    const auto line = [&](const QString &number, SlotMode mode, const QString &name) {
        QStringList cells{number, modeCaption(mode)};
        // The name is the only free text of a row, so it alone may need quoting; the captions and
        // the grouped digits are joined as they are.
        if (names)
            cells << csvCell(writtenName(name), CsvSeparator);
        // CRLF is what spreadsheets write themselves.
        return row(cells, CsvSeparator) + QStringLiteral("\r\n");
    };
    // The mark makes spreadsheets on Windows read the accents as UTF-8.
    QString text = QChar(0xFEFF) + row({numberCaption(), modeColumnCaption()}, CsvSeparator);
    if (names)
        text += CsvSeparator + nameCaption();
    text += QStringLiteral("\r\n");
    for (const ListEntry &entry : list.entries)
        text += line(groupedDigits(entry.digits), entry.mode, entry.name);
    // Written even for an empty list, since planImport reports a file without this row as a fault.
    text += line(othersCaption(), list.allowOthers ? SlotMode::Authorised : SlotMode::Blocked, {});
    return text.toUtf8();
}

ImportPlan planImport(const QByteArray &bytes, const NumberList &current)
{
    // Checked before decoding, so an oversized file costs no parsing. readListFile reads at most
    // one byte more than the limit, which is what makes this test fire.
    if (bytes.size() > ListFileLimit)
        return fileFailure(QStringLiteral("Le fichier dépasse %1 Kio : ce n'est pas une liste "
                                          "de numéros.")
                               .arg(ListFileLimit / 1024));

    const DecodedText decoded = decodeText(bytes);
    if (decoded.fault)
        return failure(*decoded.fault);
    const QStringList &lines = decoded.lines;

    const auto headerAt = std::find_if_not(lines.cbegin(), lines.cend(), isBlankLine);
    if (headerAt == lines.cend())
        return failure({1, noRowFault(lines)});
    const int headerLine = int(headerAt - lines.cbegin()) + 1;
    // The header's separator holds for the whole file. In a file with ';' a comma inside a name
    // therefore stays part of the name.
    const QChar separator = separatorOf(*headerAt);
    const QStringList header = splitCells(*headerAt, separator);
    const Columns columns = columnsOf(header);
    if (!columns.ok())
        return failure({headerLine, linePrefix(headerLine) + headerFault(header, separator)});

    ImportPlan plan;
    // Maps digits to the line that first held them. Lines count from 1, so the 0 that value()
    // returns for an absent key means not seen yet.
    QHash<QString, int> numberLines;
    int othersLine = 0;
    int numberRows = 0;
    for (int line = headerLine + 1; line <= lines.size(); ++line) {
        const QStringList cells = splitCells(lines.at(line - 1), separator);
        // Rows of padding, such as ";;;", lose all their cells in splitCells and are passed over
        // without a fault.
        if (cells.isEmpty())
            continue;
        const QString written = unwrapFormula(cellAt(cells, columns.number));
        const QString modeCell = unwrapFormula(cellAt(cells, columns.mode));
        // A name is taken as it is, "=" and all.
        const QString name = cellAt(cells, columns.name);
        // Recognised before the number is read, as its caption would otherwise be reported as a
        // bad number.
        const bool othersRow = sameWord(written, othersCaption());
        const ReadNumber number = othersRow ? ReadNumber{} : readNumber(written);
        // A row's own checks give one fault at most: the repeated others row or the number first,
        // then the mode, then the name, and last the repeated number. Each later check runs only
        // while this is empty.
        QString fault;
        if (othersRow && othersLine != 0)
            fault = QStringLiteral("la ligne %1 figure déjà ligne %2.")
                        .arg(quotedCell(othersCaption()), QString::number(othersLine));
        else if (!othersRow)
            fault = number.fault;
        // A faulty others row is still there: its fault is the one to tell.
        if (othersRow && othersLine == 0)
            othersLine = line;
        if (fault.isEmpty())
            fault = modeFault(modeCell);
        if (fault.isEmpty() && !othersRow)
            fault = nameFault(name);

        if (fault.isEmpty()) {
            // Has a value here, because modeFault returned no fault for the same cell.
            const SlotMode mode = *modeOf(modeCell);
            if (othersRow) {
                // Digits are compared after reading, so a number in its +33 form and the same
                // number in national form count as a repeat. Only rows without a fault are
                // recorded, so a repeat of a faulty row is not called one.
                plan.allowOthers = mode == SlotMode::Authorised;
            } else if (const int first = numberLines.value(number.digits); first != 0) {
                fault = QStringLiteral("le numéro %1 figure déjà ligne %2.")
                            .arg(number.digits, QString::number(first));
            } else {
                numberLines.insert(number.digits, line);
                PlannedNumber planned;
                planned.line = line;
                planned.written = written;
                planned.digits = number.digits;
                planned.mode = mode;
                planned.asWritten = number.asWritten;
                planned.name = name;
                plan.numbers.append(planned);
            }
        }
        if (!fault.isEmpty())
            addFault(plan, line, fault);
        // Said once, at the first number too many, whatever follows.
        if (!othersRow && ++numberRows == SlotCount + 1)
            addFault(plan, line, QStringLiteral("seizième numéro ; la carte en garde 15 au plus."));
    }
    if (othersLine == 0)
        plan.faults.append(
            {0, QStringLiteral("Fin du fichier : la ligne %1 ou %2 manque.")
                    .arg(quotedCell(
                             row({othersCaption(), modeCaption(SlotMode::Authorised)}, separator)),
                         quotedCell(
                             row({othersCaption(), modeCaption(SlotMode::Blocked)}, separator)))});
    // A plan with faults is not imported, so its numbers need no corrections.
    if (plan.ok())
        markDoubts(plan, current);
    return plan;
}

NumberList listFromTable(const NumberTable &table, const SlotNames &names)
{
    NumberList list;
    // Slots count from 1 and names from 0. Empty slots are closed up: with slots 1 and 3 occupied
    // the list has two entries, and applying it again puts the second into slot 2. Anyone who
    // keeps names by slot has to move them likewise.
    for (int n = 1; n <= SlotCount; ++n) {
        const NumberSlot &slot = table.slot(n);
        if (!slot.occupied)
            continue;
        // A card may send a blank inside a number; the digits are kept in their order.
        const QString digits = digitsOf(slot.number);
        if (!digits.isEmpty())
            list.entries.append({digits, slot.mode, names[size_t(n - 1)]});
    }
    list.allowOthers = table.allowOthers();
    return list;
}

void applyList(NumberTable &table, const NumberList &list)
{
    const NumberText empty = emptyNumberText();
    for (int n = 1; n <= SlotCount; ++n) {
        // Entries beyond SlotCount are not reached and are dropped without a word; planImport
        // refuses such a file before it gets here.
        if (n <= list.entries.size()) {
            const ListEntry &entry = list.entries.at(n - 1);
            table.setNumber(n,
                            paddedNumber(entry.digits));
            table.setOccupied(n, true);
            table.setMode(n, entry.mode);
        } else {
            // Number, occupied flag and mode are all reset, so nothing of the slot's former number
            // shows through.
            table.setNumber(n, empty);
            table.setOccupied(n, false);
            table.setMode(n, SlotMode::Authorised);
        }
    }
    // A change of the check box marks the table edited by itself: one edit either way.
    if (table.allowOthers() != list.allowOthers)
        table.setAllowOthers(list.allowOthers);
    else
        table.markEdited();
}

void applyImport(NumberTable &table, const ImportPlan &plan, bool corrected, bool keepWritten)
{
    // Release builds usually leave this check out, so the caller must test ok() itself. A plan
    // with faults holds only the rows that passed, and applying it would empty the remaining
    // slots.
    Q_ASSERT(plan.ok());
    applyList(table, plan.list(corrected, keepWritten));
}

ListFileResult exportListFile(const QString &path, const NumberTable &table, const SlotNames &names)
{
    // Asked first to give a clearer message: opening a directory would fail below with a text
    // about a missing or protected folder.
    if (QFileInfo(path).isDir())
        return {QStringLiteral("%1 est un dossier ; choisissez un nom de fichier.")
                    .arg(quotedPath(path))};
    // Bytes go to a temporary file, and the one at path is replaced only by commit(). Every return
    // before that leaves the old file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {QStringLiteral("Le fichier %1 ne peut pas être créé : dossier absent ou protégé "
                               "en écriture.")
                    .arg(quotedPath(path))};
    const QByteArray bytes = writeNumberList(listFromTable(table, names));
    // commit() alone renames a file left empty when the buffered bytes fail to go out at
    // close (Qt 6.4): the flush is checked first, and the destructor drops the temporary.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
        return {QStringLiteral("L'écriture de %1 a échoué (disque plein ou protégé ?) ; un "
                               "fichier qui s'y trouvait reste intact.")
                    .arg(quotedPath(path))};
    return {};
}

ImportPlan readListFile(const QString &path, const NumberTable &table)
{
    const QString unreadable =
        QStringLiteral("Le fichier %1 ne peut pas être lu.").arg(quotedPath(path));
    // Told at once by what the path is; then opened without waiting, in case it changed in
    // between (a pipe with no writer would hold the open, then the read), and checked
    // again on what was opened.
    struct stat status {
    };
    const QByteArray native = QFile::encodeName(path);
    // A failure of stat is left for open to report, with its errno. Links are followed, so a link
    // to a regular file is accepted.
    if (::stat(native.constData(), &status) == 0 && !S_ISREG(status.st_mode))
        return fileFailure(notAFile(path, status.st_mode));
    // Besides not waiting, the open must not make a terminal the program's controlling one, nor
    // leave the descriptor open in a program started by exec.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means that a part of the path before the last is a file, so nothing can exist
        // under it. errno is read before any other call can change it.
        if (errno == ENOENT || errno == ENOTDIR)
            return fileFailure(QStringLiteral("Le fichier %1 n'existe pas.").arg(quotedPath(path)));
        return fileFailure(unreadable);
    }
    QFile file;
    // Once open succeeds the QFile owns the descriptor and closes it on every later return. Before
    // that it belongs to this function, so the branch below closes it by hand.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const bool regular = S_ISREG(status.st_mode);
        ::close(fd);
        return fileFailure(regular ? unreadable : notAFile(path, status.st_mode));
    }
    // One byte past the limit is enough to refuse a larger file.
    const QByteArray bytes = file.read(ListFileLimit + 1);
    // A read that fails midway may still return some bytes; planning from them would blame the
    // user's rows for a fault of the disk.
    if (file.error() != QFileDevice::NoError)
        return fileFailure(unreadable);
    // The names are left out because the current list serves only to find doubtful digits.
    return planImport(bytes, listFromTable(table));
}

} // namespace bloqueur
