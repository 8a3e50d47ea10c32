#include "fuzzcheck.h"
#include "listfile.h"
#include "numbertable.h"

#include <QSet>
#include <QStringList>

#include <utility>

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
        // A correction puts back zeros, or the 0 of a French number that lost +33, and
        // says why.
        if (number.isDoubtful()) {
            FUZZ_CHECK(isNumber(number.correction));
            FUZZ_CHECK(number.correction.endsWith(number.digits) ||
                       (number.digits.startsWith(QLatin1String("33")) &&
                        number.correction == u'0' + number.digits.mid(2)));
            FUZZ_CHECK(number.correction.size() != number.digits.size() ||
                       number.correction != number.digits);
            FUZZ_CHECK(!number.reason.isEmpty());
        }
        // Digits as written only for a French number stored in national form.
        if (number.isRewritten()) {
            FUZZ_CHECK(isNumber(number.asWritten));
            FUZZ_CHECK(number.asWritten.startsWith(QLatin1String("0033")));
            FUZZ_CHECK(number.digits.size() == 10 && number.digits.startsWith(u'0'));
            FUZZ_CHECK(number.asWritten.endsWith(number.digits.mid(1)));
            FUZZ_CHECK(!number.isDoubtful());
        }
        FUZZ_CHECK(number.name.toUcs4().size() <= NameLength);
    }
    for (const auto &[corrected, keepWritten] :
         {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        const NumberList list = plan.list(corrected, keepWritten);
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
        FUZZ_CHECK(!again.hasRewrites());
        // Over another table too: what the program wrote raises no doubt.
        FUZZ_CHECK(!planImport(written).hasDoubts());
        FUZZ_CHECK(again.list(false) == list);
        FUZZ_CHECK(writeNumberList(again.list(false)) == written);

        // Through the table and back, as an import then an export do it.
        NumberTable table;
        table.setBlockedCount(QStringLiteral("3"));
        applyImport(table, plan, corrected, keepWritten);
        SlotNames names;
        for (qsizetype i = 0; i < list.entries.size(); ++i)
            names[size_t(i)] = list.entries.at(i).name;
        FUZZ_CHECK(listFromTable(table, names) == list);
        FUZZ_CHECK(table.occupiedCount() == list.entries.size());
        FUZZ_CHECK(table.isModified());
        FUZZ_CHECK(table.blockedCount() == QLatin1String("3"));
    }
    return 0;
}
