/*
 * Makes the caption of message boxes from the program file's path: ApplicationTitle finds the path
 * and ApplicationTitleFor cuts it down.
 */
#include "ui/common/application_title.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace furnace {

QString ApplicationTitleFor(const QString& program_path) {
  // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole text.
  QString name = program_path.mid(program_path.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype stop = name.indexOf(QLatin1Char('.'));
  if (stop >= 0) name.truncate(stop);
  // A name such as ".bin" is empty by now, and at(0) below needs a character.
  if (name.isEmpty()) return name;
  // The first character whole, even when it is a surrogate pair.
  const qsizetype first = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
  return name.left(first) + name.mid(first).toLower();
}

QString ApplicationTitle() {
  QString path = QCoreApplication::applicationFilePath();
  if (path.isEmpty()) path = QCoreApplication::arguments().value(0);
  return ApplicationTitleFor(path);
}

}  // namespace furnace
