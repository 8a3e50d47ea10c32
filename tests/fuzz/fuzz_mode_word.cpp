#include "fuzzcheck.h"
#include "numbertable.h"

using namespace bloqueur;

namespace {

void checkTable(const NumberTable &table, quint16 word)
{
    FUZZ_CHECK(table.buildModeWord() == word);
    for (int n = 1; n <= SlotCount; ++n) {
        const bool authorised = table.slot(n).mode == SlotMode::Authorised;
        FUZZ_CHECK(authorised == (((word >> (n - 1)) & 1) != 0));
    }
    FUZZ_CHECK(table.allowOthers() == (((word >> 15) & 1) != 0));
}

// Every word the card can hold, once per process: cheap enough, and no input needed.
bool sweepAllWords()
{
    NumberTable table;
    for (qint32 value = 0; value <= 0xFFFF; ++value) {
        table.applyModeWord(value);
        checkTable(table, static_cast<quint16>(value));
    }
    return true;
}

} // namespace

// The input is a run of 32-bit values applied in turn to one table: each result must
// depend on its own value only, never on what the table held before.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool swept = sweepAllWords();
    FUZZ_CHECK(swept);

    FuzzInput in(data, size);
    NumberTable table;
    do {
        const qint32 value = in.int32();
        table.applyModeWord(value);
        checkTable(table, expectedModeWord(value));
    } while (!in.atEnd());
    return 0;
}
