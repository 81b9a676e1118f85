#include "cli/picture_program.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// The directory of the running program, with its final "/", or "" when
// the kernel does not tell it.
std::string OwnDirectory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string own(path, static_cast<std::size_t>(n));
  const std::size_t slash = own.rfind('/');
  return slash == std::string::npos ? std::string() : own.substr(0, slash + 1);
}

}  // namespace

std::string StartPictureProgram(const furnace::SectionHistoryRequest& request,
                                char decimal_separator, furnace::EngineKind engine, int threads,
                                const std::vector<std::string>& files) {
  const std::string program = OwnDirectory() + "furnace-plot";
  // Started under furnace-cli's name, so that its messages are the tool's.
  std::vector<std::string> arguments{
      "furnace-cli",
      std::string("--decimal-separator=") + decimal_separator,
      engine == furnace::EngineKind::Literal ? "--engine=literal" : "--engine=fast",
      "--history=" + std::to_string(request.section),
      "--plot=" + request.plot_file,
  };
  if (threads > 0) arguments.push_back("--threads=" + std::to_string(threads));
  arguments.push_back("--");
  arguments.insert(arguments.end(), files.begin(), files.end());

  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  return program + ": " + std::strerror(errno);
}
