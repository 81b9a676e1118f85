// The atomic writer puts the file's data on the disk before any name shows
// it: the calls it makes, in order, through its recording seam.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "report_file/atomic_file_writer.h"

namespace furnace {
namespace {

std::vector<std::string> calls;
void Record(const char* call) { calls.emplace_back(call); }

std::string ContentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Over a new file and over an old one: the data is synced before the
// temporary file is linked under its name and before the rename.
TEST(AtomicFileWriter, SyncsTheDataBeforeAnyNameShowsIt) {
  char folder[] = "/tmp/furnace-writer-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/1.txt";
  RecordFileCalls(Record);
  for (const char* content : {"first\r\n", "second\r\n"}) {
    SCOPED_TRACE(content);
    calls.clear();
    ASSERT_TRUE(WriteFileAtomically(path, content).ok());
    EXPECT_EQ(ContentOf(path), content);
    bool synced = false;
    for (const std::string& call : calls) {
      if (call == "fsync") {
        synced = true;
      } else if (call == "link" || call == "rename") {
        EXPECT_TRUE(synced) << call << " before the data was synced";
      }
    }
    EXPECT_TRUE(synced);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "rename");
  }
  RecordFileCalls(nullptr);
  std::remove(path.c_str());
  rmdir(folder);
}

}  // namespace
}  // namespace furnace
