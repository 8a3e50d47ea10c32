#pragma once

#include "numbertable.h"

#include <QString>

// What assistive technology hears for the main window's controls. Their captions are the
// card's raw texts ("0612----------", "--------------"), which a screen reader spells out;
// these names say the same thing in words.
namespace bloqueur::accessiblenames {

// "Numéro 3 : 0612345678", or "Numéro 3 : libre" for a free slot: the digits only.
[[nodiscard]] QString numberButtonName(int slot, const NumberSlot &s);
// A number button's name with the name the user gave the number: "Numéro 3 : 0612345678,
// Mamie Jeanne"; spoken as it is without one.
[[nodiscard]] QString withName(const QString &spoken, const QString &name);
// "Mode du numéro 3 : Bloqué", or "Mode du numéro 3 : libre".
[[nodiscard]] QString modeButtonName(int slot, const NumberSlot &s);
// "Appels bloqués : 42", from the counter's text.
[[nodiscard]] QString counterName(const QString &count);
// The check box, whose caption is a separate label.
[[nodiscard]] QString allowOthersName();
// The digits in pairs from the left, as numbers are said: "06 12 34 5"; "aucun chiffre"
// when there are none.
[[nodiscard]] QString spokenNumber(const NumberText &number);

} // namespace bloqueur::accessiblenames
