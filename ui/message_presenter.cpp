#include "ui/message_presenter.h"

#include <QMessageBox>
#include <QString>

namespace {

class ModalBoxes : public MessagePresenter {
 public:
  void ShowMessage(QWidget* owner, const QString& caption, const QString& text,
                   Icon icon) override {
    QMessageBox box(icon == Icon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon, caption,
                    text, QMessageBox::Ok, owner);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  }
};

}  // namespace

MessagePresenter& ModalMessagePresenter() {
  static ModalBoxes presenter;
  return presenter;
}
