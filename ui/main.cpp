// The desktop program: the main window with the results list, the section
// constants window and the global constants window.
//
//   furnace [CONSTANTS-FILE]
//
// The optional constants file (NAME=TEXT lines, as furnace-cli reads them)
// replaces the start texts of the fields it names.

#include <QApplication>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <optional>
#include <string>

#include "engine/constants/field_text_table.h"
#include "ui/Unit1.h"
#include "ui/application.h"
#include "ui/startup_texts.h"

int main(int argc, char** argv) {
  // Positions, sizes and font heights are pixels, whatever the screen's DPI.
  if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication application(argc, argv);

  const QStringList arguments = QApplication::arguments();
  if (arguments.size() > 2) {
    std::fprintf(stderr, "usage: furnace [CONSTANTS-FILE]\n");
    return 2;
  }
  furnace::FieldTextTable initial;
  if (arguments.size() == 2) {
    std::string error;
    std::optional<furnace::FieldTextTable> texts =
        furnace::StartupTexts(arguments.at(1).toStdString(), error);
    if (!texts) {
      std::fprintf(stderr, "furnace: %s\n", error.c_str());
      return 2;
    }
    initial = *texts;
  }

  FurnaceWindows windows = CreateFurnaceWindows(initial);
  windows.Form1->show();
  return application.exec();
}
