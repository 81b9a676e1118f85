// Reading constants files from the system: what is read, and the message of
// every way a file can fail to be read.

#include "engine/constants/constants_file_reader.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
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

// The desktop's reader takes regular files only, and refuses the others at
// once: a FIFO without a writer, whose blocking open would wait for ever, a
// device node (made here, never opened) and a socket. A link to a regular
// file is followed.
TEST_F(ConstantsFileReaderTest, OnlyARegularFileIsReadWithoutWaiting) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string chr = dir_ + "/chr", blk = dir_ + "/blk";
  ASSERT_EQ(mknod(chr.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0) << std::strerror(errno);
  ASSERT_EQ(mknod(blk.c_str(), S_IFBLK | 0600, makedev(7, 0)), 0) << std::strerror(errno);
  const std::string socket_path = dir_ + "/socket";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const std::string file = Write("k.txt", "K=7\n"), link = dir_ + "/link";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  const std::string fifo_link = dir_ + "/fifo-link";
  ASSERT_EQ(symlink(fifo.c_str(), fifo_link.c_str()), 0);

  const struct {
    std::string path, message;
  } cases[] = {
      {fifo, "cannot read '" + fifo + "': a FIFO, not a regular file"},
      {fifo_link, "cannot read '" + fifo_link + "': a FIFO, not a regular file"},
      {chr, "cannot read '" + chr + "': a character device, not a regular file"},
      {blk, "cannot read '" + blk + "': a block device, not a regular file"},
      {socket_path, "cannot read '" + socket_path + "': a socket, not a regular file"},
      {dir_, "cannot read '" + dir_ + "': Is a directory"},
      {dir_ + "/none", "cannot read '" + dir_ + "/none': No such file or directory"},
      {link, "(read)"},
  };
  // Should a read wait on the FIFO after all, a writer comes by after two
  // seconds and ends it, so that the test fails by the clock, not by hanging.
  std::atomic<bool> done{false};
  std::thread rescue([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (!done) {
      const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const auto load = LoadRegularConstantsFile(c.path);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.path;
    EXPECT_EQ(MessageOf(load), c.message);
  }
  done = true;
  rescue.join();
  EXPECT_EQ(LastText(LoadRegularConstantsFile(link)), "7");
  close(listener);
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
