/*
 * Keeps a map from a number's digits to a name, in memory and in a small text file. Construction
 * and reload() go through readFile() and parse() to fill m_names; setName() takes a lock, reads
 * the file again, applies its one change and writes the result through toFile() and writeFile(). A
 * file that cannot be read is renamed by keepAside() before anything is written in its place.
 * Failures are queued in m_problems until takeProblems() hands them over, and
 * texts::nameBookProblem() words them for the user.
 */
#include "namebook.h"

#include "guillemets.h"
#include "numbertext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <utility>

namespace bloqueur {

namespace {

// Another run holds the file for a read and a write of a few kilobytes: milliseconds. Past
// this the write goes ahead unlocked; the rename still replaces the file in one step.
constexpr int LockWaitMs = 2000;

// readCell() and toFile() share these two, so that what is written can be read back.
const QChar Quote(u'"');
const QChar Separator(u';');

// The first cell must stay one that isHeader() accepts; otherwise parse() would take this line for
// a bad number and refuse the whole file.
QString header()
{
    return QStringLiteral("Numéro;Nom");
}

// One cell from pos: quoted as spreadsheets quote, or plain up to the separator (the last
// cell: up to the end of the line). pos ends past the separator. An error names what is
// wrong.
bool readCell(const QString &line, qsizetype &pos, bool last, QString &cell, QString &error)
{
    cell.clear();
    // Blanks are skipped only to look for an opening quote; a plain cell is read again from pos
    // and keeps them.
    qsizetype i = pos;
    while (i < line.size() && line.at(i) == QLatin1Char(' '))
        ++i;
    if (i < line.size() && line.at(i) == Quote) {
        ++i;
        for (;;) {
            if (i >= line.size()) {
                error = QStringLiteral("un guillemet n'est pas refermé");
                return false;
            }
            const QChar c = line.at(i++);
            if (c != Quote) {
                // i already points past c here, so the test looks at the next character. A doubled
                // quote stands for one and the cell goes on; a single one closes it: "Le ""chef"""
                // gives Le "chef".
                cell += c;
            } else if (i < line.size() && line.at(i) == Quote) {
                cell += Quote;
                ++i;
            } else {
                break;
            }
        }
        while (i < line.size() && line.at(i) == QLatin1Char(' '))
            ++i;
        // Only a number cell can fail here: its closing quote ends the line, so no separator and
        // no name follow.
        if (i == line.size() && !last) {
            error = QStringLiteral("le nom manque après le numéro");
            return false;
        }
        // After the closing quote and any blanks, the last cell must be at the end of the line and
        // the number cell at a separator.
        if (i < line.size() && (last || line.at(i) != Separator)) {
            error = QStringLiteral("du texte suit un guillemet fermant");
            return false;
        }
        pos = i + 1;
        return true;
    }
    if (last) {
        // A name a person wrote without quotes, ';' included.
        cell = line.mid(pos);
        pos = line.size();
        return true;
    }
    // The first separator ends the number, and later ones belong to the name:
    // 0612345678;Mamie;soir gives the name "Mamie;soir".
    const qsizetype end = line.indexOf(Separator, pos);
    if (end < 0) {
        error = QStringLiteral("il manque le «\u00a0;\u00a0» entre le numéro et le nom");
        return false;
    }
    cell = line.mid(pos, end - pos);
    pos = end + 1;
    return true;
}

// The digits of a number as a person may write it: spaces, dots and dashes between them.
QString numberKey(const QString &cell)
{
    // "06.12-34 56 78" gives "0612345678". The empty result stands for every refusal: a foreign
    // character, no digit at all, or more than 14 digits.
    QString digits;
    for (const QChar c : cell) {
        if (isAsciiDigit(c))
            digits += c;
        else if (c != QLatin1Char(' ') && c != QLatin1Char('.') && c != QLatin1Char('-') &&
                 c != QChar(0x00a0))
            return {};
    }
    return digits.size() <= 14 ? digits : QString();
}

// Both spellings are taken in any case, for a header typed without its accent.
bool isHeader(const QString &numberCell)
{
    const QString cell = numberCell.trimmed();
    return cell.compare(QStringLiteral("Numéro"), Qt::CaseInsensitive) == 0 ||
           cell.compare(QStringLiteral("Numero"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString NameBook::standardFolder()
{
    // GenericDataLocation leaves out the application and organisation names, so the folder does
    // not change with them.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/bloqueur");
}

NameBook::NameBook(const QString &folder)
    : m_folder(folder), m_path(QDir(folder).filePath(fileName()))
{
    // Reading here means that a problem may already be waiting in takeProblems() when the
    // constructor returns.
    reload();
}

void NameBook::reload()
{
    Reading reading = readFile();
    switch (reading.state) {
    case FileState::Missing:
        m_names.clear();
        break;
    case FileState::Read:
        m_names = std::move(reading.names);
        // A good read ends the episode, so a file that later becomes unreadable and cannot be
        // moved is reported again.
        m_fileInTheWay = false;
        break;
    case FileState::Unreadable:
        // Never emptied in silence: the file goes aside whole, and the user is told.
        keepAside(reading.detail);
        break;
    }
}

QString NameBook::nameOf(const QString &number) const
{
    const QString key = digitsOf(number);
    return key.isEmpty() ? QString() : m_names.value(key);
}

bool NameBook::setName(const QString &number, const QString &name)
{
    const QString key = digitsOf(number);
    if (key.isEmpty())
        return false;
    const QString cleaned = cleanName(name);
    // The same change serves two maps: the one read from the file, or m_names when nothing can be
    // saved.
    auto apply = [&](QMap<QString, QString> &names) {
        if (cleaned.isEmpty())
            names.remove(key);
        else
            names.insert(key, cleaned);
    };
    auto notSaved = [&](const QString &detail) {
        apply(m_names);
        m_problems.append({NameBookProblem::Kind::NotSaved, m_path, {}, detail});
        return false;
    };

    // The folder comes first, because the lock file is created inside it.
    if (!makeFolder())
        return notSaved(QStringLiteral("le dossier ne peut pas être créé"));
    // Two runs at once: each reads, changes one name and writes while it holds the lock, so
    // that neither drops the other's names.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    // The lock is released when it goes out of scope, after the write, whichever return is taken.
    lock.tryLock(LockWaitMs);

    Reading reading = readFile();
    QMap<QString, QString> names;
    switch (reading.state) {
    case FileState::Missing:
        // The map stays empty, as in reload(): a deleted file means that its names are gone.
        break;
    case FileState::Read:
        names = std::move(reading.names);
        break;
    case FileState::Unreadable:
        // The move must succeed before any write, since the commit in writeFile() would replace
        // the unreadable file.
        if (!keepAside(reading.detail))
            return notSaved(QStringLiteral("le fichier illisible est resté à sa place"));
        // What this run knows is all there is now.
        names = m_names;
        break;
    }
    const QMap<QString, QString> before = names;
    apply(names);
    // Set before the write, so that the name still shows in this run if the write fails.
    m_names = names;
    // Giving a number the name it already has leaves the file untouched. The shortcut needs a file
    // that was read: after Missing or Unreadable there is none in place, so one is written even
    // when the names are equal.
    if (reading.state == FileState::Read && names == before)
        return true;
    return writeFile(names);
}

QVector<NameBookProblem> NameBook::takeProblems()
{
    return std::exchange(m_problems, {});
}

NameBook::Reading NameBook::readFile() const
{
    Reading reading;
    const QFileInfo info(m_path);
    // exists() follows links and is false for a link whose target is gone. Such a link goes on as
    // unreadable, not as a missing file.
    if (!info.exists() && !info.isSymLink())
        return reading;
    // Set ahead of the checks, so that each early return below reports a failure; only the end of
    // the method changes it to Read.
    reading.state = FileState::Unreadable;
    if (info.isDir()) {
        reading.detail = QStringLiteral("c'est un dossier");
        return reading;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        reading.detail = file.errorString();
        return reading;
    }
    // One byte over the limit is enough for parse() to refuse the file, and however large it is,
    // no more than that is loaded.
    const QByteArray bytes = file.read(FileLimit + 1);
    // A read that breaks off could otherwise parse as a shorter but valid book, and the next
    // setName() would write that back.
    if (file.error() != QFileDevice::NoError) {
        reading.detail = file.errorString();
        return reading;
    }
    Parsed parsed = parse(bytes);
    if (!parsed.ok()) {
        reading.detail = parsed.error;
        return reading;
    }
    reading.state = FileState::Read;
    reading.names = std::move(parsed.names);
    return reading;
}

bool NameBook::keepAside(const QString &detail)
{
    // The time goes down to the second. A second file put aside within the same second gets "-2"
    // after it, the next "-3".
    const QString base = m_path + QStringLiteral(".illisible-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    for (int n = 2; QFileInfo(target).exists() || QFileInfo(target).isSymLink(); ++n)
        target = base + QStringLiteral("-%1").arg(n);
    if (QDir().rename(m_path, target)) {
        m_fileInTheWay = false;
        m_problems.append({NameBookProblem::Kind::KeptAside, m_path, target, detail});
        return true;
    }
    // Each setName() comes back here while the file stays stuck; the flag lets the user hear of it
    // once.
    if (!m_fileInTheWay)
        m_problems.append({NameBookProblem::Kind::LeftInPlace, m_path, {}, detail});
    m_fileInTheWay = true;
    return false;
}

bool NameBook::makeFolder()
{
    if (QFileInfo(m_folder).isDir())
        return true;
    // The names are the user's own: a folder of the user's alone, in a data folder made as
    // the desktop makes it.
    const QFileInfo folder(m_folder);
    // mkpath() makes the parents with the usual rights, and mkdir() then makes the last level
    // alone with the owner's.
    QDir().mkpath(folder.absolutePath());
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // mkdir() also fails when another run made the folder just before; the second look counts that
    // as success.
    return QDir().mkdir(folder.absoluteFilePath(), ownerOnly) || QFileInfo(m_folder).isDir();
}

bool NameBook::writeFile(const QMap<QString, QString> &names)
{
    // Asked before the commit, after which the file would exist in any case. Only a new file is
    // given owner-only rights here.
    const bool existed = QFileInfo::exists(m_path);
    // Written beside the file and renamed over it: a crash leaves the old file or the new.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_problems.append({NameBookProblem::Kind::NotSaved, m_path, {}, file.errorString()});
        return false;
    }
    if (!existed)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The result is not tested here because QSaveFile remembers a failed write, and commit() then
    // returns false and leaves the old file.
    file.write(toFile(names));
    if (!file.commit()) {
        m_problems.append({NameBookProblem::Kind::NotSaved, m_path, {}, file.errorString()});
        return false;
    }
    return true;
}

QString NameBook::cleanName(const QString &name)
{
    QString cleaned;
    cleaned.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // Surrogates are settled before category() is asked about a single unit: a full pair is
        // copied whole and a lone half is skipped.
        if (c.isHighSurrogate()) {
            if (i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
                cleaned += c;
                cleaned += name.at(++i);
            }
            continue;
        }
        if (c.isLowSurrogate())
            continue;
        const QChar::Category category = c.category();
        // A line break must not survive in a name: parse() splits the text at line ends before it
        // looks at quotes, so the entry would be cut in two.
        const bool breaks = category == QChar::Other_Control || category == QChar::Separator_Line ||
                            category == QChar::Separator_Paragraph;
        cleaned += breaks ? QChar(u' ') : c;
    }
    // Runs after the replacement, so that the two spaces left by a CR LF pair shrink to one.
    cleaned = cleaned.simplified();
    if (cleaned.size() <= MaxNameLength)
        return cleaned;
    // Cut where a reader sees a character end: an accent or an emoji stays whole or goes.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, cleaned);
    // An emoji that fills units 39 and 40, counted from 0, straddles the limit of 40; the cut then
    // moves back to 39.
    graphemes.setPosition(MaxNameLength);
    if (!graphemes.isAtBoundary())
        graphemes.toPreviousBoundary();
    // A cut can fall just after a space, hence the trim. A first character longer than the limit
    // leaves an empty name.
    return cleaned.left(qMax<qsizetype>(0, graphemes.position())).trimmed();
}

QByteArray NameBook::toFile(const QMap<QString, QString> &names)
{
    QString text = header() + QLatin1Char('\n');
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        QString name = it.value();
        // Works on a copy, so the caller's map keeps its single quotes. readCell() undoes the
        // doubling.
        name.replace(Quote, QStringLiteral("\"\""));
        text += it.key() + Separator + Quote + name + Quote + QLatin1Char('\n');
    }
    return text.toUtf8();
}

NameBook::Parsed NameBook::parse(const QByteArray &bytes)
{
    Parsed parsed;
    if (bytes.size() > FileLimit) {
        parsed.error = QStringLiteral("le fichier dépasse 1 Mio");
        return parsed;
    }
    QByteArrayView data(bytes);
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    // Stateless makes a sequence cut off at the end of the data an error, instead of being held
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() does its work on conversion to QString, so hasError() has an answer only after this
    // line; an auto variable would put the decoding off.
    const QString text = utf8.decode(data);
    if (utf8.hasError()) {
        parsed.error = QStringLiteral("ce n'est pas du texte UTF-8");
        return parsed;
    }

    const QStringList lines = text.split(QLatin1Char('\n'));
    bool first = true;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        // True for the first line that is not blank, so empty lines may precede the header.
        const bool firstLine = std::exchange(first, false);
        auto fault = [&](const QString &what) {
            // Blank lines count in i, so the number matches what an editor shows. One bad line
            // empties the result: a half-read book could be written back and lose the rest.
            parsed.error = QStringLiteral("ligne %1 : %2").arg(i + 1).arg(what);
            parsed.names.clear();
            return parsed;
        };
        qsizetype pos = 0;
        QString numberCell;
        QString nameCell;
        QString error;
        // The first call leaves pos just past the separator, where the second one starts.
        if (!readCell(line, pos, false, numberCell, error) ||
            !readCell(line, pos, true, nameCell, error))
            return fault(error);
        if (firstLine && isHeader(numberCell))
            continue;
        const QString key = numberKey(numberCell);
        if (key.isEmpty())
            return fault(QStringLiteral("%1 n'est pas un numéro de 1 à 14 chiffres")
                             .arg(guillemets(numberCell.trimmed())));
        // A number written twice by hand: its last name holds.
        const QString name = cleanName(nameCell);
        // A later line without a name also counts: 0612345678;Mamie and then 0612345678; leaves
        // the number unnamed.
        if (name.isEmpty())
            parsed.names.remove(key);
        else
            parsed.names.insert(key, name);
    }
    return parsed;
}

namespace texts {

QString nameBookProblem(const NameBookProblem &problem)
{
    // Serves only to split the path into folder and file name.
    const QFileInfo store(problem.path);
    const QString folder = guillemets(QDir::toNativeSeparators(store.absolutePath()));
    switch (problem.kind) {
    case NameBookProblem::Kind::KeptAside:
        // %1 appears twice and is filled in both places. A single arg() call takes all the texts,
        // so a "%" in a path or in the detail stays as it is.
        return QStringLiteral("Le fichier des noms %1 n'a pas pu être lu (%2).\n"
                              "Il est gardé sous le nom %3, dans le dossier %4 ; les noms "
                              "repartent d'une liste vide.\n"
                              "Pour retrouver les anciens noms, corrigez ce fichier puis "
                              "renommez-le %1.")
            .arg(guillemets(store.fileName()), problem.detail,
                 guillemets(QFileInfo(problem.keptAs).fileName()), folder);
    case NameBookProblem::Kind::LeftInPlace:
        return QStringLiteral("Le fichier des noms %1 n'a pas pu être lu (%2), ni mis de côté.\n"
                              "Les noms donnés maintenant ne seront pas gardés après la "
                              "fermeture du programme.\n"
                              "Vérifiez vos droits sur le dossier %3.")
            .arg(guillemets(store.fileName()), problem.detail, folder);
    case NameBookProblem::Kind::NotSaved:
        // NotSaved uses the text after the switch, which also gives the function a return for
        // every path.
        break;
    }
    return QStringLiteral("Le nom n'a pas pu être enregistré dans %1 (%2).\n"
                          "Il reste affiché jusqu'à la fermeture du programme.\n"
                          "Vérifiez qu'il reste de la place et que vous pouvez écrire dans le "
                          "dossier %3.")
        .arg(guillemets(store.fileName()), problem.detail, folder);
}

} // namespace texts

} // namespace bloqueur
