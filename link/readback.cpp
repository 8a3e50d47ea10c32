#include "readback.h"

#include "frames.h"
#include "numbertable.h"

namespace bloqueur {

ReadBackMismatch readBackMismatch(const SaveRequest &sent, const LoadedCard &read)
{
    const QByteArray emptyEntry(NumberLength, EmptyPosition);
    ReadBackMismatch mismatch;
    const int listed = std::min(read.count, SlotCount);
    for (int n = 1; n <= SlotCount; ++n) {
        // As a load would show the bytes sent.
        const QByteArray wanted = numberTextFromEntry(wireNumber(sent.numbers[size_t(n - 1)]));
        const QByteArray found = n <= listed ? read.entries[size_t(n - 1)] : emptyEntry;
        if (wanted != found)
            mismatch.slots << n;
    }
    mismatch.modes = !read.modeWord || shownModeWord(*read.modeWord) != sent.modeWord;
    // A call blocked between "O" and the check would show here too: rare enough, and saving
    // again costs nothing.
    mismatch.counter = sent.resetCounter && read.counter != QLatin1String("0");
    return mismatch;
}

} // namespace bloqueur
