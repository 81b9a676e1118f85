#pragma once
// The two encodings of a written report: Windows-1251 with CR LF line ends
// (the bytes of 1.txt) and UTF-8 with LF.

#include <string>
#include <string_view>

namespace furnace {

enum class ReportEncoding { Windows1251CrLf, Utf8Lf };

// Turns report lines (UTF-8, without line end) into the bytes of a file.
class ReportLineEncoder {
 public:
  explicit ReportLineEncoder(ReportEncoding encoding);

  // Appends `line` and its line end to `out`. In Windows-1251 a character
  // the code page lacks (or a malformed byte) becomes one "?"; UTF-8 lines
  // are copied as they are.
  // Example (Windows-1251): "Секция 1" -> D1 E5 EA F6 E8 FF 20 31 0D 0A.
  void AppendLine(std::string_view line, std::string& out);

 private:
  ReportEncoding encoding_;
};

}  // namespace furnace
