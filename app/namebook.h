#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVector>

// The names the user gives the numbers, kept on this computer in a file a person can read
// and edit, beside the card that stores only the numbers:
//
//     Numéro;Nom
//     0612345678;"Mamie Jeanne"
//     0970000001;"Démarcheur ""énergie"" ; rappelle le soir"
//
// UTF-8 without a byte-order mark, LF line ends, ';' between the cells, every name quoted
// as spreadsheets quote (a quote inside is doubled), one line per number in number order.
// The reader also takes what a person may write by hand: CRLF, a byte-order mark, no
// header, blank lines, a name without quotes, a number written with spaces or dots.
//
// Names belong to numbers, not to slots: the key is the number's digits.
namespace bloqueur {

// Why the names could not be read or kept, for the user to hear once.
struct NameBookProblem {
    enum class Kind {
        KeptAside,   // the file could not be read; it was renamed, the names start empty
        LeftInPlace, // the file could not be read nor renamed: no name is written this run
        NotSaved,    // a name could not be written; it holds for this run only
    };
    Kind kind = Kind::NotSaved;
    QString path;   // the store
    QString keptAs; // KeptAside: the file's new path
    QString detail; // what was wrong with the file, or what the system said
};

class NameBook
{
public:
    // Counted in UTF-16 code units, as a line edit counts; never a character split in two.
    static constexpr int MaxNameLength = 40;
    // A store of many thousand names is well under this; anything beyond is not ours.
    static constexpr qsizetype FileLimit = 1024 * 1024;

    // $XDG_DATA_HOME/bloqueur, ~/.local/share/bloqueur when unset.
    [[nodiscard]] static QString standardFolder();
    [[nodiscard]] static QString fileName() { return QStringLiteral("noms.csv"); }

    // Reads the store in folder at once; a missing folder or file is an empty book.
    explicit NameBook(const QString &folder = standardFolder());

    [[nodiscard]] QString path() const { return m_path; }
    // Reads the file again, as another run of the program may have written it.
    void reload();

    // number: digits, or a number text with its dashes. "" when it has no name.
    [[nodiscard]] QString nameOf(const QString &number) const;
    // Every name by the digits of its number.
    [[nodiscard]] const QMap<QString, QString> &names() const { return m_names; }
    // Keeps name, cleaned, for the number, or forgets the number's name when it cleans to
    // nothing, and writes the file at once: read again first, so that the names another run
    // wrote meanwhile are kept, then replaced in one step. False when the file could not be
    // written; the name then holds for this run and a problem says why.
    bool setName(const QString &number, const QString &name);

    // What went wrong since the last call, oldest first; each problem is given once.
    [[nodiscard]] QVector<NameBookProblem> takeProblems();

    // Control characters and line breaks become spaces, runs of spaces one, none at either
    // end, unpaired surrogates dropped; then at most MaxNameLength code units, cut between
    // two characters as a reader sees them.
    [[nodiscard]] static QString cleanName(const QString &name);

    // The file's bytes for a book.
    [[nodiscard]] static QByteArray toFile(const QMap<QString, QString> &names);
    struct Parsed {
        QMap<QString, QString> names;
        QString error; // in French, naming its line; empty when the whole file was read
        [[nodiscard]] bool ok() const { return error.isEmpty(); }
    };
    [[nodiscard]] static Parsed parse(const QByteArray &bytes);

private:
    enum class FileState { Missing, Read, Unreadable };
    struct Reading {
        FileState state = FileState::Missing;
        QMap<QString, QString> names;
        QString detail;
    };
    [[nodiscard]] Reading readFile() const;
    // Takes the unreadable file out of the way under a new name. False when it stays.
    bool keepAside(const QString &detail);
    bool writeFile(const QMap<QString, QString> &names);
    bool makeFolder();

    QString m_folder;
    QString m_path;
    QMap<QString, QString> m_names;
    // An unreadable file that could not be renamed: writing would destroy it.
    bool m_fileInTheWay = false;
    QVector<NameBookProblem> m_problems;
};

namespace texts {
// What the user is told of a problem: what happened, where, and what to do.
[[nodiscard]] QString nameBookProblem(const NameBookProblem &problem);
} // namespace texts

} // namespace bloqueur
