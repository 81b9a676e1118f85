#pragma once
// Replacing a file as a whole: the new content goes to a temporary file in
// the target's folder, which is renamed over the target only when every byte
// has been written, so a failure leaves the old file as it was.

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
  int error_number = 0;  // errno of the failure

  bool ok() const { return status == Status::Written; }
};

// One replacement of one file. Open() prepares the temporary file, Write()
// adds bytes, Commit() renames it over the target; a writer destroyed
// without a successful Commit() removes its temporary file.
//
// The target is the end of the chain of symbolic links starting at `path`
// (a link to a file that does not exist yet gives that file). An existing
// target keeps its permission bits and, where the process may set them, its
// owner and group; a new one gets 0666 less the umask.
//
// Example: Open("1.txt"), Write("a\r\n"), Commit() -> 1.txt holds "a\r\n";
// with 1.txt a FIFO, Open() returns OpenFailed without blocking.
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
  // Writes what is buffered, syncs, closes and renames. Call once.
  FileWriteResult Commit();

  // The file that Commit() replaces, after a successful Open().
  const std::string& TargetPath() const { return target_; }

 private:
  bool Flush();
  void Discard();

  int fd_ = -1;
  int error_ = 0;
  std::string target_;
  std::string temporary_;
  std::string buffer_;
};

// Replaces the file at `path` with `content` as above.
FileWriteResult WriteFileAtomically(const std::string& path, std::string_view content);

}  // namespace furnace
