/*
 * Encodes report lines and writes them to standard output or, after OpenFile, to a file that gets
 * its content in place only when Finish commits it.
 */
#include "cli/report_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

ReportOutput::ReportOutput(furnace::ReportEncoding encoding) : encoder_(encoding) {}

std::string FileErrorReason(const furnace::FileWriteResult& result) {
  return furnace::FileWriteFailureReason(result);
}

std::string ReportOutput::OpenFile(const std::string& path) {
  path_ = path;
  file_ = std::make_unique<furnace::AtomicFileWriter>();
  const furnace::FileWriteResult opened = file_->Open(path);
  if (opened.ok()) return {};
  // Dropping the writer leaves the object as if no file had been opened.
  file_.reset();
  return "cannot write " + path + ": " + FileErrorReason(opened);
}

bool ReportOutput::AppendLine(std::string line) {
  // After a failed write to standard output nothing more is sent there.
  if (error_ != 0) return false;
  bytes_.clear();
  encoder_.AppendLine(line, bytes_);
  if (file_) return file_->Write(bytes_);
  if (std::fwrite(bytes_.data(), 1, bytes_.size(), stdout) == bytes_.size()) return true;
  error_ = errno;
  return false;
}

std::string ReportOutput::Finish() {
  if (file_) {
    const furnace::FileWriteResult written = file_->Commit();
    file_.reset();
    if (written.ok()) return {};
    return "cannot write " + path_ + ": " + FileErrorReason(written);
  }
  // Buffered bytes may fail only here; an earlier error is kept, as it is the first cause.
  if (std::fflush(stdout) != 0 && error_ == 0) error_ = errno;
  if (error_ == 0) return {};
  return std::string("cannot write the report lines: ") + std::strerror(error_);
}
