#include "fuzzcheck.h"
#include "namebook.h"

#include <QString>

using namespace bloqueur;

namespace {

bool isNumber(const QString &digits)
{
    if (digits.isEmpty() || digits.size() > 14)
        return false;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

// The input is the names' file as a person or another program may have left it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const NameBook::Parsed parsed = NameBook::parse(bytes);
    if (!parsed.ok()) {
        // Said in one line that names the line, or the file as a whole; nothing read.
        FUZZ_CHECK(!parsed.error.contains(u'\n'));
        FUZZ_CHECK(parsed.error.startsWith(QLatin1String("ligne ")) ||
                   parsed.error.startsWith(QLatin1String("ce n'est pas")) ||
                   parsed.error.startsWith(QLatin1String("le fichier")));
        FUZZ_CHECK(parsed.names.isEmpty());
        return 0;
    }
    for (auto it = parsed.names.cbegin(); it != parsed.names.cend(); ++it) {
        FUZZ_CHECK(isNumber(it.key()));
        // Every name as the editor would keep it.
        FUZZ_CHECK(!it.value().isEmpty());
        FUZZ_CHECK(it.value().size() <= NameBook::MaxNameLength);
        FUZZ_CHECK(NameBook::cleanName(it.value()) == it.value());
    }
    // Written again, the names read back the same, and are written alike.
    const QByteArray written = NameBook::toFile(parsed.names);
    const NameBook::Parsed again = NameBook::parse(written);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again.names == parsed.names);
    FUZZ_CHECK(NameBook::toFile(again.names) == written);
    return 0;
}
