// Preloaded into a test's process: open() with O_TMPFILE fails as on a file
// system that cannot make unnamed files, so the writer's named fallback runs.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

using OpenFunction = int (*)(const char*, int, ...);

int Forward(const char* symbol, OpenFunction& next, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if (next == nullptr) next = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, symbol));
  return next(path, flags, mode);
}

mode_t ModeOf(va_list args) { return static_cast<mode_t>(va_arg(args, int)); }

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  static OpenFunction next = nullptr;
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(args);
  va_end(args);
  return Forward("open", next, path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  static OpenFunction next = nullptr;
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(args);
  va_end(args);
  return Forward("open64", next, path, flags, mode);
}
