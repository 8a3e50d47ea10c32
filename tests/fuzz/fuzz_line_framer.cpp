#include "frames.h"
#include "fuzzcheck.h"

#include <cstring>

using bloqueur::InputQueueSize;
using bloqueur::LineFramer;

// Every byte goes through the framer as the receive thread would push it. A plain count
// of the partial line's length stands for the framer's state.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    LineFramer framer;
    qsizetype partial = 0;
    for (size_t i = 0; i < size; ++i) {
        const char byte = static_cast<char>(data[i]);
        const std::optional<QByteArray> line = framer.push(byte);
        if (byte == '\r') {
            FUZZ_CHECK(line.has_value());
            FUZZ_CHECK(line->size() == partial + 1);
            FUZZ_CHECK(line->size() <= InputQueueSize + 1);
            FUZZ_CHECK(line->endsWith('\r'));
            FUZZ_CHECK(line->indexOf('\r') == line->size() - 1);
            // The line is exactly the bytes last received, none lost or reordered.
            FUZZ_CHECK(std::memcmp(line->constData(), data + i + 1 - size_t(line->size()),
                                   size_t(line->size())) == 0);
            partial = 0;
        } else {
            FUZZ_CHECK(!line.has_value());
            // The byte that makes the line too long is dropped with it.
            partial = partial + 1 > InputQueueSize ? 0 : partial + 1;
        }
        FUZZ_CHECK(framer.pending() == partial);
        FUZZ_CHECK(framer.pending() <= InputQueueSize);
    }
    framer.reset();
    FUZZ_CHECK(framer.pending() == 0);
    FUZZ_CHECK(framer.push('\r') == QByteArray("\r"));
    return 0;
}
