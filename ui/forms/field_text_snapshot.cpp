/*
 * Copies each field's text through the FieldTexts interface into a table that later edits in the
 * source do not change.
 */
#include "ui/forms/field_text_snapshot.h"

furnace::FieldTextTable SnapshotOf(const furnace::FieldTexts& texts) {
  using furnace::GlobalField;
  using furnace::SectionField;
  furnace::FieldTextTable table;
  for (GlobalField f : furnace::kGlobalFields) table.SetGlobalText(f, texts.GlobalText(f));
  // Sections count from 1, hence the inclusive bound.
  for (int n = 1; n <= furnace::kSectionCount; ++n)
    for (SectionField f : furnace::kSectionFields)
      table.SetSectionText(n, f, texts.SectionText(n, f));
  return table;
}
