#include "ui/program_settings.h"

#include <QFileInfo>
#include <QSettings>

namespace furnace {
namespace {

QSettings Settings() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("furnace"),
                   QStringLiteral("furnace"));
}

const QString kRecentKey = QStringLiteral("constants/recent");
const QString kConstantsFolderKey = QStringLiteral("constants/folder");
const QString kResultsFolderKey = QStringLiteral("results/folder");

}  // namespace

QStringList RecentConstantsFiles() { return Settings().value(kRecentKey).toStringList(); }

void RememberConstantsFile(const QString& path) {
  const QFileInfo file(path);
  const QString absolute = file.absoluteFilePath();
  QSettings settings = Settings();
  QStringList recent = settings.value(kRecentKey).toStringList();
  recent.removeAll(absolute);
  recent.prepend(absolute);
  while (recent.size() > kRecentFileCount) recent.removeLast();
  settings.setValue(kRecentKey, recent);
  settings.setValue(kConstantsFolderKey, file.absolutePath());
}

void ForgetConstantsFile(const QString& path) {
  QSettings settings = Settings();
  QStringList recent = settings.value(kRecentKey).toStringList();
  recent.removeAll(path);
  settings.setValue(kRecentKey, recent);
}

QString LastConstantsFolder() { return Settings().value(kConstantsFolderKey).toString(); }

QString LastResultsFolder() { return Settings().value(kResultsFolderKey).toString(); }

void RememberResultsFile(const QString& path) {
  Settings().setValue(kResultsFolderKey, QFileInfo(path).absolutePath());
}

}  // namespace furnace
