#pragma once
// The key that ends the program from any of its windows.

#include <QKeySequence>

namespace furnace {

// Ctrl+Q, whatever key scheme the desktop follows (some have none for the
// standard "Quit").
inline QKeySequence QuitShortcut() { return QKeySequence(Qt::CTRL | Qt::Key_Q); }

}  // namespace furnace
