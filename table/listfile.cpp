#include "listfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>

namespace bloqueur {

namespace {

constexpr int ShownFaults = 10;
constexpr int QuotedLimit = 30;
constexpr QChar Separator = u';';
constexpr QChar Tab = u'\t';
constexpr QChar NoBreakSpace = QChar(0x00A0);
constexpr QByteArrayView Utf8Bom = "\xEF\xBB\xBF";
constexpr QByteArrayView Utf16LeBom = "\xFF\xFE";
constexpr QByteArrayView Utf16BeBom = "\xFE\xFF";

// 0x80..0x9F of Windows-1252; the five unassigned bytes keep their C1 control, which the
// reader then refuses as not text. The other bytes are Latin-1's.
constexpr std::array<char16_t, 32> Windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString numberCaption()
{
    return QStringLiteral("Numéro");
}

QString modeColumnCaption()
{
    return QStringLiteral("Mode");
}

QString othersCaption()
{
    return QStringLiteral("Autres numéros");
}

QString lostZero()
{
    return QStringLiteral("le 0 initial a sans doute été perdu par le tableur");
}

QString lostZeros()
{
    return QStringLiteral("les 0 initiaux ont sans doute été perdus par le tableur");
}

[[nodiscard]] bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

[[nodiscard]] bool allDigits(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), isAsciiDigit);
}

// Case and accents free: "AUTORISE" is "Autorisé", also when the accent came decomposed.
[[nodiscard]] QString folded(const QString &word)
{
    QString bare;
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

// Guillemets that stay on the line of their text; a tab, invisible in a message box, named.
[[nodiscard]] QString guillemets(QString text)
{
    text.replace(Tab, QStringLiteral(" (tabulation) "));
    return QStringLiteral("«") + NoBreakSpace + text + NoBreakSpace + QStringLiteral("»");
}

// What the user wrote, short enough for a message box.
[[nodiscard]] QString quoted(const QString &text)
{
    return guillemets(text.size() > QuotedLimit ? text.left(QuotedLimit) + QChar(0x2026) : text);
}

[[nodiscard]] QString quotedPath(const QString &path)
{
    return guillemets(QDir::toNativeSeparators(path));
}

[[nodiscard]] QString row(const QString &first, const QString &second, QChar separator)
{
    return first + separator + second;
}

[[nodiscard]] QString notText(int line, bool utf8)
{
    return QStringLiteral("Ligne %1 : ce n'est pas du texte%2 ; enregistrez le fichier au "
                          "format %3.")
        .arg(QString::number(line), utf8 ? QStringLiteral(" UTF-8") : QString(),
             quoted(QStringLiteral("CSV UTF-8")));
}

[[nodiscard]] bool isControl(QChar c)
{
    return (c.unicode() < 0x20 && c != Tab) || (c.unicode() >= 0x7F && c.unicode() < 0xA0);
}

[[nodiscard]] QString fromWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        text[i] = byte >= 0x80 && byte < 0xA0 ? QChar(Windows1252High[byte - 0x80]) : QChar(byte);
    }
    return text;
}

// Cut at CRLF, LF or a lone CR (older Mac spreadsheets).
template <typename Text, typename Piece> [[nodiscard]] QList<Piece> splitLines(const Text &text)
{
    QList<Piece> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text.at(i) != '\n' && text.at(i) != '\r')
            continue;
        lines << Piece(text.mid(start, i - start));
        if (i + 1 < text.size() && text.at(i) == '\r' && text.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    return lines;
}

[[nodiscard]] QStringList textLines(const QString &text)
{
    return splitLines<QString, QString>(text);
}

constexpr auto Strict =
    QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless;

