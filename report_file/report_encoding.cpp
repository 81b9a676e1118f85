/*
 * Turns one report line into file bytes, appended to the caller's string, so what that string
 * already holds is kept.
 */
#include "report_file/report_encoding.h"

#include "report_file/windows_1251.h"

namespace furnace {

ReportLineEncoder::ReportLineEncoder(ReportEncoding encoding) : encoding_(encoding) {}

void ReportLineEncoder::AppendLine(std::string_view line, std::string& out) {
  if (encoding_ == ReportEncoding::Utf8Lf) {
    out.append(line);
    out += '\n';
    return;
  }
  AppendUtf8AsWindows1251(line, out);
  out += "\r\n";
}

}  // namespace furnace
