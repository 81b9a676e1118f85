#pragma once
// The program's start-up: the three windows, created in order.

#include <memory>

#include "engine/model/field_texts.h"

class MainMenu;
class TForm1;
class TForm2;
class TForm3;

struct FurnaceWindows {
  std::unique_ptr<TForm1> Form1;  // the main window
  TForm2* Form2 = nullptr;        // owned by Form1
  TForm3* Form3 = nullptr;        // owned by Form1
  MainMenu* Menu = nullptr;       // the menu commands, owned by Form1
};

// Creates Form1, then Form2 and Form3 owned by it (they stay in front of it,
// have no taskbar entry and end with it), all hidden. The constants windows'
// fields start with the texts of `initial`; then fills the menus.
FurnaceWindows CreateFurnaceWindows(const furnace::FieldTexts& initial);