// The lines of the file, or the first line that is not text.
[[nodiscard]] std::optional<ListFault> decodeLines(QByteArrayView bytes, QStringList &lines)
{
    if (bytes.startsWith(Utf16LeBom) || bytes.startsWith(Utf16BeBom)) {
        const QByteArrayView body = bytes.sliced(Utf16LeBom.size());
        QStringDecoder decoder(bytes.startsWith(Utf16LeBom) ? QStringConverter::Utf16LE
                                                            : QStringConverter::Utf16BE,
                               Strict);
        const QString text = decoder.decode(body);
        lines = textLines(text);
        // Qt lets a half surrogate pair through: the first one, or a byte left over at the
        // end, is where the text stops.
        qsizetype bad = body.size() % 2 != 0 ? text.size() : -1;
        for (qsizetype i = 0; i < text.size() && bad < 0; ++i) {
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() &&
                text.at(i + 1).isLowSurrogate())
                ++i;
            else if (text.at(i).isSurrogate())
                bad = i;
        }
        if (bad >= 0) {
            const int line = int(textLines(text.left(bad)).size());
            return ListFault{line, notText(line, false)};
        }
    } else if (bytes.startsWith(Utf8Bom)) {
        // A file that says it is UTF-8 is read as nothing else; each line alone, so that a
        // fault names its line (no line end byte occurs inside a UTF-8 sequence).
        const QByteArray body = bytes.sliced(Utf8Bom.size()).toByteArray();
        for (const QByteArray &part : splitLines<QByteArray, QByteArray>(body)) {
            QStringDecoder decoder(QStringConverter::Utf8, Strict);
            lines << decoder.decode(part);
            if (decoder.hasError())
                return ListFault{int(lines.size()), notText(int(lines.size()), true)};
        }
    } else {
        QStringDecoder decoder(QStringConverter::Utf8, Strict);
        const QString text = decoder.decode(bytes);
        // Not UTF-8: what Windows spreadsheets write by default.
        lines = textLines(decoder.hasError() ? fromWindows1252(bytes) : text);
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (std::any_of(lines.at(i).cbegin(), lines.at(i).cend(), isControl))
            return ListFault{int(i + 1), notText(int(i + 1), false)};
    }
    return std::nullopt;
}

[[nodiscard]] bool isBlank(const QString &line)
{
    return std::all_of(line.cbegin(), line.cend(),
                       [](QChar c) { return c.isSpace() || c == u';' || c == u',' || c == u'"'; });
}

// ="0123" is how spreadsheets keep a number as text: its text is what is inside.
[[nodiscard]] QString unwrapFormula(const QString &cell)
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

// CSV as spreadsheets write it: a cell that starts with a quote runs to its closing quote
// and may hold the separator, "" inside being one quote; elsewhere a quote is a character.
// Trailing empty cells are dropped: spreadsheets pad rows.
[[nodiscard]] QStringList splitCells(const QString &line, QChar separator)
{
    QStringList cells;
    QString cell;
    bool inQuotes = false;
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
            cells << unwrapFormula(cell.trimmed());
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
    cells << unwrapFormula(cell.trimmed());
    while (!cells.isEmpty() && cells.last().isEmpty())
        cells.removeLast();
    return cells;
}

// The header's first separator outside quotes holds for the whole file.
[[nodiscard]] QChar separatorOf(const QString &header)
{
    bool inQuotes = false;
    for (const QChar c : header) {
        if (c == u'"')
            inQuotes = !inQuotes;
        else if (!inQuotes && (c == u';' || c == u',' || c == Tab))
            return c;
    }
    return Separator;
}

[[nodiscard]] bool isDash(QChar c)
{
    return c == u'-' || (c.unicode() >= 0x2010 && c.unicode() <= 0x2015) || c.unicode() == 0x2212;
}

// The digits as caller ID shows them: grouping marks out, +33 and 0033 in national form,
// any other country code after 00. May still be no number at all.
[[nodiscard]] QString normalisedNumber(const QString &written)
{
    QString number;
    for (const QChar c : written) {
        if (!c.isSpace() && !isDash(c) && c != u'.' && c != u'/' && c != u'(' && c != u')')
            number += c;
    }
    for (const QString &france : {QStringLiteral("+33"), QStringLiteral("0033")}) {
        const QString rest = number.mid(france.size());
        if (number.startsWith(france) && rest.size() == 9 && allDigits(rest))
            return u'0' + rest;
    }
    if (number.startsWith(u'+'))
        return QStringLiteral("00") + number.mid(1);
    return number;
}

