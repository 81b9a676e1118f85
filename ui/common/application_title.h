#pragma once
// The application title, the caption of every message box of the program.

class QString;

namespace furnace {

// The title made from a program file's path: the file name without folder,
// cut at its first full stop, every character after the first in lower case.
// Examples: "/usr/bin/furnace" -> "furnace", "C:/Prog/FURNACE.EXE" -> "Furnace".
QString ApplicationTitleFor(const QString& program_path);

// The title of the running program.
QString ApplicationTitle();

}  // namespace furnace
