#pragma once
// The computation's view of the constants windows: the current texts of the
// global fields of Form3 and the section fields of Form2.

#include "engine/model/field_texts.h"

class TForm2;
class TForm3;

class WindowFieldTexts : public furnace::FieldTexts {
 public:
  WindowFieldTexts(const TForm2& form2, const TForm3& form3) : form2_(form2), form3_(form3) {}

  std::string GlobalText(furnace::GlobalField field) const override;
  std::string SectionText(int section, furnace::SectionField field) const override;

 private:
  const TForm2& form2_;
  const TForm3& form3_;
};
