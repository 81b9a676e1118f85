/*
 * Creates the main window, then the two constants windows it owns, and last the menus over all
 * three.
 */
#include "ui/app/application.h"

#include "ui/forms/Unit1.h"
#include "ui/forms/Unit2.h"
#include "ui/forms/Unit3.h"
#include "ui/app/main_menu.h"

FurnaceWindows CreateFurnaceWindows(const furnace::FieldTexts& initial) {
  FurnaceWindows windows;
  windows.Form1 = std::make_unique<TForm1>();
  windows.Form2 = new TForm2(initial, windows.Form1.get());
  windows.Form3 = new TForm3(initial, windows.Form1.get());
  windows.Form1->AttachConstantsWindows(windows.Form2, windows.Form3);
  // Comes last because the menu takes references to all three windows.
  windows.Menu = new MainMenu(*windows.Form1, *windows.Form2, *windows.Form3);
  return windows;
}
