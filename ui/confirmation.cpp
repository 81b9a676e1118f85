/*
 * Puts questions to the user in modal message boxes, each built for one question and read through
 * the button clicked once exec() returns. One shared object serves every caller through the
 * Confirmation interface.
 */
#include "ui/confirmation.h"

#include <QMessageBox>
#include <QPushButton>
#include <QString>

namespace {

class Dialog : public Confirmation {
 public:
  bool Confirm(QWidget* owner, const QString& caption, const QString& question,
               const QString& accept) override {
    QMessageBox box(QMessageBox::Question, caption, question, QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(accept, QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    // Enter in the untouched box and Escape both choose the refusal, so accepting takes a
    // deliberate choice.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
  }

  SaveAnswer AskToSave(QWidget* owner, const QString& caption, const QString& question) override {
    QMessageBox box(QMessageBox::Question, caption, question, QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    QPushButton* save = box.addButton(QStringLiteral("Сохранить"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("Не сохранять"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) return SaveAnswer::Save;
    if (box.clickedButton() == discard) return SaveAnswer::Discard;
    // Whatever is not one of the two buttons above counts as Cancel, so edits are dropped only on
    // an explicit answer.
    return SaveAnswer::Cancel;
  }
};

}  // namespace

Confirmation& DialogConfirmation() {
  // Built at the first call and kept until the program ends, so callers may hold its address.
  static Dialog confirmation;
  return confirmation;
}
