/*
 * Passes each request on to the form holding the field, keeping no copy, so answers are current.
 */
#include "ui/forms/window_field_texts.h"

#include "ui/forms/Unit2.h"
#include "ui/forms/Unit3.h"

std::string WindowFieldTexts::GlobalText(furnace::GlobalField field) const {
  return form3_.GlobalText(field);
}

std::string WindowFieldTexts::SectionText(int section, furnace::SectionField field) const {
  return form2_.SectionText(section, field);
}