[[nodiscard]] QString numberFault(const QString &written, const QString &digits)
{
    if (digits.isEmpty())
        return QStringLiteral("le numéro manque.");
    if (!allDigits(digits))
        return QStringLiteral("%1 n'est pas un numéro (rien que des chiffres, 14 au plus).")
            .arg(quoted(written));
    if (digits.size() > NumberLength)
        return QStringLiteral("%1 a %2 chiffres ; un numéro en a 14 au plus.")
            .arg(quoted(written), QString::number(digits.size()));
    return {};
}

[[nodiscard]] std::optional<SlotMode> modeOf(const QString &cell)
{
    for (const SlotMode mode : {SlotMode::Authorised, SlotMode::Blocked}) {
        if (sameWord(cell, modeCaption(mode)))
            return mode;
    }
    return std::nullopt;
}

[[nodiscard]] QString modeFault(const QStringList &cells)
{
    const QString choice =
        QStringLiteral("écrivez %1 ou %2.")
            .arg(quoted(modeCaption(SlotMode::Authorised)), quoted(modeCaption(SlotMode::Blocked)));
    if (cells.size() < 2 || cells.at(1).isEmpty())
        return QStringLiteral("le mode manque ; ") + choice;
    if (!modeOf(cells.at(1)))
        return QStringLiteral("mode %1 inconnu ; ").arg(quoted(cells.at(1))) + choice;
    return {};
}

[[nodiscard]] QString headerFault(const QStringList &cells, QChar separator)
{
    const QString expected = quoted(row(numberCaption(), modeColumnCaption(), separator));
    const bool listRow =
        !cells.isEmpty() && ((!cells.first().isEmpty() && allDigits(cells.first())) ||
                             sameWord(cells.first(), othersCaption()));
    if (listRow)
        return QStringLiteral("l'en-tête %1 manque avant la liste.").arg(expected);
    // The cells without their quotes: what the spreadsheet showed.
    return QStringLiteral("en-tête %1 inconnu ; la première ligne doit être %2.")
        .arg(quoted(cells.join(separator)), expected);
}

[[nodiscard]] bool isHeader(const QStringList &cells)
{
    return cells.size() >= 2 && sameWord(cells.at(0), numberCaption()) &&
           sameWord(cells.at(1), modeColumnCaption());
}

// Spreadsheets read 0612345679 as a quantity and save 612345679: a national number of ten
// digits left with nine, or a number of the table left without its leading zeros. A number
// that the table holds as it is raises no doubt.
void markDoubts(ImportPlan &plan, const NumberList &current)
{
    QHash<QString, int> inFile;
    for (const PlannedNumber &number : std::as_const(plan.numbers))
        inFile.insert(number.digits, number.line);
    for (PlannedNumber &number : plan.numbers) {
        const bool known =
            std::any_of(current.entries.cbegin(), current.entries.cend(),
                        [&](const ListEntry &e) { return e.digits == number.digits; });
        if (number.digits.startsWith(u'0') || known)
            continue;
        for (const ListEntry &entry : current.entries) {
            const qsizetype zeros = entry.digits.size() - number.digits.size();
            if (zeros > 0 && entry.digits.endsWith(number.digits) &&
                entry.digits.left(zeros) == QString(zeros, u'0')) {
                number.correction = entry.digits;
                number.reason = zeros == 1 ? lostZero() : lostZeros();
                break;
            }
        }
        if (!number.isDoubtful() && number.digits.size() == 9) {
            number.correction = u'0' + number.digits;
            number.reason = lostZero();
        }
        // Both forms in the file: the user wrote them so.
        if (inFile.contains(number.correction)) {
            number.correction.clear();
            number.reason.clear();
        }
    }
}

