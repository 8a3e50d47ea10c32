#pragma once

#include <QString>

// The short sentence that ends a command with the card or a list file: shown in the
// window's status line and spoken by a screen reader.
namespace bloqueur::outcometexts {

// "Carte chargée : 3 numéros, 42 appels bloqués."
[[nodiscard]] QString loaded(int numbers, const QString &blockedCount);
// "Liste enregistrée et vérifiée dans la carte."
[[nodiscard]] QString saved();
// "3 numéros exportés dans liste.csv."
[[nodiscard]] QString exported(int numbers, const QString &fileName);
// "Liste importée : 3 numéros ; enregistrez-la dans la carte."
[[nodiscard]] QString imported(int numbers);

// "Remettre à zéro": the display reads 0, the card's counter follows at the next save.
[[nodiscard]] QString counterReset();

// "3 numéros", "1 numéro", "aucun numéro".
[[nodiscard]] QString numbers(int count);

} // namespace bloqueur::outcometexts
