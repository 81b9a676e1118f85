// Constants files and the table of field texts.

#include "engine/constants/constants_file.h"

#include <gtest/gtest.h>

#include "engine/constants/default_field_texts.h"
#include "engine/constants/printable_text.h"

namespace furnace {
namespace {

TEST(ConstantsFile, AssignmentsAreKeptVerbatim) {
  const auto parsed = ParseConstantsFile("# comment\n\nK=0\r\nT1= 0,5 \nA=\nD42=x=y\nS=100");
  ASSERT_TRUE(std::holds_alternative<std::vector<ConstantsAssignment>>(parsed));
  FieldTextTable table;
  ApplyConstants(std::get<std::vector<ConstantsAssignment>>(parsed), table);
  EXPECT_EQ(table.GlobalText(GlobalField::ModeCount), "0");
  EXPECT_EQ(table.GlobalText(GlobalField::Conductivity), "");
  EXPECT_EQ(table.GlobalText(GlobalField::TimeStep), "100");
  EXPECT_EQ(table.SectionText(1, SectionField::SetTemperature), " 0,5 ");
  EXPECT_EQ(table.SectionText(42, SectionField::PointCount), "x=y");
  EXPECT_EQ(table.SectionText(2, SectionField::PointCount), "8");  // untouched default
}

// A field named again takes the later text in place: a file of a million
// lines that name K holds one assignment, and a bad line after them still
// refuses the file.
TEST(ConstantsFile, AFieldNamedAgainKeepsOneAssignment) {
  std::string content = "K=1\nT7=0,1\n";
  for (int i = 0; i < 1000000; ++i) content += "K=" + std::to_string(i % 10) + "\nT7=x\n";
  content += "T7=0,4\n";
  const auto parsed = ParseConstantsFile(content);
  ASSERT_TRUE(std::holds_alternative<std::vector<ConstantsAssignment>>(parsed));
  const auto& assignments = std::get<std::vector<ConstantsAssignment>>(parsed);
  ASSERT_EQ(assignments.size(), 2u);
  EXPECT_EQ(assignments[0].global_field, GlobalField::ModeCount);
  EXPECT_EQ(assignments[0].text, "9");
  EXPECT_EQ(assignments[1].section, 7);
  EXPECT_EQ(assignments[1].text, "0,4");
  const auto refused = ParseConstantsFile(content + "X=1\n");
  ASSERT_TRUE(std::holds_alternative<ConstantsFileError>(refused));
  EXPECT_EQ(std::get<ConstantsFileError>(refused).line, 2000004);
}

TEST(ConstantsFile, BadLinesAreRefusedWithTheirNumber) {
  const struct {
    const char* content;
    int line;
  } cases[] = {
      {"K=1\nnothing here\n", 2},
      {"D43=1", 1},
      {"D0=1", 1},
      {"D01=1", 1},
      {"s=1", 1},
      {"X=1", 1},
      {"\n\n L1=5", 3},
      {"=5", 1},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseConstantsFile(c.content);
    ASSERT_TRUE(std::holds_alternative<ConstantsFileError>(parsed)) << c.content;
    EXPECT_EQ(std::get<ConstantsFileError>(parsed).line, c.line) << c.content;
  }
}

TEST(ConstantsFile, LeadingByteOrderMarkIsSkipped) {
  const auto parsed = ParseConstantsFile("\xEF\xBB\xBFK=3\r\nS=7\n");
  ASSERT_TRUE(std::holds_alternative<std::vector<ConstantsAssignment>>(parsed));
  FieldTextTable table;
  ApplyConstants(std::get<std::vector<ConstantsAssignment>>(parsed), table);
  EXPECT_EQ(table.GlobalText(GlobalField::ModeCount), "3");
  EXPECT_EQ(table.GlobalText(GlobalField::TimeStep), "7");
  // Only at the very start: elsewhere it is part of the line.
  const auto later = ParseConstantsFile("K=3\n\xEF\xBB\xBFS=7\n");
  ASSERT_TRUE(std::holds_alternative<ConstantsFileError>(later));
  EXPECT_EQ(std::get<ConstantsFileError>(later).line, 2);
}

TEST(ConstantsFile, UnknownNamesAreQuotedSafely) {
  const struct {
    std::string content;
    const char* reason;
  } cases[] = {
      {"D99=1", "unknown field name 'D99'"},
      {"\x1b]0;title\x07\x1b[2J=1", "unknown field name '\\x1b]0;title\\x07\\x1b[2J'"},
      // A long name is cut at a character boundary: 39 "x" and a two-byte
      // letter that would straddle the 40th byte.
      {std::string(39, 'x') + "Ж" + std::string(1000, 'y') + "=1",
       "unknown field name 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...'"},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseConstantsFile(c.content);
    ASSERT_TRUE(std::holds_alternative<ConstantsFileError>(parsed)) << c.content;
    EXPECT_EQ(std::get<ConstantsFileError>(parsed).reason, c.reason);
  }
}

TEST(PrintableText, EscapesControlsAndBrokenUtf8Only) {
  const struct {
    std::string text;
    const char* shown;
  } cases[] = {
      {"plain S=100, \\x41 and a backslash", "plain S=100, \\x41 and a backslash"},
      {"Печь №1 ∑ 😀", "Печь №1 ∑ 😀"},
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\xc2\x9b" "1m \xc2\xa0", "\\xc2\\x9b" "1m \xc2\xa0"},  // C1 CSI; a no-break space stays
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xd0", "\\xd0"},                  // a cut sequence
      {"\xc0\xaf", "\\xc0\\xaf"},          // an overlong "/"
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrintableText(c.text), c.shown) << c.text;
    EXPECT_EQ(PrintableText(PrintableText(c.text)), c.shown) << c.text;
  }
}

TEST(DefaultFieldTexts, MatchTheWindows) {
  EXPECT_EQ(DefaultGlobalText(GlobalField::TimeStep), "100");
  EXPECT_EQ(DefaultGlobalText(GlobalField::ModeCount), "4");
  EXPECT_EQ(DefaultGlobalText(GlobalField::Conductivity), "0,2");
  // The D defaults of sections 1..42, one column of the window (7 sections)
  // per group.
  const std::string d = std::string("5875757") + "4745747" + "7475747" + "7477565" + "6566565" +
                        "6566565";
  for (int n = 1; n <= kSectionCount; ++n)
    EXPECT_EQ(DefaultSectionText(n, SectionField::PointCount), d.substr(n - 1, 1)) << n;
  EXPECT_EQ(DefaultSectionText(17, SectionField::SegmentLength), "10");
  EXPECT_EQ(DefaultSectionText(17, SectionField::SetTemperature), "0,3");
}

}  // namespace
}  // namespace furnace
