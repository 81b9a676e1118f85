#include "report_file/atomic_file_writer.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>

namespace furnace {
namespace {

// Bytes gathered before each write.
constexpr std::size_t kWriteChunk = 1 << 16;
// Links followed before giving up, as the kernel does.
constexpr int kMaxLinks = 40;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// What `path` finally names: `target` is the end of its chain of symbolic
// links; `exists` is false when that end does not exist yet. Returns 0 or
// the errno that stopped the walk.
int ResolveLinks(const std::string& path, std::string& target, bool& exists, struct stat& info) {
  target = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    if (::lstat(target.c_str(), &info) != 0) {
      if (errno != ENOENT) return errno;
      exists = false;
      return 0;
    }
    if (!S_ISLNK(info.st_mode)) {
      exists = true;
      return 0;
    }
    std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) >= link.size()) return ENAMETOOLONG;  // grew meanwhile
    link.resize(static_cast<std::size_t>(n));
    if (link.empty()) return ENOENT;
    target = link[0] == '/' ? link : FolderOf(target) + "/" + link;
  }
  return ELOOP;
}

// A name for the temporary file beside the target, unlikely to be in use.
std::string TemporaryName(const std::string& folder) {
  static std::atomic<unsigned> counter{0};
  const auto now = static_cast<unsigned long long>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  return folder + "/.furnace-" + std::to_string(::getpid()) + "-" +
         std::to_string(counter.fetch_add(1)) + "-" + std::to_string(now % 1000000007ULL) + ".tmp";
}

FileWriteResult Result(FileWriteResult::Status status, int error_number) {
  return FileWriteResult{status, error_number};
}

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

FileWriteResult AtomicFileWriter::Open(const std::string& path) {
  Discard();
  error_ = 0;
  buffer_.clear();
  bool exists = false;
  struct stat info {};
  if (const int error = ResolveLinks(path, target_, exists, info); error != 0)
    return Result(FileWriteResult::Status::OpenFailed, error);
  if (exists) {
    // A directory, FIFO or device is not replaced, and opening it could block.
    if (!S_ISREG(info.st_mode))
      return Result(FileWriteResult::Status::OpenFailed, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    // The rename would replace a file the user may not write; refuse as an
    // open in place would.
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
      return Result(FileWriteResult::Status::OpenFailed, errno);
  }

  const std::string folder = FolderOf(target_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName(folder);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                          exists ? 0600 : 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Result(FileWriteResult::Status::OpenFailed, errno);
    }
    fd_ = fd;
    temporary_ = name;
    break;
  }
  if (fd_ < 0) return Result(FileWriteResult::Status::OpenFailed, EEXIST);
  if (exists) {
    // Owner first: changing it may clear the set-user-ID bits that the mode
    // then restores. Only root may give a file away; when this fails the new
    // file simply stays the writer's own.
    const int ownership_kept = ::fchown(fd_, info.st_uid, info.st_gid);
    (void)ownership_kept;
    if (::fchmod(fd_, info.st_mode & 07777) != 0) {
      const int error = errno;
      Discard();
      return Result(FileWriteResult::Status::OpenFailed, error);
    }
  }
  buffer_.reserve(kWriteChunk);
  return FileWriteResult{};
}

bool AtomicFileWriter::Flush() {
  std::string_view bytes = buffer_;
  while (error_ == 0 && !bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
    } else if (n == 0) {
      error_ = EIO;
    } else {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  buffer_.clear();
  return error_ == 0;
}

bool AtomicFileWriter::Write(std::string_view bytes) {
  if (fd_ < 0 && error_ == 0) error_ = EBADF;
  if (error_ != 0) return false;
  if (buffer_.size() + bytes.size() > kWriteChunk && !Flush()) return false;
  if (bytes.size() >= kWriteChunk) {
    buffer_.assign(bytes);
    return Flush();
  }
  buffer_.append(bytes);
  return true;
}

FileWriteResult AtomicFileWriter::Commit() {
  if (fd_ < 0 && error_ == 0) error_ = EBADF;
  if (error_ == 0) Flush();
  if (error_ == 0 && ::fsync(fd_) != 0) error_ = errno;
  if (fd_ >= 0) {
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
  }
  if (error_ == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) error_ = errno;
  if (error_ != 0) {
    Discard();
    return Result(FileWriteResult::Status::WriteFailed, error_);
  }
  temporary_.clear();
  return FileWriteResult{};
}

FileWriteResult WriteFileAtomically(const std::string& path, std::string_view content) {
  AtomicFileWriter writer;
  if (const FileWriteResult opened = writer.Open(path); !opened.ok()) return opened;
  writer.Write(content);
  return writer.Commit();
}

}  // namespace furnace
