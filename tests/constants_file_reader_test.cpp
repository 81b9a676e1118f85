// Reading constants files from the system: what is read, and the message of
// every way a file can fail to be read.

#include "engine/constants/constants_file_reader.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace furnace {
namespace {

class ConstantsFileReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/constants-reader-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::string dir_;
};

std::string MessageOf(const ConstantsFileLoad& load) {
  const auto* failure = std::get_if<ConstantsFileFailure>(&load);
  return failure != nullptr ? failure->message : "(read)";
}

TEST_F(ConstantsFileReaderTest, ReadsAndParsesAFile) {
  const auto load = LoadConstantsFile(Write("k.txt", "\xEF\xBB\xBFK=3\nT42=0,5\n"));
  ASSERT_TRUE(std::holds_alternative<std::vector<ConstantsAssignment>>(load)) << MessageOf(load);
  const auto& assignments = std::get<std::vector<ConstantsAssignment>>(load);
  ASSERT_EQ(assignments.size(), 2u);
  EXPECT_EQ(assignments[0].text, "3");
  EXPECT_EQ(assignments[1].section, 42);
}

TEST_F(ConstantsFileReaderTest, EveryFailureSaysWhy) {
  // Just above the limit, without writing 16 MB: a sparse file.
  const std::string large = Write("large.txt", "");
  ASSERT_EQ(truncate(large.c_str(), kConstantsFileLimit + 1), 0);
  const std::string too_large =
      ": more than 16 MB (16777216 bytes), the limit of a constants file";
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {dir_ + "/none.txt", "cannot read '" + dir_ + "/none.txt': No such file or directory"},
      {dir_, "cannot read '" + dir_ + "': Is a directory"},
      // Reading its first page fails (nothing is mapped at address 0).
      {"/proc/self/mem", "cannot read '/proc/self/mem': Input/output error"},
      {large, "cannot read '" + large + "'" + too_large},
      // Endless: read only up to the limit.
      {"/dev/zero", "cannot read '/dev/zero'" + too_large},
      {Write("bad\x1b[2J.txt", "K=1\nD99=1\n"), dir_ + "/bad\\x1b[2J.txt:2: unknown field name 'D99'"},
      {dir_ + "/\xff.txt", "cannot read '" + dir_ + "/\\xff.txt': No such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageOf(LoadConstantsFile(c.path)), c.message);
}

TEST_F(ConstantsFileReaderTest, AFileOfExactlyTheLimitIsRead) {
  const std::string path = Write("limit.txt", "K=3\n# ");
  ASSERT_EQ(truncate(path.c_str(), kConstantsFileLimit), 0);  // a comment line of NULs
  const auto load = LoadConstantsFile(path);
  ASSERT_TRUE(std::holds_alternative<std::vector<ConstantsAssignment>>(load)) << MessageOf(load);
  EXPECT_EQ(std::get<std::vector<ConstantsAssignment>>(load).at(0).text, "3");
}

// More than a pipe holds at once, so the reader must wait for the rest.
std::string MoreThanAPipeHolds() {
  std::string content = "K=3\n";
  while (content.size() < 300 * 1024) content += "# a comment line to fill the pipe\n";
  return content + "S=7\n";
}

void WriteAllAndClose(int descriptor, const std::string& content) {
  for (std::size_t done = 0; done < content.size();) {
    const ssize_t n = write(descriptor, content.data() + done, content.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(descriptor);
}

std::string LastText(const ConstantsFileLoad& load) {
  const auto* assignments = std::get_if<std::vector<ConstantsAssignment>>(&load);
  return assignments != nullptr ? assignments->back().text : MessageOf(load);
}

TEST_F(ConstantsFileReaderTest, APipeIsReadToItsEnd) {
  const std::string content = MoreThanAPipeHolds();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::thread writer([&] { WriteAllAndClose(ends[1], content); });
  const auto load = LoadConstantsDescriptor(ends[0], "standard input");
  writer.join();
  close(ends[0]);
  EXPECT_EQ(LastText(load), "7");

  // A named FIFO: opening it waits for the writer.
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread fifo_writer([&] { WriteAllAndClose(open(fifo.c_str(), O_WRONLY), content); });
  const auto from_fifo = LoadConstantsFile(fifo);
  fifo_writer.join();
  EXPECT_EQ(LastText(from_fifo), "7");
}

TEST_F(ConstantsFileReaderTest, ADescriptorIsNamedAsGiven) {
  const int file = open(Write("x.txt", "X=1\n").c_str(), O_RDONLY);
  EXPECT_EQ(MessageOf(LoadConstantsDescriptor(file, "standard input")),
            "standard input:1: unknown field name 'X'");
  close(file);
  const int dir = open(dir_.c_str(), O_RDONLY);
  EXPECT_EQ(MessageOf(LoadConstantsDescriptor(dir, "standard input")),
            "cannot read standard input: Is a directory");
  close(dir);
}

}  // namespace
}  // namespace furnace
