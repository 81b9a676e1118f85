#pragma once
// The main window: the results list and the four commands (show the section
// constants, show the global constants, compute, export).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QWidget>

#include "engine/constants/field_text_table.h"

class QLabel;
class QListView;
class QMenu;
class QMenuBar;
class QModelIndex;
class QPushButton;
class QStatusBar;
class SectionChartWindow;
class StatusLine;
class MessagePresenter;
class ResultsListModel;
class RunWorker;
class TForm2;
class TForm3;
class WindowFieldTexts;

namespace furnace {
class SectionComputation;
struct RunError;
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
  MessagePresenter& Messages() const { return *presenter_; }

  // The results list's lines.
  ResultsListModel& Results() const { return *results_; }

  // The designed 526 x 400 client area that holds every designed control,
  // below the menu bar (which, like a native menu, is not part of it).
  QWidget* ClientArea() const { return client_area_; }
  // The results list view (ListBox2).
  QListView* ResultsView() const { return ListBox2; }
  // The menus of the menu bar: "Файл", "Правка", "Вид", "Справка".
  QMenuBar* MenuBar() const { return menu_bar_; }
  QMenu* FileMenu() const { return file_menu_; }
  QMenu* EditMenu() const { return edit_menu_; }
  QMenu* ViewMenu() const { return view_menu_; }
  QMenu* HelpMenu() const { return help_menu_; }
  // The status bar below the designed client area: how the last run ended.
  QStatusBar* StatusBar() const { return status_bar_; }
  QString StatusText() const;

  // The decimal separator the next run parses and formats with.
  char DecimalSeparator() const { return decimal_separator_; }
  // From now on runs use `separator`, whatever the regional settings say.
  void UseDecimalSeparator(char separator);
  // From now on runs use the regional settings' separator, read again now
  // and whenever a locale change is announced (as at the start).
  void FollowRegionalDecimalSeparator();
  bool FollowsRegionalDecimalSeparator() const { return follows_region_; }

  // Asked before the window closes (title-bar button, "Выход", Ctrl+Q) once
  // no run lasts; the window stays open when it returns false.
  void SetCloseQuestion(std::function<bool()> may_close);

  // The 129 texts the last run of "считать" read, the mode counter at its
  // start and its decimal separator; HasLastRun() is false before the first
  // run (the texts are then the default ones).
  bool HasLastRun() const { return has_last_run_; }
  const furnace::FieldTextTable& LastRunTexts() const { return last_run_texts_; }
  std::int32_t LastRunModeIndex() const { return last_run_mode_index_; }
  char LastRunDecimalSeparator() const { return last_run_separator_; }

  // The window "Температуры секции", once it has been opened (else null).
  SectionChartWindow* TemperaturesWindow() const { return section_chart_; }

  // Shows an error that ended a command: the message with the full-stop
  // rule, in a modal box with the stop icon and the application title.
  void ShowErrorMessage(const std::string& message);
  // Shows the error that ended a run; for a text that did not parse, once
  // the box is closed, the window holding that text opens with the field
  // selected (D, L, T zad: the section window; S, K, A: the global one).
  void ShowRunError(const furnace::RunError& error);

  // True while a run lasts.
  bool RunActive() const { return run_ != nullptr; }
  // The mode counter the next "считать" starts from (what the runs so far
  // left).
  std::int32_t NextRunModeIndex() const;

 public slots:
  void Button1Click();  // "Константы позиций печи": shows Form2
  void Button2Click();  // "Константы изделия": shows Form3
  // "считать": runs the computation into ListBox2 on a thread of its own and
  // returns when it has ended; meanwhile the windows repaint, the lines
  // appear, and only the progress window (after half a second) takes input.
  // Then the status bar says how the run ended, and an error is shown in
  // its box (with every window taking input again). Does nothing while a
  // run lasts.
  void Button3Click();
  void Button4Click();  // "Сохранить все результаты в фаил": writes 1.txt
  // "Вид" -> "Температуры секции…": the last run's section in the window.
  void ShowSectionChart(int section);
  // A double click on a report line opens its section's temperatures.
  void ListBox2DblClick(const QModelIndex& index);

 protected:
  // Reads the decimal separator again when a locale change is announced.
  void changeEvent(QEvent* event) override;
  // Keeps the menu bar across the window's width and the status bar at its
  // foot; the client area stays.
  void resizeEvent(QResizeEvent* event) override;
  // During a run: stops it, and the window closes once it has ended.
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateMenuBar();
  void CreateControls();
  void CreateStatusBar();
  void CreateConnections();
  void ShowPlainMessage(const QString& text);
  QWidget* MessageOwner();
  // Shows the lines stored since the last call; the list follows them when
  // it was scrolled to its end.
  void PublishLines();

  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QListView* ListBox2 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* Button4 = nullptr;
  QLabel* Label2 = nullptr;

  QMenuBar* menu_bar_ = nullptr;
  QMenu* file_menu_ = nullptr;
  QMenu* edit_menu_ = nullptr;
  QMenu* view_menu_ = nullptr;
  QMenu* help_menu_ = nullptr;
  QWidget* client_area_ = nullptr;
  QStatusBar* status_bar_ = nullptr;
  StatusLine* status_text_ = nullptr;

  TForm2* Form2 = nullptr;
  TForm3* Form3 = nullptr;
  ResultsListModel* results_ = nullptr;
  std::unique_ptr<WindowFieldTexts> field_texts_;
  std::unique_ptr<furnace::SectionComputation> computation_;
  SectionChartWindow* section_chart_ = nullptr;
  MessagePresenter* presenter_ = nullptr;
  char decimal_separator_ = '.';
  bool follows_region_ = true;
  std::function<bool()> may_close_;
  // The 129 texts the last run read, copied when it started, the mode
  // counter at its start and its decimal separator: enough to compute one of
  // its sections again.
  furnace::FieldTextTable last_run_texts_;
  std::int32_t last_run_mode_index_ = 0;
  char last_run_separator_ = '.';
  bool has_last_run_ = false;
  RunWorker* run_ = nullptr;  // the run in progress
  bool close_after_run_ = false;
};
