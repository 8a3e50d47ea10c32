#pragma once

#include "linkresult.h"

#include <QString>

namespace bloqueur {

// What the card shows, read back after a save, that differs from what the save sent, in
// the user's words; empty when the card holds what was sent. The card lists its numbers
// up to its first empty slot: past a gap in what was sent, nothing can be compared.
[[nodiscard]] QString readBackDifference(const SaveRequest &sent, const LoadedCard &read);

} // namespace bloqueur
