/*
 * Keeps the texts in arrays indexed by the field's enumerator value and, for sections, by the
 * number minus one; the constructor fills them with the defaults, and the setters replace one text
 * at a time.
 */
#include "engine/constants/field_text_table.h"

#include "engine/constants/default_field_texts.h"

namespace furnace {

FieldTextTable::FieldTextTable() {
  for (GlobalField f : kGlobalFields) global_[static_cast<int>(f)] = DefaultGlobalText(f);
  for (int n = 1; n <= kSectionCount; ++n)
    for (SectionField f : kSectionFields)
      sections_[n - 1][static_cast<int>(f)] = DefaultSectionText(n, f);
}

std::string FieldTextTable::GlobalText(GlobalField field) const {
  return global_[static_cast<int>(field)];
}

std::string FieldTextTable::SectionText(int section, SectionField field) const {
  // Section 0 or 43 makes at() throw std::out_of_range; the field index has no such check, so
  // enumerator values must stay within 0 to 2.
  return sections_.at(static_cast<std::size_t>(section - 1))[static_cast<int>(field)];
}

void FieldTextTable::SetGlobalText(GlobalField field, std::string text) {
  global_[static_cast<int>(field)] = std::move(text);
}

void FieldTextTable::SetSectionText(int section, SectionField field, std::string text) {
  sections_.at(static_cast<std::size_t>(section - 1))[static_cast<int>(field)] = std::move(text);
}

}  // namespace furnace
