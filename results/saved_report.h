#pragma once
// A results file saved earlier (1.txt, "Сохранить результаты как…" or
// furnace-cli --output), read back as UTF-8 lines.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "results/run_comparison.h"

namespace furnace {

class SavedReport {
 public:
  enum class Encoding { Windows1251, Utf8 };

  std::size_t size() const { return starts_.empty() ? 0 : starts_.size() - 1; }
  // Line i (0-based) without its line end, in UTF-8.
  std::string_view operator[](std::size_t i) const {
    return std::string_view(text_).substr(starts_[i], starts_[i + 1] - starts_[i] - ends_[i]);
  }
  Encoding encoding() const { return encoding_; }

  // Lines [begin, end) as one run for CompareRuns.
  RunLines Lines(std::size_t begin, std::size_t end) const;

  // Splits `bytes` into lines. A leading UTF-8 byte-order mark is skipped;
  // text that is valid UTF-8 is taken as UTF-8, anything else as
  // Windows-1251 (whose Cyrillic letters never form valid UTF-8). Lines end
  // in LF or CR LF; a last line without a line end counts, an empty file
  // has no lines.
  // Example: "a\r\nб\n" -> {"a", "б"}.
  static SavedReport FromBytes(std::string bytes);

 private:
  std::string text_;
  std::vector<std::size_t> starts_;  // line i is text_[starts_[i], starts_[i+1])
  std::vector<unsigned char> ends_;  // bytes of line i's line end
  Encoding encoding_ = Encoding::Utf8;
};

// Reads the file at `path` (at most 4 GB); the error text (strerror, or
// "not a regular file", "larger than 4 GB") when it cannot be read.
std::variant<SavedReport, std::string> ReadSavedReport(const std::string& path);

}  // namespace furnace
