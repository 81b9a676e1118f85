#pragma once
// A plain table of the 129 field texts, starting from the default texts.

#include <array>
#include <string>

#include "engine/model/field_texts.h"

namespace furnace {

class FieldTextTable : public FieldTexts {
 public:
  FieldTextTable();  // every field holds its default text

  std::string GlobalText(GlobalField field) const override;
  std::string SectionText(int section, SectionField field) const override;

  void SetGlobalText(GlobalField field, std::string text);
  void SetSectionText(int section, SectionField field, std::string text);

 private:
  std::array<std::string, 3> global_;
  std::array<std::array<std::string, 3>, kSectionCount> sections_;
};

}  // namespace furnace
