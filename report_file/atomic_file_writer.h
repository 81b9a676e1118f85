#pragma once
// Replacing a file as a whole: the new content goes to an unnamed temporary
// file in the target's folder, which gets a name and is renamed over the
// target only when every byte has been written and synced, so a failure, or
// the process's end by any signal, leaves the old file as it was and no
// temporary file beside it.

#include <string>
#include <string_view>

namespace furnace {

// How an attempt to write a file ended.
struct FileWriteResult {
  enum class Status {
    Written,
    // The file could not be opened: the target is a directory, a FIFO, a
    // device or another non-regular file, a file the user may not write, or
    // the folder allows no new file. Nothing was written.
    OpenFailed,
    // Writing, flushing or the final rename failed; the target keeps its old
    // content (or stays absent) and no temporary file is left.
    WriteFailed,
  };
  Status status = Status::Written;
  int error_number = 0;  // errno of the failure; EINVAL for a non-regular target

  bool ok() const { return status == Status::Written; }
};

// Why a write failed, in English: "not a regular file" for a FIFO, device,
// socket or other file that is never replaced, else the system's text for
// the error ("Is a directory", "No space left on device").
std::string FileWriteFailureReason(const FileWriteResult& result);

// One replacement of one file. Open() prepares the temporary file, Write()
// adds bytes, Commit() puts it in place of the target; a writer destroyed
// without a successful Commit() leaves nothing behind.
//
// The target is the end of the chain of symbolic links starting at `path`
// (a link to a file that does not exist yet gives that file); only a regular
// file or a name not in use is replaced, and nothing else is ever opened, so
// a FIFO is refused without blocking. An existing target keeps its
// permission bits and, where the process may set them, its owner and group;
// a new one gets 0666 less the umask.
//
// The temporary file is made with O_TMPFILE, so it has no name while it is
// written and vanishes with the process however that ends; at Commit() it
// is synced, linked under a hidden unique name and renamed over the target.
// Where the file system cannot make unnamed files, it is a hidden named file
// from the start. Either way a hidden name left by a process that died
// (killed between link and rename, or during a named write) is removed by
// the next Open() into that folder.
//
// Example: Open("1.txt"), Write("a\r\n"), Commit() -> 1.txt holds "a\r\n";
// with 1.txt a FIFO, Open() returns OpenFailed (EINVAL) at once.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  FileWriteResult Open(const std::string& path);
  // Buffers and writes `bytes`. Returns false once any write has failed;
  // Commit() then reports the failure.
  bool Write(std::string_view bytes);
  // Writes what is buffered, syncs, names and renames. Call once.
  FileWriteResult Commit();

  // The file that Commit() replaces, after a successful Open().
  const std::string& TargetPath() const { return target_; }

 private:
  bool Flush();
  bool NameTemporary();
  void Discard();

  int fd_ = -1;
  int error_ = 0;
  bool unnamed_ = false;   // fd_ is an O_TMPFILE file without a name yet
  std::string target_;
  std::string folder_;
  std::string temporary_;  // the temporary file's name, once it has one
  std::string buffer_;
};

// For tests: `recorder` is told, in order, of each call by which a writer
// puts a file's data and names on the disk ("fsync" of the file, "link" of
// its hidden name, "rename" over the target) just before it is made; none
// are told when it is null (the default).
using FileCallRecorder = void (*)(const char* call);
void RecordFileCalls(FileCallRecorder recorder);

// Replaces the file at `path` with `content` as above.
FileWriteResult WriteFileAtomically(const std::string& path, std::string_view content);

// Removes from `folder` the hidden temporary files this writer names
// (".furnace-PID-...tmp") whose process no longer runs. Open() calls it.
void RemoveStaleTemporaries(const std::string& folder);

}  // namespace furnace
