/*
 * Stores the desktop program's remembered choices in a per-user INI file and reads them back. Each
 * function gets its own short-lived QSettings from Settings(), so nothing is cached here and a
 * value set by one call is seen by the next. The recent files are one string list, which is read,
 * edited and written back whole.
 */
#include "ui/program_settings.h"

#include <QFileInfo>
#include <QSettings>

namespace furnace {
namespace {

// QSettings can be neither copied nor moved, so this must return the temporary directly; a named
// local would not compile.
QSettings Settings() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("furnace"),
                   QStringLiteral("furnace"));
}

const QString kRecentKey = QStringLiteral("constants/recent");
const QString kConstantsFolderKey = QStringLiteral("constants/folder");
const QString kResultsFolderKey = QStringLiteral("results/folder");
const QString kDecimalSeparatorKey = QStringLiteral("numbers/decimal_separator");
// A prefix, not a full key: the window's name is appended, so "main" is stored under
// "windows/main".
const QString kWindowsGroup = QStringLiteral("windows/");

}  // namespace

QStringList RecentConstantsFiles() { return Settings().value(kRecentKey).toStringList(); }

void RememberConstantsFile(const QString& path) {
  const QFileInfo file(path);
  const QString absolute = file.absoluteFilePath();
  QSettings settings = Settings();
  QStringList recent = settings.value(kRecentKey).toStringList();
  // Removing comes before prepending, or the new entry would go too. Remembering c with {a, b, c}
  // stored gives {c, a, b}.
  recent.removeAll(absolute);
  recent.prepend(absolute);
  while (recent.size() > kRecentFileCount) recent.removeLast();
  settings.setValue(kRecentKey, recent);
  settings.setValue(kConstantsFolderKey, file.absolutePath());
}

void ForgetConstantsFile(const QString& path) {
  QSettings settings = Settings();
  QStringList recent = settings.value(kRecentKey).toStringList();
  // Unlike RememberConstantsFile, this compares `path` as given, so it must be the absolute text
  // that was stored.
  recent.removeAll(path);
  settings.setValue(kRecentKey, recent);
}

QString LastConstantsFolder() { return Settings().value(kConstantsFolderKey).toString(); }

QString LastResultsFolder() { return Settings().value(kResultsFolderKey).toString(); }

void RememberResultsFile(const QString& path) {
  Settings().setValue(kResultsFolderKey, QFileInfo(path).absolutePath());
}

char ChosenDecimalSeparator() {
  const QString stored = Settings().value(kDecimalSeparatorKey).toString();
  if (stored == QLatin1String(",")) return ',';
  if (stored == QLatin1String(".")) return '.';
  return 0;
}

void RememberDecimalSeparator(char separator) {
  // Any other value, 0 included, is stored as "regional", which ChosenDecimalSeparator reads back
  // as 0.
  Settings().setValue(kDecimalSeparatorKey, separator == ',' || separator == '.'
                                                ? QString(QLatin1Char(separator))
                                                : QStringLiteral("regional"));
}

QByteArray SavedWindowGeometry(const QString& window) {
  return Settings().value(kWindowsGroup + window).toByteArray();
}

void RememberWindowGeometry(const QString& window, const QByteArray& geometry) {
  Settings().setValue(kWindowsGroup + window, geometry);
}

}  // namespace furnace
