/*
 * Builds the line that names a failed field from its location, where section 0 stands for the
 * global fields and another number is printed beside the field's one-letter name.
 */
#include "cli/run_error_field.h"

#include "engine/constants/constants_file_writer.h"

std::string RunErrorFieldLine(const furnace::FieldLocation& where) {
  if (where.section == 0)
    return "furnace-cli: field " +
           furnace::ConstantsFieldName(static_cast<furnace::GlobalField>(where.field));
  // The section's field name without its number: "D" of "D20".
  const std::string name = furnace::ConstantsFieldName(
      where.section, static_cast<furnace::SectionField>(where.field));
  return "furnace-cli: section " + std::to_string(where.section) + ", field " + name.substr(0, 1);
}
