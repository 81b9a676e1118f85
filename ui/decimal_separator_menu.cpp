/*
 * Builds the submenu of three exclusive items and hands a pick to the main window, which holds the
 * separator in use; nothing here keeps a copy of it. The separator travels as one char, 0 standing
 * for the regional settings. Whatever changes it here ends in ShowChoice(), which reads the
 * window's state back and sets the check marks from that.
 */
#include "ui/decimal_separator_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "ui/Unit1.h"
#include "ui/decimal_separator.h"
#include "ui/program_settings.h"

namespace {

QAction* MakeChoice(QMenu* menu, QActionGroup* group, const char* name, const QString& text) {
  QAction* action = menu->addAction(text);
  action->setObjectName(QString::fromLatin1(name));
  action->setCheckable(true);
  group->addAction(action);
  return action;
}

}  // namespace

DecimalSeparatorMenu::DecimalSeparatorMenu(TForm1& form1, QObject* parent)
    : QObject(parent), form1_(form1) {
  form1_.ViewMenu()->addSeparator();
  menu_ = form1_.ViewMenu()->addMenu(QStringLiteral("&Десятичный разделитель"));
  menu_->setObjectName(QStringLiteral("DecimalSeparatorMenu"));
  group_ = new QActionGroup(this);
  // A separator from the command line may be neither of the three.
  group_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  region_ = MakeChoice(menu_, group_, "DecimalFromRegion", QString());
  comma_ = MakeChoice(menu_, group_, "DecimalComma", QStringLiteral("&Запятая «,»"));
  point_ = MakeChoice(menu_, group_, "DecimalPoint", QStringLiteral("&Точка «.»"));
  connect(region_, &QAction::triggered, this, [this] { Choose(0); });
  connect(comma_, &QAction::triggered, this, [this] { Choose(','); });
  connect(point_, &QAction::triggered, this, [this] { Choose('.'); });
  // The regional item names the separator those settings give now.
  connect(menu_, &QMenu::aboutToShow, this, &DecimalSeparatorMenu::ShowChoice);

  // Also gives the regional item its text, which was left empty above.
  ShowChoice();
}

void DecimalSeparatorMenu::UseRemembered() {
  const char chosen = furnace::ChosenDecimalSeparator();
  // With 0 the window keeps the setting it already has.
  if (chosen != 0) form1_.UseDecimalSeparator(chosen);
  ShowChoice();
}

void DecimalSeparatorMenu::UseForSession(char separator) {
  form1_.UseDecimalSeparator(separator);
  ShowChoice();
}

void DecimalSeparatorMenu::Choose(char separator) {
  if (separator == 0)
    form1_.FollowRegionalDecimalSeparator();
  else
    form1_.UseDecimalSeparator(separator);
  furnace::RememberDecimalSeparator(separator);
  // In this exclusive-optional group a click on the checked item unchecks it; this puts the mark
  // back.
  ShowChoice();
}

void DecimalSeparatorMenu::ShowChoice() {
  // A window that follows the region already holds the regional separator; otherwise it is looked
  // up, so with '.' chosen under LC_ALL=ru_RU the item still shows «,».
  const char regional =
      form1_.FollowsRegionalDecimalSeparator() ? form1_.DecimalSeparator()
                                               : furnace::CurrentDecimalSeparator();
  region_->setText(QStringLiteral("Из &региональных настроек «%1»").arg(QLatin1Char(regional)));
  const char used = form1_.DecimalSeparator();
  region_->setChecked(form1_.FollowsRegionalDecimalSeparator());
  comma_->setChecked(!form1_.FollowsRegionalDecimalSeparator() && used == ',');
  point_->setChecked(!form1_.FollowsRegionalDecimalSeparator() && used == '.');
}