// Every fault once, in line order.
void addFault(ImportPlan &plan, int line, const QString &text)
{
    plan.faults.append({line, QStringLiteral("Ligne %1 : ").arg(line) + text});
}

[[nodiscard]] ImportPlan failure(const ListFault &fault)
{
    ImportPlan plan;
    plan.faults.append(fault);
    return plan;
}

} // namespace

bool operator==(const ListEntry &a, const ListEntry &b)
{
    return a.digits == b.digits && a.mode == b.mode;
}

bool operator!=(const ListEntry &a, const ListEntry &b)
{
    return !(a == b);
}

bool operator==(const NumberList &a, const NumberList &b)
{
    return a.entries == b.entries && a.allowOthers == b.allowOthers;
}

bool operator!=(const NumberList &a, const NumberList &b)
{
    return !(a == b);
}

bool ImportPlan::hasDoubts() const
{
    return std::any_of(numbers.cbegin(), numbers.cend(),
                       [](const PlannedNumber &n) { return n.isDoubtful(); });
}

QString ImportPlan::errorText() const
{
    QStringList lines;
    for (const ListFault &fault : faults) {
        if (lines.size() < ShownFaults)
            lines << fault.text;
    }
    const qsizetype hidden = faults.size() - lines.size();
    if (hidden == 1)
        lines << QStringLiteral("Et 1 autre erreur.");
    else if (hidden > 1)
        lines << QStringLiteral("Et %1 autres erreurs.").arg(hidden);
    return lines.join(u'\n');
}

NumberList ImportPlan::list(bool corrected) const
{
    NumberList list;
    for (const PlannedNumber &number : numbers)
        list.entries.append(
            {corrected && number.isDoubtful() ? number.correction : number.digits, number.mode});
    list.allowOthers = allowOthers;
    return list;
}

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

QByteArray writeNumberList(const NumberList &list)
{
    // The mark makes spreadsheets on Windows read the accents as UTF-8; CRLF is what they
    // write themselves.
    const QString end = QStringLiteral("\r\n");
    QString text = QChar(0xFEFF) + row(numberCaption(), modeColumnCaption(), Separator) + end;
    for (const ListEntry &entry : list.entries)
        text += row(groupedDigits(entry.digits), modeCaption(entry.mode), Separator) + end;
    const SlotMode others = list.allowOthers ? SlotMode::Authorised : SlotMode::Blocked;
    text += row(othersCaption(), modeCaption(others), Separator) + end;
    return text.toUtf8();
}

