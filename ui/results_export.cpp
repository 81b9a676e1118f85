#include "ui/results_export.h"

#include <cerrno>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace furnace {
namespace {

// Bytes gathered before each write.
constexpr std::size_t kWriteChunk = 1 << 16;

// The length of the UTF-8 sequence that starts with `lead`, 1 for a stray
// byte, so an unconvertible character is stepped over whole.
std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

class Utf8ToWindows1251 {
 public:
  Utf8ToWindows1251() : cd_(iconv_open("CP1251", "UTF-8")) {}
  ~Utf8ToWindows1251() {
    if (ok()) iconv_close(cd_);
  }
  Utf8ToWindows1251(const Utf8ToWindows1251&) = delete;
  Utf8ToWindows1251& operator=(const Utf8ToWindows1251&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Appends the converted `text` to `out`; a character outside the code page
  // (or a malformed byte) gives one "?".
  void Append(std::string_view text, std::string& out) {
    const std::size_t start = out.size();
    // One byte per character at most, so the input length always suffices.
    out.resize(start + text.size());
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* dest = out.data() + start;
    std::size_t dest_left = text.size();
    while (in_left > 0) {
      if (iconv(cd_, &in, &in_left, &dest, &dest_left) != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) {  // not expected for this code page; grow and go on
        const std::size_t used = static_cast<std::size_t>(dest - out.data());
        out.resize(out.size() + in_left + 16);
        dest = out.data() + used;
        dest_left = out.size() - used;
        continue;
      }
      // EILSEQ or EINVAL: one character that cannot be converted.
      std::size_t skip = Utf8SequenceLength(static_cast<unsigned char>(*in));
      if (skip > in_left) skip = in_left;
      in += skip;
      in_left -= skip;
      if (dest_left == 0) {
        const std::size_t used = static_cast<std::size_t>(dest - out.data());
        out.resize(out.size() + 1 + in_left);
        dest = out.data() + used;
        dest_left = out.size() - used;
      }
      *dest++ = '?';
      --dest_left;
    }
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    out.resize(static_cast<std::size_t>(dest - out.data()));
  }

 private:
  iconv_t cd_;
};

// Writes all of `bytes`; returns 0 or the errno of the failure.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

ExportResult Failed(ExportResult::Status status, int error_number) {
  return ExportResult{status, error_number};
}

}  // namespace

ExportResult ExportResultsFile(const std::vector<std::string>& lines, const std::string& path) {
  class VectorLines : public LineSequence {
   public:
    explicit VectorLines(const std::vector<std::string>& lines) : lines_(lines) {}
    std::size_t size() const override { return lines_.size(); }
    std::string_view operator[](std::size_t i) const override { return lines_[i]; }

   private:
    const std::vector<std::string>& lines_;
  };
  return ExportResultsFile(VectorLines(lines), path);
}

ExportResult ExportResultsFile(const LineSequence& lines, const std::string& path) {
  Utf8ToWindows1251 converter;
  if (!converter.ok()) return Failed(ExportResult::Status::WriteFailed, errno);

  // Opened without O_TRUNC: a file that cannot be opened is never cut. It is
  // cut only once the open has succeeded.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return Failed(ExportResult::Status::OpenFailed, errno);

  int error = 0;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
    // Devices and pipes have no length to cut.
    error = errno;
  }

  std::string chunk;
  chunk.reserve(kWriteChunk + 256);
  for (std::size_t i = 0; error == 0 && i < lines.size(); ++i) {
    converter.Append(lines[i], chunk);
    chunk += "\r\n";
    if (chunk.size() >= kWriteChunk) {
      error = WriteAll(fd, chunk);
      chunk.clear();
    }
  }
  if (error == 0) error = WriteAll(fd, chunk);

  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return Failed(ExportResult::Status::WriteFailed, error);
  return ExportResult{};
}

std::string IoErrorText(int error_number) {
  switch (error_number) {
    case ENOSPC:
    case EDQUOT:
      return "Disk full";
    case EACCES:
    case EPERM:
      return "File access denied";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case ENOENT:
      return "File not found";
    default:
      return "I/O error " + std::to_string(error_number);
  }
}

}  // namespace furnace
