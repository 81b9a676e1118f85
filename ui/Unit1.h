#pragma once
// The main window: the results list and the four commands (show the section
// constants, show the global constants, compute, export).

#include <memory>
#include <string>

#include <QWidget>

class QLabel;
class QListView;
class QPushButton;
class MessagePresenter;
class ResultsListModel;
class TForm2;
class TForm3;
class WindowFieldTexts;

namespace furnace {
class SectionComputation;
}

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The constants windows whose texts the computation reads and which the
  // first two commands show. Both must be owned by this window.
  void AttachConstantsWindows(TForm2* form2, TForm3* form3);

  // Where message boxes go; the modal boxes of the program unless replaced.
  void SetMessagePresenter(MessagePresenter* presenter);

  // The results list's lines.
  ResultsListModel& Results() const { return *results_; }

  // The decimal separator the next run parses and formats with.
  char DecimalSeparator() const { return decimal_separator_; }

  // Shows an error that ended a command: the message with the full-stop
  // rule, in a modal box with the stop icon and the application title.
  void ShowErrorMessage(const std::string& message);

 public slots:
  void Button1Click();  // "Константы позиций печи": shows Form2
  void Button2Click();  // "Константы изделия": shows Form3
  void Button3Click();  // "считать": runs the computation into ListBox2
  void Button4Click();  // "Сохранить все результаты в фаил": writes 1.txt

 protected:
  // Reads the decimal separator again when a locale change is announced.
  void changeEvent(QEvent* event) override;

 private:
  void CreateControls();
  void CreateConnections();
  void ShowPlainMessage(const QString& text);
  QWidget* MessageOwner();

  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QListView* ListBox2 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* Button4 = nullptr;
  QLabel* Label2 = nullptr;

  TForm2* Form2 = nullptr;
  TForm3* Form3 = nullptr;
  ResultsListModel* results_ = nullptr;
  std::unique_ptr<WindowFieldTexts> field_texts_;
  std::unique_ptr<furnace::SectionComputation> computation_;
  MessagePresenter* presenter_ = nullptr;
  char decimal_separator_ = '.';
};
