#pragma once
// Reading a constants file from the system, for both programs: the whole
// file within a size limit, parsed, and every failure a message that says
// why.

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "engine/constants/constants_file.h"

namespace furnace {

// The most a constants file may hold: far more than the 129 texts need, and
// little enough that reading it keeps the memory of the program small.
inline constexpr std::size_t kConstantsFileLimit = 16 * 1024 * 1024;

// Why a constants file cannot be used: one line for the user, naming the
// file with its control characters escaped (see PrintableText).
struct ConstantsFileFailure {
  std::string message;
  // The parts of `message`, for a program that words it in another
  // language: the file as the message names it (escaped; quoted for a
  // path), and either why it could not be read (the system's error text;
  // empty when it is larger than kConstantsFileLimit or, for
  // LoadRegularConstantsFile, not a regular file nor a directory) or the
  // refused line.
  enum class Kind { Unreadable, TooLarge, NotRegular, BadLine };
  Kind kind = Kind::Unreadable;
  std::string file;
  std::string reason;
  ConstantsFileError line;
};

using ConstantsFileLoad = std::variant<std::vector<ConstantsAssignment>, ConstantsFileFailure>;

// Reads the file at `path` (the bytes as given, in any encoding) whole and
// parses it (see ParseConstantsFile). Any file that can be read to its end
// will do: a regular file, a FIFO, a device. Fails, reading nothing more,
// for a file that cannot be opened or read (the reason is the system's
// error text), a directory, and a file of more than kConstantsFileLimit
// bytes (a regular file is refused by its size before it is read; from
// anything else at most one byte more than the limit is read). A refused
// line names the file and the line. Examples:
//   "/tmp/none"   -> "cannot read '/tmp/none': No such file or directory"
//   "/tmp"        -> "cannot read '/tmp': Is a directory"
//   "/dev/zero"   -> "cannot read '/dev/zero': more than 16 MB (16777216 bytes), the limit of a constants file"
//   a file "x.txt" with "D99=1" on line 3 -> "x.txt:3: unknown field name 'D99'"
ConstantsFileLoad LoadConstantsFile(const std::string& path);

// The same for a regular file only, for a program that must not wait on its
// reads (the desktop program reads on its user-interface thread): a FIFO, a
// device or a socket is refused at once, before anything is read, and the
// open itself never waits (a FIFO is opened without waiting for a writer).
// Examples:
//   a FIFO "/tmp/f"      -> "cannot read '/tmp/f': a FIFO, not a regular file"
//   "/dev/null"          -> "cannot read '/dev/null': a character device, not a regular file"
//   a socket "/tmp/s"    -> "cannot read '/tmp/s': a socket, not a regular file"
//   "/tmp"               -> "cannot read '/tmp': Is a directory"
ConstantsFileLoad LoadRegularConstantsFile(const std::string& path);

// The same for a descriptor that is already open (standard input: 0), named
// `name` in the messages, without quotes ("cannot read standard input:
// Is a directory", "standard input:3: ..."). The descriptor is read to its
// end and left open.
ConstantsFileLoad LoadConstantsDescriptor(int descriptor, const std::string& name);

}  // namespace furnace
