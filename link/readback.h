#pragma once

#include "linkresult.h"

namespace bloqueur {

// What the card shows, read back after a save, that differs from what the save sent.
// Every slot is compared, empty ones and those past a gap included: a slot the card does
// not list reads empty, so a number it does not list is one it cannot be shown to hold.
// The mode word is read as a load reads it.
[[nodiscard]] ReadBackMismatch readBackMismatch(const SaveRequest &sent, const LoadedCard &read);

} // namespace bloqueur
