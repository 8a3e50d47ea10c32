#pragma once

#include <QString>

class QPushButton;

namespace bloqueur {

// Program-wide state shared by the main window and the number editor.
struct AppState {
    bool AddingNumber = false;      // the editor was opened to add a number
    int EditedSlot = 0;             // slot (1..15) whose number button opened the editor
    QPushButton *LastKey = nullptr; // the editor's keypad button that last had the focus
    QString AuthorCredit;           // 9 characters, filled by the main window
};

} // namespace bloqueur
