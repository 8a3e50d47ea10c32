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

// The input is a file offered to the import, over a table holding a few numbers that a
// spreadsheet could strip.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    NumberList current;
    current.entries = {{QStringLiteral("0123"), SlotMode::Blocked},
                       {QStringLiteral("00331234567890"), SlotMode::Authorised}};
    const ImportPlan plan = planImport(bytes, current);
    if (!plan.ok()) {
        checkFaults(plan.errorText());
        return 0;
    }

    FUZZ_CHECK(bytes.size() <= ListFileLimit);
    FUZZ_CHECK(plan.numbers.size() <= SlotCount);
    QSet<QString> seen;
    for (const PlannedNumber &number : plan.numbers) {
        FUZZ_CHECK(isNumber(number.digits));
        FUZZ_CHECK(!seen.contains(number.digits));
        seen.insert(number.digits);
        // A correction only puts zeros back, and says why.
        if (number.isDoubtful()) {
            FUZZ_CHECK(isNumber(number.correction));
            FUZZ_CHECK(number.correction.endsWith(number.digits));
            FUZZ_CHECK(number.correction.size() > number.digits.size());
            FUZZ_CHECK(!number.reason.isEmpty());
        }
    }
    for (const bool corrected : {false, true}) {
        const NumberList list = plan.list(corrected);
        FUZZ_CHECK(list.entries.size() == plan.numbers.size());
        QSet<QString> stored;
        for (const ListEntry &entry : list.entries)
            stored.insert(entry.digits);
        FUZZ_CHECK(stored.size() == list.entries.size());

        // What the export writes of it reads back as the same list, doubt free over it,
        // and is written alike.
        const QByteArray written = writeNumberList(list);
        const ImportPlan again = planImport(written, list);
        FUZZ_CHECK(again.ok());
        FUZZ_CHECK(!again.hasDoubts());
        FUZZ_CHECK(again.list(false) == list);
        FUZZ_CHECK(writeNumberList(again.list(false)) == written);

        // Through the table and back, as an import then an export do it.
        NumberTable table;
        table.setBlockedCount(QStringLiteral("3"));
        applyImport(table, plan, corrected);
        FUZZ_CHECK(listFromTable(table) == list);
        FUZZ_CHECK(table.occupiedCount() == list.entries.size());
        FUZZ_CHECK(table.isModified());
        FUZZ_CHECK(table.blockedCount() == QLatin1String("3"));
    }
    return 0;
}
