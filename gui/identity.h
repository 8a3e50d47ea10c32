#pragma once

#include <QIcon>

// What the desktop knows the program by: its name, its menu entry and its icon.
namespace bloqueur {

// The program's icon, built in, so that the windows show it wherever the program runs.
[[nodiscard]] QIcon programIcon();

// Gives the application its name, the name of its menu entry and its icon; every window
// takes that icon.
void identifyProgram();

} // namespace bloqueur
