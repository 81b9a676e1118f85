// The desktop program: the main window with the results list, the section
// constants window and the global constants window.
//
//   furnace [--decimal-separator=C] [--] [CONSTANTS-FILE]
//   furnace --help | --version
//
// The optional constants file (NAME=TEXT lines, as furnace-cli reads them)
// replaces the start texts of the fields it names; see StartupHelpText.

#include <QApplication>
#include <QtGlobal>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/constants/field_text_table.h"
#include "engine/run/malloc_arenas.h"
#include "ui/Unit1.h"
#include "ui/application.h"
#include "ui/decimal_separator_menu.h"
#include "ui/main_menu.h"
#include "ui/message_presenter.h"
#include "ui/qt_translations.h"
#include "ui/startup_arguments.h"
#include "ui/startup_texts.h"
#include "ui/window_places.h"

int main(int argc, char** argv) {
  furnace::LimitMallocArenas();
  // Started without even a program name: go on as "furnace".
  static char name[] = "furnace";
  static char* unnamed[] = {name, nullptr};
  if (argc < 1 || argv[0] == nullptr) {
    argc = 1;
    argv = unnamed;
  }
  // The arguments as their bytes, before Qt could read any as its own.
  const furnace::StartupRequest request =
      furnace::ParseStartupArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (request.action != furnace::StartupRequest::Action::Start) {
    const std::string text = request.action == furnace::StartupRequest::Action::ShowHelp
                                 ? furnace::StartupHelpText()
                                 : furnace::StartupVersionText();
    return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
  }

  // Positions, sizes and font heights are pixels, whatever the screen's DPI.
  if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  // Qt sees the program's name only, so it takes none of the arguments.
  int qt_argc = 1;
  QApplication application(qt_argc, argv);
  // Qt's own buttons, menus and dialogs in Russian, as the windows are.
  furnace::InstallQtTranslations(application);

  const furnace::FieldTextTable initial =
      furnace::StartupTexts(request, ModalMessagePresenter());
  WindowPlaces places;
  FurnaceWindows windows = CreateFurnaceWindows(initial);
  windows.Menu->DecimalSeparators().UseRemembered();
  if (request.decimal_separator)
    windows.Menu->DecimalSeparators().UseForSession(*request.decimal_separator);
  windows.Form1->show();
  return application.exec();
}
