#include "engine/constants/constants_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/constants/printable_text.h"

namespace furnace {
namespace {

struct ReadFailure {
  std::string reason;
  bool too_large = false;
};

std::string TooLargeReason() {
  return "more than " + std::to_string(kConstantsFileLimit / (1024 * 1024)) + " MB (" +
         std::to_string(kConstantsFileLimit) + " bytes), the limit of a constants file";
}

// Everything `descriptor` gives up to its end, or why not. Reads at most
// kConstantsFileLimit + 1 bytes, so an endless source such as /dev/zero
// ends in the size failure instead of filling the memory.
std::variant<std::string, ReadFailure> ReadAll(int descriptor) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) return ReadFailure{std::strerror(errno)};
  if (S_ISDIR(status.st_mode)) return ReadFailure{std::strerror(EISDIR)};
  std::string content;
  if (S_ISREG(status.st_mode)) {
    if (status.st_size > static_cast<off_t>(kConstantsFileLimit)) return ReadFailure{TooLargeReason(), true};
    content.reserve(static_cast<std::size_t>(status.st_size) + 1);  // + 1: the read that sees the end
  }
  constexpr std::size_t kChunk = 64 * 1024;
  for (;;) {
    const std::size_t room = kConstantsFileLimit + 1 - content.size();
    const std::size_t old_size = content.size();
    // A regular file is read into the room reserved for its size (a small
    // file then costs no 64 KB of zeroed pages); a pipe or a file that grew
    // goes on in chunks.
    const std::size_t spare = content.capacity() - old_size;
    const std::size_t chunk = spare > 0 && S_ISREG(status.st_mode) ? spare : kChunk;
    const std::size_t want = room < chunk ? room : chunk;
    content.resize(old_size + want);
    const ssize_t got = read(descriptor, content.data() + old_size, want);
    if (got < 0) {
      const int error = errno;
      content.resize(old_size);
      if (error == EINTR) continue;
      return ReadFailure{std::strerror(error)};
    }
    content.resize(old_size + static_cast<std::size_t>(got));
    if (content.size() > kConstantsFileLimit) return ReadFailure{TooLargeReason(), true};
    if (got == 0) return content;
  }
}

// Why a file that is not a regular file is refused, by its kind.
std::string NotRegularReason(mode_t mode) {
  if (S_ISDIR(mode)) return std::strerror(EISDIR);
  const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "a special file";
  return std::string(kind) + ", not a regular file";
}

// Parses what was read. `shown_name` is the name as messages give it.
ConstantsFileLoad Load(int descriptor, const std::string& shown_name,
                       const std::string& quoted_name) {
  auto read = ReadAll(descriptor);
  if (const auto* failed = std::get_if<ReadFailure>(&read))
    return ConstantsFileFailure{
        "cannot read " + quoted_name + ": " + failed->reason,
        failed->too_large ? ConstantsFileFailure::Kind::TooLarge
                          : ConstantsFileFailure::Kind::Unreadable,
        quoted_name, failed->too_large ? std::string() : failed->reason, {}};
  auto parsed = ParseConstantsFile(std::get<std::string>(read));
  if (const auto* refused = std::get_if<ConstantsFileError>(&parsed))
    return ConstantsFileFailure{
        shown_name + ":" + std::to_string(refused->line) + ": " + refused->reason,
        ConstantsFileFailure::Kind::BadLine, shown_name, {}, *refused};
  return std::move(std::get<std::vector<ConstantsAssignment>>(parsed));
}

}  // namespace

ConstantsFileLoad LoadConstantsFile(const std::string& path) {
  const std::string shown = PrintableText(path);
  const std::string quoted = "'" + shown + "'";
  int descriptor;
  do {
    descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    const std::string reason = std::strerror(errno);
    return ConstantsFileFailure{"cannot read " + quoted + ": " + reason,
                                ConstantsFileFailure::Kind::Unreadable, quoted, reason, {}};
  }
  ConstantsFileLoad result = Load(descriptor, shown, quoted);
  close(descriptor);
  return result;
}

ConstantsFileLoad LoadRegularConstantsFile(const std::string& path) {
  const std::string shown = PrintableText(path);
  const std::string quoted = "'" + shown + "'";
  const auto refused = [&](const std::string& reason,
                           ConstantsFileFailure::Kind kind = ConstantsFileFailure::Kind::Unreadable) {
    return ConstantsFileFailure{"cannot read " + quoted + ": " + reason, kind, quoted,
                                kind == ConstantsFileFailure::Kind::Unreadable ? reason : "", {}};
  };
  const auto kind_of = [](mode_t mode) {
    return S_ISDIR(mode) ? ConstantsFileFailure::Kind::Unreadable
                         : ConstantsFileFailure::Kind::NotRegular;
  };
  // Looked at before it is opened, so that no device is opened at all (an
  // open may act on a device); checked again on the open file, which is
  // the one read.
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return refused(std::strerror(errno));
  if (!S_ISREG(status.st_mode))
    return refused(NotRegularReason(status.st_mode), kind_of(status.st_mode));
  int descriptor;
  do {
    descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return refused(std::strerror(errno));
  std::string reason;
  ConstantsFileFailure::Kind kind = ConstantsFileFailure::Kind::Unreadable;
  if (fstat(descriptor, &status) != 0) {
    reason = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    reason = NotRegularReason(status.st_mode);
    kind = kind_of(status.st_mode);
  }
  if (!reason.empty()) {
    close(descriptor);
    return refused(reason, kind);
  }
  ConstantsFileLoad result = Load(descriptor, shown, quoted);
  close(descriptor);
  return result;
}

ConstantsFileLoad LoadConstantsDescriptor(int descriptor, const std::string& name) {
  const std::string shown = PrintableText(name);
  return Load(descriptor, shown, shown);
}

}  // namespace furnace
