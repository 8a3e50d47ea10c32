#pragma once

#include <QtGlobal>

// What the card is made of, written once for the table, the link, the simulator and the
// tests.
namespace bloqueur {

inline constexpr int SlotCount = 15;    // numbers the card holds
inline constexpr int NumberLength = 14; // positions of a number
// A position without a digit: as a slot shows it, and as it goes on the wire.
inline constexpr char EmptyPosition = '-';
inline constexpr char EmptyWireByte = '\xFF';
// Mode word: bit n-1 set, slot n Authorised (n = 1..SlotCount); this bit set, numbers
// outside the list allowed.
inline constexpr int OthersBit = 15;
inline constexpr quint16 OthersFlag = quint16(1u << OthersBit);

} // namespace bloqueur
