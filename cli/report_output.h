#pragma once
// Where furnace-cli puts its report lines: standard output, or a file that
// is replaced only when the tool is done with it; UTF-8 with LF or
// Windows-1251 with CR LF (the bytes of the desktop program's 1.txt).

#include <memory>
#include <string>

#include "engine/model/result_sink.h"
#include "report_file/atomic_file_writer.h"
#include "report_file/report_encoding.h"

class ReportOutput : public furnace::ResultSink {
 public:
  explicit ReportOutput(furnace::ReportEncoding encoding);

  // Sends the lines to `path` instead of standard output. Returns an empty
  // text, or why the file cannot be written ("cannot write x/1.txt: not a
  // regular file").
  std::string OpenFile(const std::string& path);

  // Writes the line and its line end. False when that fails; Finish() then
  // says why.
  bool AppendLine(std::string line) override;

  // Flushes standard output, or puts the file in place with every line
  // written so far. Returns an empty text, or why the lines could not be
  // written ("cannot write the report lines: No space left on device").
  std::string Finish();

 private:
  furnace::ReportLineEncoder encoder_;
  std::unique_ptr<furnace::AtomicFileWriter> file_;
  std::string path_;
  std::string bytes_;
  int error_ = 0;
};

// The reason of a failed file write: strerror, or "not a regular file" for
// a FIFO, device or other file that is never replaced.
std::string FileErrorReason(const furnace::FileWriteResult& result);
