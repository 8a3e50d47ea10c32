#include "fuzzcheck.h"
#include "listfile.h"
#include "numbertable.h"

#include <QSet>
#include <QStringList>

using namespace bloqueur;

namespace {

bool isNumber(const QString &digits)
{
    if (digits.isEmpty() || digits.size() > NumberLength)
        return false;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

void checkFaults(const QString &error)
{
    FUZZ_CHECK(!error.isEmpty());
    const QStringList lines = error.split(u'\n');
    // Ten faults and the count of the rest at most: a message box must hold them.
    FUZZ_CHECK(lines.size() <= 11);
    for (const QString &line : lines) {
        FUZZ_CHECK(line.startsWith(QLatin1String("Ligne ")) ||
                   line.startsWith(QLatin1String("Fin du fichier : ")) ||
                   line.startsWith(QLatin1String("Le fichier ")) ||
                   line.startsWith(QLatin1String("Et ")));
    }
}

} // namespace

// The input is a file offered to the import.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const ListReadResult read = readNumberList(bytes);
    if (!read.ok()) {
        checkFaults(read.error);
        return 0;
    }

    const NumberList &list = read.list;
    FUZZ_CHECK(bytes.size() <= ListFileLimit);
    FUZZ_CHECK(list.entries.size() <= SlotCount);
    QSet<QString> seen;
    for (const ListEntry &entry : list.entries) {
        FUZZ_CHECK(isNumber(entry.digits));
        FUZZ_CHECK(!seen.contains(entry.digits));
        seen.insert(entry.digits);
    }

    // What the export writes of it reads back as the same list, and is written alike.
    const QByteArray written = writeNumberList(list);
    const ListReadResult again = readNumberList(written);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again.list == list);
    FUZZ_CHECK(writeNumberList(again.list) == written);

    // Through the table and back, as an import then an export do it.
    NumberTable table;
    table.setBlockedCount(QStringLiteral("3"));
    applyList(table, list);
    FUZZ_CHECK(listFromTable(table) == list);
    FUZZ_CHECK(table.occupiedCount() == list.entries.size());
    FUZZ_CHECK(table.isModified());
    FUZZ_CHECK(table.blockedCount() == QLatin1String("3"));
    return 0;
}
