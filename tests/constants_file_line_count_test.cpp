// A constants file of more than 2^31 lines still names its refused line
// rightly. The text is 2 GB of line breaks, but the same 2 MB of them mapped
// over and over, so the test needs little memory (the process's resident size
// counts every mapping, though: about 2 GB).

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/constants/constants_file.h"

namespace furnace {
namespace {

constexpr std::size_t kChunk = std::size_t{1} << 21;
constexpr std::size_t kChunks = (std::size_t{1} << 31) / kChunk + 1;  // just over 2^31 bytes

// A shared-memory file of kChunk line breaks, the last bytes replaced by
// `tail`.
int LineBreaks(std::string_view tail) {
  const int file = memfd_create("line-breaks", 0);
  if (file < 0 || ftruncate(file, kChunk) != 0) return -1;
  void* bytes = mmap(nullptr, kChunk, PROT_WRITE, MAP_SHARED, file, 0);
  if (bytes == MAP_FAILED) return -1;
  std::memset(bytes, '\n', kChunk);
  std::memcpy(static_cast<char*>(bytes) + kChunk - tail.size(), tail.data(), tail.size());
  munmap(bytes, kChunk);
  return file;
}

TEST(ConstantsFileLineCount, RefusedLineAfterMoreThan2To31Lines) {
  const int empty_lines = LineBreaks("");
  const int last = LineBreaks("X=1\n");
  ASSERT_GE(empty_lines, 0);
  ASSERT_GE(last, 0);
  const std::size_t size = kChunks * kChunk;
  char* base = static_cast<char*>(
      mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
  ASSERT_NE(base, MAP_FAILED);
  for (std::size_t i = 0; i < kChunks; ++i)
    ASSERT_NE(mmap(base + i * kChunk, kChunk, PROT_READ, MAP_SHARED | MAP_FIXED,
                   i + 1 == kChunks ? last : empty_lines, 0),
              MAP_FAILED);

  const auto parsed = ParseConstantsFile(std::string_view(base, size));
  ASSERT_TRUE(std::holds_alternative<ConstantsFileError>(parsed));
  // Every byte before "X=1\n" ends an empty line.
  EXPECT_EQ(std::get<ConstantsFileError>(parsed).line, static_cast<std::int64_t>(size - 4 + 1));
  EXPECT_GT(std::get<ConstantsFileError>(parsed).line, std::int64_t{1} << 31);

  munmap(base, size);
  close(empty_lines);
  close(last);
}

}  // namespace
}  // namespace furnace
