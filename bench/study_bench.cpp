// Benchmark of the parameter study: 100 variants of the default furnace
// (K = 4 ... 400 step 4) as one study on every core, side by side with 100
// separate furnace-cli runs of the same constants started at once, in one
// run of this program. Prints both times and their ratio.
//
//   furnace-study-bench FURNACE-CLI [--threads=N]

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine/constants/field_text_table.h"
#include "engine/study/parameter_study.h"
#include "report_file/atomic_file_writer.h"

extern char** environ;

namespace {

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Starts `argv` with standard output on /dev/null.
pid_t Start(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Starts every run at once and waits for all; the seconds from the first
// start to the last end, or a negative number when one failed.
double SeparateRuns(const std::vector<std::vector<std::string>>& runs) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> pids;
  for (const auto& run : runs) pids.push_back(Start(run));
  bool ok = true;
  for (pid_t pid : pids) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      ok = false;
  }
  return ok ? Since(start) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: furnace-study-bench FURNACE-CLI [--threads=N]\n");
    return 2;
  }
  const std::string cli = argv[1];
  int threads = 0;
  if (argc > 2 && std::strncmp(argv[2], "--threads=", 10) == 0) threads = std::atoi(argv[2] + 10);
  const unsigned cores = std::thread::hardware_concurrency();

  const auto values = std::get<std::vector<std::string>>(furnace::ParseStudyValues("4:400:4", ','));
  const furnace::StudyParameter K = *furnace::ParseStudyParameter("K");
  furnace::StudyOptions options;
  options.decimal_separator = ',';
  options.threads = threads;
  std::size_t lines = 0, errors = 0;
  const auto start = std::chrono::steady_clock::now();
  furnace::RunParameterStudy(furnace::FieldTextTable(), K, values, options,
                             [&](const furnace::StudyVariant& v) {
                               lines += v.summary.lines;
                               errors += v.summary.error ? 1 : 0;
                             });
  const double study = Since(start);

  // The same 100 constants sets, one file each, for the separate runs.
  char folder[] = "/tmp/furnace-study-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  std::vector<std::string> files;
  for (const std::string& value : values) {
    files.push_back(std::string(folder) + "/K" + value + ".txt");
    if (!furnace::WriteFileAtomically(files.back(), "K=" + value + "\n").ok()) return 1;
  }
  std::vector<std::vector<std::string>> one_thread, every_core;
  for (const std::string& file : files) {
    one_thread.push_back({cli, "--decimal-separator=,", "--quiet", "--threads=1", file});
    every_core.push_back({cli, "--decimal-separator=,", "--quiet", file});
  }
  const double separate_one = SeparateRuns(one_thread);
  const double separate_every = SeparateRuns(every_core);
  for (const std::string& file : files) unlink(file.c_str());
  rmdir(folder);

  std::printf("parameter study, 100 variants of the default furnace (K = 4 ... 400 step 4), %u cores\n",
              cores);
  std::printf("  study in one process (%s runs at once): %8.2f s  (%zu lines, %zu errors)\n",
              threads > 0 ? std::to_string(threads).c_str() : "every core", study, lines, errors);
  std::printf("  100 furnace-cli --threads=1 at once:     %8.2f s  study / these = %.2f\n",
              separate_one, separate_one > 0 ? study / separate_one : 0.0);
  std::printf("  100 furnace-cli (every core) at once:    %8.2f s  study / these = %.2f\n",
              separate_every, separate_every > 0 ? study / separate_every : 0.0);
  return separate_one < 0 || separate_every < 0 ? 1 : 0;
}
