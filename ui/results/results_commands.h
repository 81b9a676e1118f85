#pragma once
// What the user can do with the lines of the results list besides the
// export to 1.txt: copy them to the clipboard, or save them to a file of
// their choice in either encoding.

#include <QObject>
#include <QString>

#include "report_file/report_encoding.h"

class FileChooser;
class TForm1;

class ResultsCommands : public QObject {
  Q_OBJECT

 public:
  // Works on `form1`'s results list; owned by it.
  explicit ResultsCommands(TForm1& form1);

  void SetFileChooser(FileChooser* chooser);

  // "Копировать все результаты": every line, each followed by a line end.
  void CopyAll();
  // "Копировать строку": the current line, if there is one.
  void CopyLine();

  // Writes every line to `path` in `encoding` (Windows-1251 with CR LF gives
  // the bytes of 1.txt), replacing the file only once all are written. A
  // failure shows the export's texts with the file's name. Returns true when
  // written.
  bool SaveTo(const QString& path, furnace::ReportEncoding encoding);
  // "Сохранить результаты как…": asks for the file and encoding, then SaveTo.
  void SaveAs();

 private:
  TForm1& form1_;
  FileChooser* chooser_;
};
