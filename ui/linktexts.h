#pragma once

#include "linkresult.h"

#include <QString>

namespace bloqueur {

// What the user reads of an exchange's result; empty on success and for a cancelled load.
[[nodiscard]] QString textFor(const LinkResult &result);

} // namespace bloqueur
