/*
 * Turns the field texts into numeric constants, one text after another, so the first one that
 * fails decides the error. Each parse runs as a lambda inside AtField, which stamps the field's
 * place on a RunFailure passing through; the partly filled struct is then lost with the throw.
 */
#include "engine/run/constants_from_texts.h"

#include <string>
#include <utility>

#include "engine/model/section_state.h"
#include "engine/numbers/number_text.h"
#include "engine/numbers/run_error.h"
#include "engine/numbers/x87_operations.h"

namespace furnace {
namespace {

// Runs `parse` and marks an error it raises with the field it read.
template <class Parse>
auto AtField(FieldLocation where, Parse&& parse) {
  try {
    return parse();
  } catch (const RunFailure& failure) {
    // The caught error is const, so a copy is changed; its message stays as raised.
    RunError error = failure.error();
    error.field = where;
    // For a global field this is 0, which RunFailure::Locate takes as not yet located; a section
    // number, say 7, makes Locate keep this place.
    error.section = where.section;
    throw RunFailure(std::move(error));
  }
}

// Narrowing belongs to the parse, so a value such as 1e400 overflows inside AtField and is
// reported with its field.
double ParseFloatField(const std::string& text, char separator) {
  return StoreToDouble(ParseFloatText(text, separator));
}

}  // namespace

GlobalConstants ParseGlobalConstants(const FieldTexts& texts, char separator) {
  auto at = [](GlobalField f) { return FieldLocation{0, static_cast<int>(f)}; };
  GlobalConstants g;
  g.Conductivity = AtField(at(GlobalField::Conductivity), [&] {
    return ParseFloatField(texts.GlobalText(GlobalField::Conductivity), separator);
  });
  g.ModeCount = AtField(at(GlobalField::ModeCount),
                        [&] { return ParseIntegerText(texts.GlobalText(GlobalField::ModeCount)); });
  g.TimeStep = AtField(at(GlobalField::TimeStep),
                       [&] { return ParseIntegerText(texts.GlobalText(GlobalField::TimeStep)); });
  return g;
}

SectionConstants ParseSectionConstants(const FieldTexts& texts, int n, char separator) {
  auto at = [n](SectionField f) { return FieldLocation{n, static_cast<int>(f)}; };
  SectionConstants c;
  c.PointCount = AtField(at(SectionField::PointCount), [&] {
    const std::int32_t D = ParseIntegerText(texts.SectionText(n, SectionField::PointCount));
    // Exactly kMaxPoints still passes. Throwing inside the lambda lets AtField add the field to
    // this error too.
    if (D > kMaxPoints) {
      RunError too_many{"Section " + std::to_string(n) + " has more than " +
                        std::to_string(kMaxPoints) + " heating points"};
      too_many.section = n;
      throw RunFailure(std::move(too_many));
    }
    return D;
  });
  c.SegmentLength = AtField(at(SectionField::SegmentLength), [&] {
    return ParseFloatField(texts.SectionText(n, SectionField::SegmentLength), separator);
  });
  c.SetTemperature = AtField(at(SectionField::SetTemperature), [&] {
    return ParseFloatField(texts.SectionText(n, SectionField::SetTemperature), separator);
  });
  return c;
}

}  // namespace furnace
