// Writing the field texts as a constants file: the lines, and that every text
// a line can hold reads back unchanged.

#include "engine/constants/constants_file_writer.h"

#include <gtest/gtest.h>

#include <variant>

#include "engine/constants/constants_file.h"
#include "engine/constants/field_text_table.h"

namespace furnace {
namespace {

// The table that `content` reads back to, over the defaults.
FieldTextTable ReadBack(const std::string& content) {
  const auto parsed = ParseConstantsFile(content);
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. A refused
  // file fails here and still yields the default table.
  EXPECT_TRUE(std::holds_alternative<std::vector<ConstantsAssignment>>(parsed));
  FieldTextTable table;
  if (const auto* a = std::get_if<std::vector<ConstantsAssignment>>(&parsed))
    ApplyConstants(*a, table);
  return table;
}

TEST(ConstantsFileWriter, AllFieldsInAStableOrder) {
  FieldTextTable texts;
  texts.SetGlobalText(GlobalField::ModeCount, "7");
  const auto written = FormatConstantsFile(texts);
  ASSERT_TRUE(std::holds_alternative<std::string>(written));
  const std::string& file = std::get<std::string>(written);
  // The search for the first line break skips the opening line, whatever it says; the six lines
  // after it are 34 bytes.
  EXPECT_EQ(file.substr(file.find('\n') + 1, 34), "S=100\nK=7\nA=0,2\nD1=5\nL1=10\nT1=0,3\n");
  EXPECT_EQ(file.substr(file.size() - 21), "D42=5\nL42=10\nT42=0,3\n");
  // 3 global fields and 3 for each of 42 sections: 3 + 3 * 42 = 129.
  EXPECT_EQ(std::get<std::vector<ConstantsAssignment>>(ParseConstantsFile(file)).size(), 129u);
}

TEST(ConstantsFileWriter, TextsReadBackByteForByte) {
  // Among them are texts that could be taken for syntax: a "#" or "=" after the field's own "=", a
  // byte-order mark away from the start of the file, and a final CR that must not be dropped as
  // half of a CR LF. The empty text must replace the default, not fall back to it.
  const char* const texts[] = {
      "",        " 0,5 ",  "\t1\t",   "# not a comment", "=",  "a=b=c", "x\ry",
      "ends\r",  "\r",     "\r\r",    "1,5е",             "№ Ёё \xF0\x9F\x98\x80",
      "\xEF\xBB\xBF" "7",  "\x01\x1b[31m",
  };
  for (const char* text : texts) {
    FieldTextTable table;
    table.SetGlobalText(GlobalField::TimeStep, text);
    table.SetSectionText(20, SectionField::SegmentLength, text);
    // T42 is the file's last line, so the text is also tried right before the end.
    table.SetSectionText(42, SectionField::SetTemperature, text);
    const auto written = FormatConstantsFile(table);
    ASSERT_TRUE(std::holds_alternative<std::string>(written)) << text;
    const FieldTextTable back = ReadBack(std::get<std::string>(written));
    EXPECT_EQ(back.GlobalText(GlobalField::TimeStep), text);
    EXPECT_EQ(back.SectionText(20, SectionField::SegmentLength), text);
    EXPECT_EQ(back.SectionText(42, SectionField::SetTemperature), text);
    // L19 was not set; its default must survive the texts written around it.
    EXPECT_EQ(back.SectionText(19, SectionField::SegmentLength), "10");
  }
}

TEST(ConstantsFileWriter, LineBreakIsRefusedNamingTheField) {
  FieldTextTable table;
  table.SetSectionText(20, SectionField::PointCount, "4\n5");
  // A second bad text, later in the file's order: the refusal must name D20, not D30.
  table.SetSectionText(30, SectionField::PointCount, "\n");
  auto written = FormatConstantsFile(table);
  ASSERT_TRUE(std::holds_alternative<UnwritableText>(written));
  EXPECT_EQ(std::get<UnwritableText>(written).field_name, "D20");

  FieldTextTable global;
  // Refused for its LF: a CR alone, as in "x\ry" above, can be written.
  global.SetGlobalText(GlobalField::Conductivity, "0,2\r\n");
  written = FormatConstantsFile(global);
  ASSERT_TRUE(std::holds_alternative<UnwritableText>(written));
  EXPECT_EQ(std::get<UnwritableText>(written).field_name, "A");
}

}  // namespace
}  // namespace furnace
