#pragma once

#include <QLoggingCategory>

namespace bloqueur {

// Every byte of an exchange and its steps, with the time since the exchange began. Off
// unless turned on: QT_LOGGING_RULES="bloqueur.link*=true".
Q_DECLARE_LOGGING_CATEGORY(lcLink)

} // namespace bloqueur
