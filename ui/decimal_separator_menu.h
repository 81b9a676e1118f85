#pragma once
// "Вид → Десятичный разделитель": where the decimal separator of the runs
// comes from. "Из региональных настроек" (as the program starts when
// nothing else was chosen), "Запятая" or "Точка"; the choice is remembered
// for the next start. A separator given at start-up
// (--decimal-separator=C) holds for that session only.

#include <QObject>

class QAction;
class QActionGroup;
class QMenu;
class TForm1;

class DecimalSeparatorMenu : public QObject {
  Q_OBJECT

 public:
  // Adds the submenu to `form1`'s "Вид" menu, showing what `form1` uses.
  // Owned by `parent`.
  DecimalSeparatorMenu(TForm1& form1, QObject* parent);

  // Applies the choice remembered from an earlier session (the program's
  // start; tests leave it out, so that no user's choice reaches them).
  void UseRemembered();

  // The submenu, with the actions "DecimalFromRegion", "DecimalComma" and
  // "DecimalPoint".
  QMenu* Menu() const { return menu_; }

  // Uses `separator` for this session without remembering it: the
  // --decimal-separator option. The item of a comma or a point is checked;
  // for any other character none is.
  void UseForSession(char separator);

 private:
  void Choose(char separator);  // 0: the regional settings
  void ShowChoice();

  TForm1& form1_;
  QMenu* menu_ = nullptr;
  QActionGroup* group_ = nullptr;
  QAction* region_ = nullptr;
  QAction* comma_ = nullptr;
  QAction* point_ = nullptr;
};
