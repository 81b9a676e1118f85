// Constants files and the table of field texts.

#include "engine/constants/constants_file.h"

#include <gtest/gtest.h>

#include "engine/constants/default_field_texts.h"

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
