#include "report_file/atomic_file_writer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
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
// The hidden names of temporary files: ".furnace-PID-COUNTER-CLOCK.tmp".
constexpr std::string_view kTemporaryPrefix = ".furnace-";
constexpr std::string_view kTemporarySuffix = ".tmp";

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

// A name for the temporary file in `folder`, unlikely to be in use.
std::string TemporaryName(const std::string& folder) {
  static std::atomic<unsigned> counter{0};
  const auto now = static_cast<unsigned long long>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  return folder + "/" + std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" +
         std::to_string(counter.fetch_add(1)) + "-" + std::to_string(now % 1000000007ULL) +
         std::string(kTemporarySuffix);
}

// The process that made the temporary file `name`, or 0 when `name` is not
// one of ours.
pid_t TemporaryOwner(std::string_view name) {
  if (name.size() <= kTemporaryPrefix.size() + kTemporarySuffix.size() ||
      name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix ||
      name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix)
    return 0;
  name.remove_prefix(kTemporaryPrefix.size());
  long long pid = 0;
  std::size_t i = 0;
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < (1LL << 31); ++i)
    pid = pid * 10 + (name[i] - '0');
  if (i == 0 || i >= name.size() || name[i] != '-' || pid <= 0 || pid >= (1LL << 31)) return 0;
  return static_cast<pid_t>(pid);
}

// True when the file system cannot make an unnamed file in the folder (or
// the kernel knows no O_TMPFILE), so a named temporary file must serve.
bool UnnamedFilesUnsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The new name is in place either way; a folder that cannot be synced
  // (some file systems refuse) does not undo the write.
  const int synced = ::fsync(fd);
  (void)synced;
  ::close(fd);
}

std::atomic<FileCallRecorder> file_call_recorder{nullptr};

// The calls that put the data and the names on the disk, each told to the
// recorder first (RecordFileCalls).
void Note(const char* call) {
  if (const FileCallRecorder recorder = file_call_recorder.load(std::memory_order_relaxed)) recorder(call);
}
int SyncData(int fd) {
  Note("fsync");
  return ::fsync(fd);
}
int LinkAt(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  Note("link");
  return ::linkat(from_dir, from, to_dir, to, flags);
}
int Rename(const char* from, const char* to) {
  Note("rename");
  return ::rename(from, to);
}

FileWriteResult Result(FileWriteResult::Status status, int error_number) {
  return FileWriteResult{status, error_number};
}

}  // namespace

void RecordFileCalls(FileCallRecorder recorder) { file_call_recorder.store(recorder); }

std::string FileWriteFailureReason(const FileWriteResult& result) {
  if (result.error_number == EINVAL) return "not a regular file";
  return std::strerror(result.error_number);
}

void RemoveStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dir_fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t owner = TemporaryOwner(entry->d_name);
    if (owner == 0 || owner == ::getpid()) continue;
    // Only a process that is gone leaves its file for good; one that runs
    // (or runs as another user, EPERM) may still be writing it.
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    struct stat info {};
    if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
      continue;
    ::unlinkat(dir_fd, entry->d_name, 0);
  }
  ::closedir(dir);
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  unnamed_ = false;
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
    // A directory, FIFO, device or socket is not replaced, and opening it
    // could block or write to the device.
    if (!S_ISREG(info.st_mode))
      return Result(FileWriteResult::Status::OpenFailed, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    // The rename would replace a file the user may not write; refuse as an
    // open in place would.
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
      return Result(FileWriteResult::Status::OpenFailed, errno);
  }

  folder_ = FolderOf(target_);
  RemoveStaleTemporaries(folder_);
  const mode_t mode = exists ? 0600 : 0666;
  fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd_ >= 0) {
    unnamed_ = true;
  } else if (!UnnamedFilesUnsupported(errno)) {
    return Result(FileWriteResult::Status::OpenFailed, errno);
  } else {
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      const std::string name = TemporaryName(folder_);
      fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
      if (fd_ >= 0) {
        temporary_ = name;
      } else if (errno != EEXIST) {
        return Result(FileWriteResult::Status::OpenFailed, errno);
      }
    }
    if (fd_ < 0) return Result(FileWriteResult::Status::OpenFailed, EEXIST);
  }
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

// Gives the synced unnamed file a hidden name beside the target. Linking by
// descriptor needs a privilege; the /proc/self/fd path does the same without
// it.
bool AtomicFileWriter::NameTemporary() {
  const std::string by_path = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName(folder_);
    if (LinkAt(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ||
        (errno != EEXIST &&
         LinkAt(AT_FDCWD, by_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)) {
      temporary_ = name;
      unnamed_ = false;
      return true;
    }
    if (errno != EEXIST) {
      error_ = errno;
      return false;
    }
  }
  error_ = EEXIST;
  return false;
}

FileWriteResult AtomicFileWriter::Commit() {
  if (fd_ < 0 && error_ == 0) error_ = EBADF;
  if (error_ == 0) Flush();
  // The data is on the disk before any name shows it.
  if (error_ == 0 && SyncData(fd_) != 0) error_ = errno;
  if (error_ == 0 && unnamed_) NameTemporary();
  if (fd_ >= 0) {
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
  }
  if (error_ == 0) {
    // The target may have been swapped for something else since Open().
    struct stat info {};
    if (::lstat(target_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) error_ = EINVAL;
  }
  if (error_ == 0 && Rename(temporary_.c_str(), target_.c_str()) != 0) error_ = errno;
  if (error_ != 0) {
    Discard();
    return Result(FileWriteResult::Status::WriteFailed, error_);
  }
  temporary_.clear();
  SyncFolder(folder_);
  return FileWriteResult{};
}

FileWriteResult WriteFileAtomically(const std::string& path, std::string_view content) {
  AtomicFileWriter writer;
  if (const FileWriteResult opened = writer.Open(path); !opened.ok()) return opened;
  writer.Write(content);
  return writer.Commit();
}

}  // namespace furnace