ImportPlan planImport(const QByteArray &bytes, const NumberList &current)
{
    if (bytes.size() > ListFileLimit)
        return failure({0, QStringLiteral("Le fichier dépasse %1 Kio : ce n'est pas une liste "
                                          "de numéros.")
                               .arg(ListFileLimit / 1024)});

    QStringList lines;
    if (const std::optional<ListFault> fault = decodeLines(bytes, lines))
        return failure(*fault);

    const auto headerAt = std::find_if_not(lines.cbegin(), lines.cend(), isBlank);
    if (headerAt == lines.cend())
        return failure({1, QStringLiteral("Ligne 1 : le fichier est vide ; il y faut "
                                          "l'en-tête %1.")
                               .arg(quoted(row(numberCaption(), modeColumnCaption(), Separator)))});
    const int headerLine = int(headerAt - lines.cbegin()) + 1;
    const QChar separator = separatorOf(*headerAt);
    const QStringList header = splitCells(*headerAt, separator);
    if (!isHeader(header))
        return failure({headerLine, QStringLiteral("Ligne %1 : ").arg(headerLine) +
                                        headerFault(header, separator)});

    ImportPlan plan;
    QHash<QString, int> numberLines;
    int othersLine = 0;
    int numberRows = 0;
    for (int line = headerLine + 1; line <= lines.size(); ++line) {
        const QStringList cells = splitCells(lines.at(line - 1), separator);
        if (cells.isEmpty())
            continue;
        const bool othersRow = sameWord(cells.first(), othersCaption());
        const QString digits = othersRow ? QString() : normalisedNumber(cells.first());
        QString fault;
        if (othersRow && othersLine != 0)
            fault = QStringLiteral("la ligne %1 figure déjà ligne %2.")
                        .arg(quoted(othersCaption()), QString::number(othersLine));
        else if (!othersRow)
            fault = numberFault(cells.first(), digits);
        // A faulty others row is still there: its fault is the one to tell.
        if (othersRow && othersLine == 0)
            othersLine = line;
        if (fault.isEmpty())
            fault = modeFault(cells);

        if (fault.isEmpty()) {
            const SlotMode mode = *modeOf(cells.at(1));
            if (othersRow) {
                plan.allowOthers = mode == SlotMode::Authorised;
            } else if (const int first = numberLines.value(digits); first != 0) {
                fault = QStringLiteral("le numéro %1 figure déjà ligne %2.")
                            .arg(digits, QString::number(first));
            } else {
                numberLines.insert(digits, line);
                plan.numbers.append({line, cells.first(), digits, mode, {}, {}});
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
                    .arg(quoted(row(othersCaption(), modeCaption(SlotMode::Authorised), separator)),
                         quoted(row(othersCaption(), modeCaption(SlotMode::Blocked), separator)))});
    if (plan.ok())
        markDoubts(plan, current);
    return plan;
}

NumberList listFromTable(const NumberTable &table)
{
    NumberList list;
    for (int n = 1; n <= SlotCount; ++n) {
        const NumberSlot &slot = table.slot(n);
        if (!slot.occupied)
            continue;
        // A card may send a blank inside a number; the digits are kept in their order.
        QString digits;
        for (const QChar c : slot.number) {
            if (isAsciiDigit(c))
                digits += c;
        }
        if (!digits.isEmpty())
            list.entries.append({digits, slot.mode});
    }
    list.allowOthers = table.allowOthers();
    return list;
}

void applyList(NumberTable &table, const NumberList &list)
{
    const NumberText empty = emptyNumberText();
    for (int n = 1; n <= SlotCount; ++n) {
        if (n <= list.entries.size()) {
            const ListEntry &entry = list.entries.at(n - 1);
            table.setNumber(n, entry.digits.leftJustified(NumberLength, u'-', true));
            table.setOccupied(n, true);
            table.setMode(n, entry.mode);
        } else {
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

void applyImport(NumberTable &table, const ImportPlan &plan, bool corrected)
{
    Q_ASSERT(plan.ok());
    applyList(table, plan.list(corrected));
}

ListFileResult exportListFile(const QString &path, const NumberTable &table)
{
    if (QFileInfo(path).isDir())
        return {QStringLiteral("%1 est un dossier ; choisissez un nom de fichier.")
                    .arg(quotedPath(path))};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {QStringLiteral("Le fichier %1 ne peut pas être créé : dossier absent ou protégé "
                               "en écriture.")
                    .arg(quotedPath(path))};
    const QByteArray bytes = writeNumberList(listFromTable(table));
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
    const QFileInfo info(path);
    if (info.isDir())
        return failure(
            {0,
             QStringLiteral("%1 est un dossier, pas une liste de numéros.").arg(quotedPath(path))});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!info.exists())
            return failure(
                {0, QStringLiteral("Le fichier %1 n'existe pas.").arg(quotedPath(path))});
        return failure(
            {0, QStringLiteral("Le fichier %1 ne peut pas être lu.").arg(quotedPath(path))});
    }
    // One byte past the limit is enough to refuse a larger file.
    const QByteArray bytes = file.read(ListFileLimit + 1);
    if (file.error() != QFileDevice::NoError)
        return failure(
            {0, QStringLiteral("Le fichier %1 ne peut pas être lu.").arg(quotedPath(path))});
    return planImport(bytes, listFromTable(table));
}

} // namespace bloqueur
