/*
 * Reads a regular file whole into memory, decides its encoding and cuts the text into lines.
 * FromBytes converts before it splits, so the stored offsets count bytes of the UTF-8 text. Lines
 * are handed out as views into that text and last only as long as the report does.
 */
#include "results/saved_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "report_file/windows_1251.h"

namespace furnace {
namespace {

constexpr std::size_t kMaxBytes = std::size_t{4} << 30;

bool IsUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
    } else {
      return false;
    }
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

// The returned function keeps a pointer to this report, which must be neither moved nor destroyed
// while it is in use. begin must not exceed end, as the count is unsigned.
RunLines SavedReport::Lines(std::size_t begin, std::size_t end) const {
  return RunLines{end - begin, [this, begin](std::size_t i) { return (*this)[begin + i]; }};
}

SavedReport SavedReport::FromBytes(std::string bytes) {
  SavedReport report;
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  if (IsUtf8(bytes)) {
    report.encoding_ = Encoding::Utf8;
    report.text_ = std::move(bytes);
  } else {
    report.encoding_ = Encoding::Windows1251;
    report.text_.reserve(bytes.size() * 2);
    AppendWindows1251AsUtf8(bytes, report.text_);
  }
  const std::string& t = report.text_;
  std::size_t start = 0;
  while (start < t.size()) {
    const std::size_t nl = t.find('\n', start);
    const std::size_t end = nl == std::string::npos ? t.size() : nl + 1;
    unsigned char ending = 0;
    // nl > start keeps t[nl - 1] inside this line, also for an empty line at the very start.
    if (nl != std::string::npos) ending = nl > start && t[nl - 1] == '\r' ? 2 : 1;
    report.starts_.push_back(start);
    report.ends_.push_back(ending);
    start = end;
  }
  // The closing entry gives the last line its end: "a\r\nб\n" has starts 0, 3, 6 and line ends of
  // 2 and 1 bytes.
  if (!report.starts_.empty()) report.starts_.push_back(t.size());
  return report;
}

std::variant<SavedReport, std::string> ReadSavedReport(const std::string& path) {
  // O_NONBLOCK lets the open of a FIFO without a writer return at once; the fstat below then
  // refuses it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::string(std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return std::string("not a regular file");
  }
  if (static_cast<unsigned long long>(st.st_size) > kMaxBytes) {
    close(fd);
    return std::string("larger than 4 GB");
  }
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (true) {
    // A full buffer must grow before the next read: asking for zero bytes returns 0, which would
    // pass for the end of the file.
    if (done == bytes.size()) bytes.resize(done + 65536);  // the file may have grown
    const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept before close, which may change errno.
      const std::string reason = std::strerror(errno);
      close(fd);
      return reason;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    if (done > kMaxBytes) {
      close(fd);
      return std::string("larger than 4 GB");
    }
  }
  close(fd);
  bytes.resize(done);
  return SavedReport::FromBytes(std::move(bytes));
}

}  // namespace furnace
