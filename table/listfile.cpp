#include "listfile.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace bloqueur {

namespace {

constexpr int ShownFaults = 10;
constexpr int QuotedLimit = 30;
constexpr QChar Separator = u';';
constexpr QByteArrayView Bom = "\xEF\xBB\xBF";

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

QString headerText()
{
    return numberCaption() + Separator + modeColumnCaption();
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

// What the user wrote, short enough for a message box.
[[nodiscard]] QString quoted(const QString &text)
{
    const QString shown = text.size() > QuotedLimit ? text.left(QuotedLimit) + QChar(0x2026) : text;
    return QStringLiteral("« %1 »").arg(shown);
}

[[nodiscard]] QString quotedPath(const QString &path)
{
    return QStringLiteral("« %1 »").arg(QDir::toNativeSeparators(path));
}

// Every fault once, in line order; past ten, only how many more.
class Faults
{
public:
    void add(int line, const QString &text) { add(QStringLiteral("Ligne %1 : ").arg(line) + text); }
    void add(const QString &text)
    {
        if (m_shown.size() < ShownFaults)
            m_shown << text;
        else
            ++m_hidden;
    }
    [[nodiscard]] bool any() const { return !m_shown.isEmpty(); }
    [[nodiscard]] QString text() const
    {
        QStringList lines = m_shown;
        if (m_hidden == 1)
            lines << QStringLiteral("Et 1 autre erreur.");
        else if (m_hidden > 1)
            lines << QStringLiteral("Et %1 autres erreurs.").arg(m_hidden);
        return lines.join(u'\n');
    }

private:
    QStringList m_shown;
    int m_hidden = 0;
};

[[nodiscard]] ListReadResult failure(const QString &error)
{
    ListReadResult result;
    result.error = error;
    return result;
}

[[nodiscard]] QString notUtf8(int line)
{
    return QStringLiteral("Ligne %1 : ce n'est pas du texte UTF-8 ; enregistrez le fichier au "
                          "format « CSV UTF-8 ».")
        .arg(line);
}

// Cuts at CRLF, LF or a lone CR (older Mac spreadsheets) before decoding: none of these
// bytes occurs inside a UTF-8 sequence. Gives the first line that is not text, if any.
[[nodiscard]] std::optional<int> decodeLines(QByteArrayView bytes, QStringList &lines)
{
    if (bytes.startsWith(Bom))
        bytes = bytes.sliced(Bom.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes.at(i) != '\n' && bytes.at(i) != '\r')
            continue;
        // A fresh decoder for each line: a stateful one would drop a mark at a line's start.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                           QStringConverter::Flag::Stateless);
        const QString line = decoder.decode(bytes.sliced(start, i - start));
        const bool control = std::any_of(line.cbegin(), line.cend(), [](QChar c) {
            return (c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F;
        });
        if (decoder.hasError() || control)
            return int(lines.size()) + 1;
        lines << line;
        if (i + 1 < bytes.size() && bytes.at(i) == '\r' && bytes.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    return std::nullopt;
}

[[nodiscard]] bool isBlank(const QString &line)
{
    return std::all_of(line.cbegin(), line.cend(),
                       [](QChar c) { return c.isSpace() || c == u';' || c == u',' || c == u'"'; });
}

// Plain CSV quoting as spreadsheets write it: a quoted cell may hold the separator, and ""
// inside quotes is one quote. Trailing empty cells are dropped: spreadsheets pad rows.
[[nodiscard]] QStringList splitCells(const QString &line, QChar separator)
{
    QStringList cells;
    QString cell;
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'"') {
            if (inQuotes && i + 1 < line.size() && line.at(i + 1) == u'"') {
                cell += c;
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
        } else if (c == separator && !inQuotes) {
            cells << cell.trimmed();
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells << cell.trimmed();
    while (!cells.isEmpty() && cells.last().isEmpty())
        cells.removeLast();
    return cells;
}

[[nodiscard]] QChar separatorOf(const QString &header)
{
    for (const QChar c : header) {
        if (c == u';' || c == u',')
            return c;
    }
    return Separator;
}

[[nodiscard]] QString numberFault(const QString &cell)
{
    if (cell.isEmpty())
        return QStringLiteral("le numéro manque.");
    if (!allDigits(cell))
        return QStringLiteral("%1 n'est pas un numéro (rien que des chiffres, 14 au plus).")
            .arg(quoted(cell));
    if (cell.size() > NumberLength)
        return QStringLiteral("%1 a %2 chiffres ; un numéro en a 14 au plus.")
            .arg(quoted(cell), QString::number(cell.size()));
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
    const QString choice = QStringLiteral("écrivez « Autorisé » ou « Bloqué ».");
    if (cells.size() < 2 || cells.at(1).isEmpty())
        return QStringLiteral("le mode manque ; ") + choice;
    if (!modeOf(cells.at(1)))
        return QStringLiteral("mode %1 inconnu ; ").arg(quoted(cells.at(1))) + choice;
    return {};
}

[[nodiscard]] QString headerFault(const QString &line, const QStringList &cells)
{
    const bool listRow =
        !cells.isEmpty() && ((!cells.first().isEmpty() && allDigits(cells.first())) ||
                             sameWord(cells.first(), othersCaption()));
    if (listRow)
        return QStringLiteral("l'en-tête %1 manque avant la liste.").arg(quoted(headerText()));
    return QStringLiteral("en-tête %1 inconnu ; la première ligne doit être %2.")
        .arg(quoted(line.trimmed()), quoted(headerText()));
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

QByteArray writeNumberList(const NumberList &list)
{
    // The mark makes spreadsheets on Windows read the accents as UTF-8; CRLF is what they
    // write themselves.
    const QString end = QStringLiteral("\r\n");
    QString text = QChar(0xFEFF) + headerText() + end;
    for (const ListEntry &entry : list.entries)
        text += entry.digits + Separator + modeCaption(entry.mode) + end;
    const SlotMode others = list.allowOthers ? SlotMode::Authorised : SlotMode::Blocked;
    text += othersCaption() + Separator + modeCaption(others) + end;
    return text.toUtf8();
}

ListReadResult readNumberList(const QByteArray &bytes)
{
    if (bytes.size() > ListFileLimit)
        return failure(QStringLiteral("Le fichier dépasse %1 Kio : ce n'est pas une liste de "
                                      "numéros.")
                           .arg(ListFileLimit / 1024));

    QStringList lines;
    if (const std::optional<int> bad = decodeLines(bytes, lines))
        return failure(notUtf8(*bad));

    const auto headerAt = std::find_if_not(lines.cbegin(), lines.cend(), isBlank);
    if (headerAt == lines.cend())
        return failure(QStringLiteral("Ligne 1 : le fichier est vide ; il y faut l'en-tête %1.")
                           .arg(quoted(headerText())));
    const int headerLine = int(headerAt - lines.cbegin()) + 1;
    const QChar separator = separatorOf(*headerAt);
    const QStringList header = splitCells(*headerAt, separator);
    if (header.size() != 2 || !sameWord(header.at(0), numberCaption()) ||
        !sameWord(header.at(1), modeColumnCaption())) {
        return failure(QStringLiteral("Ligne %1 : ").arg(headerLine) +
                       headerFault(*headerAt, header));
    }

    ListReadResult result;
    Faults faults;
    QHash<QString, int> numberLines;
    int othersLine = 0;
    int numberRows = 0;
    for (int line = headerLine + 1; line <= lines.size(); ++line) {
        const QStringList cells = splitCells(lines.at(line - 1), separator);
        if (cells.isEmpty())
            continue;
        const bool othersRow = sameWord(cells.first(), othersCaption());
        QString fault;
        if (cells.size() > 2)
            fault = QStringLiteral("%1 colonnes au lieu de 2 (le numéro et le mode).")
                        .arg(cells.size());
        else if (othersRow && othersLine != 0)
            fault = QStringLiteral("la ligne %1 figure déjà ligne %2.")
                        .arg(quoted(othersCaption()), QString::number(othersLine));
        else if (!othersRow)
            fault = numberFault(cells.first());
        // A faulty others row is still there: its fault is the one to tell.
        if (othersRow && othersLine == 0)
            othersLine = line;
        if (fault.isEmpty())
            fault = modeFault(cells);

        if (fault.isEmpty()) {
            const SlotMode mode = *modeOf(cells.at(1));
            if (othersRow) {
                result.list.allowOthers = mode == SlotMode::Authorised;
            } else if (const int first = numberLines.value(cells.first()); first != 0) {
                fault = QStringLiteral("le numéro %1 figure déjà ligne %2.")
                            .arg(cells.first(), QString::number(first));
            } else {
                numberLines.insert(cells.first(), line);
                result.list.entries.append({cells.first(), mode});
            }
        }
        if (!fault.isEmpty())
            faults.add(line, fault);
        // Said once, at the first number too many, whatever follows.
        if (!othersRow && ++numberRows == SlotCount + 1)
            faults.add(line, QStringLiteral("seizième numéro ; la carte en garde 15 au plus."));
    }
    if (othersLine == 0)
        faults.add(QStringLiteral("Fin du fichier : la ligne %1 ou %2 manque.")
                       .arg(quoted(othersCaption() + Separator + modeCaption(SlotMode::Authorised)),
                            quoted(othersCaption() + Separator + modeCaption(SlotMode::Blocked))));
    if (faults.any())
        return failure(faults.text());
    return result;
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

ListFileResult importListFile(const QString &path, NumberTable &table)
{
    const QFileInfo info(path);
    if (info.isDir())
        return {
            QStringLiteral("%1 est un dossier, pas une liste de numéros.").arg(quotedPath(path))};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!info.exists())
            return {QStringLiteral("Le fichier %1 n'existe pas.").arg(quotedPath(path))};
        return {QStringLiteral("Le fichier %1 ne peut pas être lu.").arg(quotedPath(path))};
    }
    // One byte past the limit is enough to refuse a larger file.
    const QByteArray bytes = file.read(ListFileLimit + 1);
    if (file.error() != QFileDevice::NoError)
        return {QStringLiteral("Le fichier %1 ne peut pas être lu.").arg(quotedPath(path))};

    const ListReadResult read = readNumberList(bytes);
    if (!read.ok())
        return {read.error};
    applyList(table, read.list);
    return {};
}

} // namespace bloqueur
